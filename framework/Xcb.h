// Everything the framework asks of the X server itself, beside Qt's own X
// platform: whether a display lets the program in, whether the running
// connection broke, where the keyboard focus is, and a modal's owner on a
// mapped window. Off X each answers as if there were nothing to ask.
#pragma once

#include <QByteArray>

class QWidget;

namespace Xcb {

// Whether the X display DISPLAY names lets this program in: a connection of
// its own, closed again. The X library's own line about a refusal is not
// shown; a probe is no start.
bool DisplayLetsUsIn();

// DISPLAY taken apart as the X library takes it: the host (empty for this
// machine) and the display number. False when it cannot be read.
bool ParseDisplay(const QByteArray& display, QByteArray* host, int* number);

// Whether the running application's X connection broke, read from the
// connection's own state: nothing is sent to the server.
bool ConnectionLost();

// Whether the X server has the keyboard focus in a window of this program
// (or a window inside one), whatever Qt last heard: its word can lag behind
// the server's.
bool FocusIsInOurWindows();

// Tells the X server at once that a window already on the screen belongs
// to its owner: Qt writes that link only as it maps a window, and the
// window manager follows a change of it on a mapped window.
void SetTransientFor(QWidget& window, QWidget& owner);

}  // namespace Xcb
