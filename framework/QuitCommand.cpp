// The platform's quit command: the open windows closed front to back, each
// with its Close event, then Quit (see QuitCommand in Window.h).
#include "framework/QuitCommand.h"

#include "framework/Runtime.h"
#include "framework/Window.h"

#include <QCoreApplication>

namespace {

// The quit command walks the registry. One runs at a time; one asked for
// while it or a window's Close runs waits and then runs once.
struct QuitCommandState {
    bool running = false;
    bool pending = false;
    int closesRunning = 0;
};

QuitCommandState& TheQuitCommandState() {
    static QuitCommandState state;
    return state;
}

// Runs a quit that waited, from the event loop once the stack that asked
// for it has unwound.
void RunPendingQuit() {
    QuitCommandState& q = TheQuitCommandState();
    if (!q.pending || IsQuitting() || !QCoreApplication::instance()) return;
    q.pending = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QuitCommand(); }, Qt::QueuedConnection);
}

}  // namespace

// Window::Close brackets its work with these; a quit that arrived
// meanwhile runs once the last Close has ended.
void BeginWindowClose() { ++TheQuitCommandState().closesRunning; }

void EndWindowClose() {
    QuitCommandState& q = TheQuitCommandState();
    if (--q.closesRunning == 0 && !q.running) RunPendingQuit();
}

void QuitCommand() {
    QuitCommandState& q = TheQuitCommandState();
    if (IsQuitting()) return;
    if (q.running || q.closesRunning > 0) {
        q.pending = true;
        return;
    }
    q.running = true;
    for (const auto& window : OpenWindows()) {
        if (IsQuitting()) break;
        window->Close();
        if (window->IsOpen()) {
            // The window refused (its text could not be saved): stay.
            q.running = false;
            RunPendingQuit();
            return;
        }
    }
    q.running = false;
    Quit(0);
}
