// The framework's own requests to the X server (see Xcb.h).
#include "framework/Xcb.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The running application's X connection, or null off X.
xcb_connection_t* ApplicationConnection() {
    // Either step can give null: qobject_cast when there is no GUI application, nativeInterface
    // when the platform is not X.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Standard error goes nowhere while this lives: the X library writes an X
// server's refusal there itself.
class QuietStandardError {
public:
    // The original standard error is kept as a close-on-exec descriptor, so it can be put back and
    // no child process inherits the copy.
    QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Standard error is redirected only when it was saved, since otherwise the destructor
        // could not restore it.
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    const int saved_;
};

}  // namespace

namespace Xcb {

DisplayProbe::DisplayProbe() {
    // With DISPLAY unset, no connection is tried and the probe answers no.
    if (qgetenv("DISPLAY").isEmpty()) return;
    const QuietStandardError quiet;
    connection_ = xcb_connect(nullptr, nullptr);
    // A failed connection is still kept in connection_, so the destructor frees it too.
    letsUsIn_ = connection_ && xcb_connection_has_error(connection_) == 0;
}

DisplayProbe::~DisplayProbe() {
    if (connection_) xcb_disconnect(connection_);
}

// The temporary probe is destroyed at the end of this statement, which closes its connection at
// once.
bool DisplayLetsUsIn() { return DisplayProbe().LetsUsIn(); }

bool ParseDisplay(const QByteArray& display, QByteArray* host, int* number) {
    char* hostName = nullptr;
    int screen = 0;
    // The library allocates the host name, which is freed here; the screen is read but dropped.
    // ":1.0" gives an empty host and number 1.
    if (!xcb_parse_display(display.constData(), &hostName, number, &screen)) return false;
    *host = QByteArray(hostName ? hostName : "");
    std::free(hostName);
    return true;
}

bool ConnectionLost() {
    xcb_connection_t* connection = ApplicationConnection();
    return connection && xcb_connection_has_error(connection) != 0;
}

bool FocusIsInOurWindows() {
    xcb_connection_t* connection = ApplicationConnection();
    if (!connection) return false;
    // Only windows that already have a platform window are taken, since winId() on one without
    // would create it.
    std::vector<xcb_window_t> ours;
    for (const QWindow* window : QGuiApplication::allWindows())
        if (window->handle()) ours.push_back(static_cast<xcb_window_t>(window->winId()));
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) return false;
    xcb_window_t window = focus->focus;
    std::free(focus);
    // The focus may lie in a window inside one of ours; None and
    // PointerRoot are no window.
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (std::find(ours.begin(), ours.end(), window) != ours.end()) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) return false;
        const xcb_window_t parent = tree->parent;
        const bool top = parent == tree->root;
        std::free(tree);
        if (top) return false;
        window = parent;
    }
    return false;
}

void SetTransientFor(QWidget& window, QWidget& owner) {
    xcb_connection_t* connection = ApplicationConnection();
    if (!connection) return;
    const auto id = xcb_window_t(window.winId());
    const auto transientFor = xcb_window_t(owner.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &transientFor);
    // Flushed at once, since the request would otherwise wait in the connection's buffer.
    xcb_flush(connection);
}

}  // namespace Xcb
