// Everything the framework asks of the X server itself, beside Qt's own X
// platform: whether a display lets the program in, whether the running
// connection broke, where the keyboard focus is, and a modal's owner on a
// mapped window. Off X each answers as if there were nothing to ask.
#pragma once

#include <QByteArray>

class QWidget;
struct xcb_connection_t;

namespace Xcb {

// A connection of its own to the X display DISPLAY names, open while this
// lives. An X server resets when its last client leaves, and a client that
// connects during the reset is dropped: a probe followed by Qt's own
// connection stays open until Qt is connected. The X library's own line
// about a refusal is not shown; a probe is no start.
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;
    // Whether the display lets this program in.
    bool LetsUsIn() const { return letsUsIn_; }

private:
    xcb_connection_t* connection_ = nullptr;
    bool letsUsIn_ = false;
};

// Whether the X display DISPLAY names lets this program in: a probe,
// closed again at once.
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
