// The exception boundary: every call from the framework into the program's
// code passes Invoke, and what escapes it is reported and ends the run.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

// A missing object, or one of another kind than asked for.
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Raised where a handler asks for what a quit has made impossible (a window
// that would first be built while the program quits): it ends that handler
// at the exception boundary without a report, and the quit goes on.
class QuitInProgress : public std::exception {
public:
    const char* what() const noexcept override { return "The program is quitting."; }
};

// Runs a call into the program's code. An exception that escapes it is
// reported in a modal box, then the program quits through the platform's
// quit (RequestQuit), so an open editor saves its note first (and stays
// open when it cannot), and the run ends with exit code 1.
// Returns false when the call did not run to its end (or did not run at all
// because the application is quitting).
bool Invoke(const std::function<void()>& call);
