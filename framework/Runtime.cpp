// The Qt application of the run and its quit state (see Runtime.h).
#include "framework/Runtime.h"

#include "framework/ProcessGuards.h"
#include "framework/StartupDiagnosis.h"
#include "framework/UnexpectedEnd.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

struct QuitState {
    bool quit = false;
    bool failed = false;  // an error escaped a handler
    int exitCode = 0;
    std::vector<QEventLoop*> loops;
    QuitHooks hooks;
};

QuitState& TheQuitState() {
    static QuitState state;
    return state;
}

void Forget(QEventLoop* loop) {
    auto& loops = TheQuitState().loops;
    loops.erase(std::remove(loops.begin(), loops.end(), loop), loops.end());
}

}  // namespace

Runtime::Runtime(int& argc, char** argv, const ApplicationIdentity& identity) {
    DisableCoreDumps();
    // A new run starts from no quit; what the window layer said stays.
    QuitState& state = TheQuitState();
    state = QuitState{false, false, 0, {}, std::move(state.hooks)};
    app_ = MakeApplication(argc, argv, identity.name);
    DeliverQuitSignals(app_.get(), RequestQuit);
    QApplication::setApplicationName(identity.name);
    QApplication::setWindowIcon(QIcon(identity.icon));
    QGuiApplication::setDesktopFileName(identity.desktopFile);
    // The program decides when it ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
}

Runtime::~Runtime() {
    // Windows and widgets go while the application object still exists.
    Shutdown();
    app_.reset();
}

int Runtime::End(int code) {
    Shutdown();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        _exit(code);
    }
    return code;
}

void Runtime::Shutdown() {
    // The windows the save reads from go now.
    DisarmUnexpectedEnd();
    if (const auto& release = TheQuitState().hooks.releaseAll) release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SetQuitHooks(QuitHooks hooks) { TheQuitState().hooks = std::move(hooks); }

void RequestQuit() {
    if (const auto& command = TheQuitState().hooks.quitCommand) command();
    else Quit(0);
}

void Quit(int code) {
    QuitState& state = TheQuitState();
    if (state.quit) return;
    state.quit = true;
    state.exitCode = code;
    // The program's own end: whatever it saves, its windows' Close events
    // saved.
    DisarmUnexpectedEnd();
    for (QEventLoop* loop : state.loops) loop->exit(code);
}

bool IsQuitting() { return TheQuitState().quit; }

// A run in which an error escaped a handler ends non-zero, also when the
// error came after the quit itself (a handler that quits, then fails).
int ExitCode() {
    const QuitState& state = TheQuitState();
    return state.failed && state.exitCode == 0 ? 1 : state.exitCode;
}

void NoteEscapedError() { TheQuitState().failed = true; }

ModalLoop::ModalLoop() : loop_(std::make_unique<QEventLoop>()) {}

ModalLoop::~ModalLoop() { Forget(loop_.get()); }

void ModalLoop::Run() {
    if (IsQuitting()) return;
    TheQuitState().loops.push_back(loop_.get());
    loop_->exec();
    Forget(loop_.get());
}

void ModalLoop::Exit() { loop_->exit(0); }
