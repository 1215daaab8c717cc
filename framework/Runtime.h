// The runtime: the Qt application of the run and its quit state. It stands
// below everything else of the framework: the window layer tells it what a
// quit asks of the windows (SetQuitHooks), so it never calls into them.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QEventLoop;

// What the program is called where the system shows it: the name in
// captions and texts, the icon of every window (a resource path), and the
// desktop entry that names the same icon for the application menu and the
// task bar. The framework reads them back from Qt where it needs them.
struct ApplicationIdentity {
    QString name;
    QString icon;
    QString desktopFile;
};

// Owns the Qt application. Also turns core dumps off and delivers the quit
// signals into the event loop as the platform's quit (RequestQuit).
class Runtime {
public:
    Runtime(int& argc, char** argv, const ApplicationIdentity& identity);
    // Shutdown, then the Qt application goes.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Releases every window and the application object while Qt still runs.
    void Shutdown();

    // The run's end with the code, once the program's own end is done: the
    // code is given back for main to return, and the Qt application goes
    // with this object. On a native Wayland connection the process ends here
    // instead: taking Qt's Wayland platform down can wait forever on its own
    // reading thread, and nothing of the program is left to do.
    int End(int code);

private:
    std::unique_ptr<QApplication> app_;
};

// What a quit asks of the layer above the runtime: the platform's quit
// command (closing the windows with their Close events, then Quit), and the
// release of every window and of the application object at the end of the
// run. Set once by the window layer.
struct QuitHooks {
    std::function<void()> quitCommand;
    std::function<void()> releaseAll;
};
void SetQuitHooks(QuitHooks hooks);

// The platform's quit, as Ctrl+Q: the quit command, or Quit(0) while no
// window layer has said what a quit closes.
void RequestQuit();

// Ends every running loop with the code; nothing further reaches the program.
// After an error that escaped a handler the exit code is 1 whatever is given.
void Quit(int code);
bool IsQuitting();
int ExitCode();
// An error escaped a handler: the run ends non-zero.
void NoteEscapedError();

// A nested event loop that Quit also ends.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    void Run();
    void Exit();

private:
    std::unique_ptr<QEventLoop> loop_;
};
