// The making of the Qt application: with no platform asked for, X where an
// X display lets the program in (a Wayland desktop's included); a start
// that Qt cannot make is told in one line or in Qt's own words, and ends
// the run with 1 before anything of the program ran or touched a file.
#pragma once

#include <QString>

#include <memory>

class QApplication;

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv, const QString& name);
