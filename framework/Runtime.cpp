#include "framework/Runtime.h"

#include "framework/Application.h"
#include "framework/Window.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <netdb.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct State {
    bool quit = false;
    bool failed = false;        // an error escaped a handler
    int exitCode = 0;
    std::vector<QEventLoop*> loops;
    std::vector<const QWidget*> modals;  // the modals shown, outermost first
};

State& S() {
    static State state;
    return state;
}

// The text of the report shown for an unhandled error.
QString UnhandledErrorText(const std::exception& e) {
    return QStringLiteral("%1 cannot go on and will quit.\n\n%2")
        .arg(QApplication::applicationName(), QString::fromStdString(e.what()));
}

void Report(const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), UnhandledErrorText(e),
                    QMessageBox::Ok);
    RunModalDialog(box);
}

// The note and the password are in the process's memory: no core file, and
// no other process of the user may read it.
void DisableCoreDumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// The end of the session (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) are the
// platform's quit, so the editor saves. The handler only writes a byte to a
// pipe; the event loop reads it and quits as the Quit command does.
int quitSignalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(quitSignalPipe[1], &byte, 1);
    errno = saved;
}

void DeliverQuitSignals(QObject* owner) {
    if (quitSignalPipe[0] < 0 && pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(quitSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QuitCommand();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

// Qt ends a start it cannot give a platform with a fatal message, an abort
// and advice to reinstall. While the Qt application is made, its messages
// are held, and so is what the libraries under it write to standard error
// themselves (the X library's refusal, the Wayland library's complaints);
// a fatal message ends the run with 1 before anything of the program ran or
// touched a file. Where there is no display (none named, or no server
// listening where it is named, and no platform was asked for) that is the
// missing desktop session, told in one line. Any other failure is Qt's own:
// its words and the libraries', held and fatal, go out in the order they
// came, after a line naming the platform asked for. Once the application
// stands, what was held goes out as usual.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
    off_t written;  // how much the libraries had written before it
};

struct Starting {
    QByteArray name;
    QByteArray platform;  // as asked for, empty when it was not
    const char* askedWith = nullptr;  // "-platform" or "QT_QPA_PLATFORM"
    std::vector<HeldMessage> held;
    int written = -1;  // where standard error goes meanwhile
    int standardError = -1;  // standard error itself
};

// Standard error goes to a file in memory until it is released.
void HoldStandardError(Starting& state) {
    std::fflush(stderr);
    state.written = memfd_create("held standard error", MFD_CLOEXEC);
    if (state.written < 0) return;
    state.standardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (state.standardError < 0 || ::dup2(state.written, STDERR_FILENO) < 0) {
        if (state.standardError >= 0) ::close(state.standardError);
        ::close(state.written);
        state.written = state.standardError = -1;
    }
}

off_t WrittenSoFar(const Starting& state) {
    return state.written < 0 ? 0 : ::lseek(state.written, 0, SEEK_CUR);
}

// Standard error is itself again; gives what the libraries wrote meanwhile.
QByteArray ReleaseStandardError(Starting& state) {
    if (state.written < 0) return QByteArray();
    std::fflush(stderr);
    ::dup2(state.standardError, STDERR_FILENO);
    ::close(state.standardError);
    QByteArray bytes(qsizetype(WrittenSoFar(state)), Qt::Uninitialized);
    const ssize_t read = ::pread(state.written, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(read > 0 ? qsizetype(read) : 0);
    ::close(state.written);
    state.written = state.standardError = -1;
    return bytes;
}

// What was held, in the order it came: the libraries' bytes up to each
// message, then the message as `show` puts it out.
void ReleaseInOrder(const QByteArray& written, const std::vector<HeldMessage>& held,
                    const std::function<void(const HeldMessage&)>& show) {
    qsizetype done = 0;
    const auto upTo = [&](qsizetype end) {
        end = std::min(end, written.size());
        if (end <= done) return;
        std::fflush(stderr);
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, written.constData() + done, size_t(end - done));
        done = end;
    };
    for (const HeldMessage& m : held) {
        upTo(qsizetype(m.written));
        show(m);
    }
    upTo(written.size());
}

QMessageLogContext ContextOf(const HeldMessage& m) {
    return QMessageLogContext(nullptr, 0, nullptr, m.category.isEmpty() ? "default" : m.category.constData());
}

// The platform asked for: -platform on the command line (Qt takes the last
// one, also spelt --platform) before QT_QPA_PLATFORM.
void NotePlatformAskedFor(Starting& state, int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-platform" || arg == "--platform") {
            state.platform = argv[++i];
            state.askedWith = "-platform";
        }
    }
    if (state.askedWith) return;
    state.platform = qgetenv("QT_QPA_PLATFORM");
    if (!state.platform.isEmpty()) state.askedWith = "QT_QPA_PLATFORM";
}

// Standard error goes nowhere while this lives: the X library writes an X
// server's refusal there itself, and a probe of ours is no start of Qt's.
class QuietStandardError {
public:
    QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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

// The X library, loaded only here: it is Qt's X platform's business otherwise.
class XLibrary {
public:
    XLibrary() : handle_(dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)) {}
    ~XLibrary() {
        if (handle_) dlclose(handle_);
    }
    XLibrary(const XLibrary&) = delete;
    XLibrary& operator=(const XLibrary&) = delete;
    template <typename F>
    F Get(const char* name) const {
        return handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
};

// A connection to the X display DISPLAY names, asked of the X library
// itself; open while this lives. An X server resets when its last client
// leaves, and a client that connects during the reset is dropped: a probe
// that is followed by Qt's own connection stays open until Qt is connected.
class XProbe {
public:
    XProbe() {
        if (qgetenv("DISPLAY").isEmpty()) return;
        const auto connect = xcb_.Get<void* (*)(const char*, int*)>("xcb_connect");
        const auto hasError = xcb_.Get<int (*)(void*)>("xcb_connection_has_error");
        disconnect_ = xcb_.Get<void (*)(void*)>("xcb_disconnect");
        if (!connect || !hasError || !disconnect_) return;
        const QuietStandardError quiet;
        connection_ = connect(nullptr, nullptr);
        opens_ = connection_ && hasError(connection_) == 0;
    }
    ~XProbe() {
        if (connection_) disconnect_(connection_);
    }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;
    // Whether the display lets this program in.
    bool Opens() const { return opens_; }

private:
    const XLibrary xcb_;
    void (*disconnect_)(void*) = nullptr;
    void* connection_ = nullptr;
    bool opens_ = false;
};

bool XDisplayOpens() { return XProbe().Opens(); }

bool Connects(int family, const sockaddr* address, socklen_t length) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, address, length) == 0;
    close(fd);
    return connected;
}

bool UnixSocketListens(const QByteArray& path, bool abstract) {
    sockaddr_un address{};
    const size_t offset = abstract ? 1 : 0;
    if (offset + size_t(path.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length =
        abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size())) : socklen_t(sizeof address);
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

// Whether an X server is there at all where DISPLAY names it, whether or
// not it lets this program in: something listens on its socket, where the
// X library looks (the local socket, else the TCP port of a named host).
bool XServerListens() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) return false;
    if (XDisplayOpens()) return true;
    const XLibrary xcb;
    const auto parse = xcb.Get<int (*)(const char*, char**, int*, int*)>("xcb_parse_display");
    char* hostName = nullptr;
    int number = 0, screen = 0;
    if (!parse || !parse(display.constData(), &hostName, &number, &screen)) return false;
    QByteArray host(hostName ? hostName : "");
    std::free(hostName);
    if (host.startsWith("unix/")) host = host.mid(5);
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        return UnixSocketListens(path, true) || UnixSocketListens(path, false);
    }
    if (host.startsWith('/')) return UnixSocketListens(host, false);
    if (host.startsWith("tcp/") || host.startsWith("inet/") || host.startsWith("inet6/"))
        host = host.mid(host.indexOf('/') + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), QByteArray::number(6000 + number).constData(), &hints, &found) != 0)
        return false;
    bool listens = false;
    for (const addrinfo* a = found; a && !listens; a = a->ai_next) listens = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    freeaddrinfo(found);
    return listens;
}

// Whether a compositor listens where WAYLAND_DISPLAY names its socket: the
// path itself, or a name in XDG_RUNTIME_DIR.
bool WaylandDisplayOpens() {
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty()) return false;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime + '/' + path;
    }
    return UnixSocketListens(path, false);
}

// No display at all: an X server that refuses this program is there, and
// its refusal is Qt's to tell.
bool NoDisplay(const Starting& state) {
    if (state.askedWith) return false;
    return !XServerListens() && !WaylandDisplayOpens();
}

void WriteAsQtDoes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

// A thread of a platform plugin may log while the application is made, or
// just as the hold ends: the hold is shared under a lock, and a message that
// comes after it goes where messages go after the start.
std::mutex startingLock;
Starting* starting = nullptr;
QtMessageHandler afterStart = nullptr;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock<std::mutex> lock(startingLock);
    if (!starting) {
        lock.unlock();
        if (afterStart) afterStart(type, context, text);
        else std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    if (type == QtFatalMsg) {
        const char* name = starting->name.constData();
        const QByteArray written = ReleaseStandardError(*starting);
        if (NoDisplay(*starting)) {
            std::fprintf(stderr, "%s needs a graphical desktop session: no display could be opened.\n", name);
        } else {
            if (starting->askedWith)
                std::fprintf(stderr, "%s could not start on the platform \"%s\" asked for with %s:\n", name,
                             starting->platform.constData(), starting->askedWith);
            else
                std::fprintf(stderr, "%s could not start on Qt's default platform:\n", name);
            ReleaseInOrder(written, starting->held,
                           [](const HeldMessage& m) { WriteAsQtDoes(m.type, ContextOf(m), m.text); });
            WriteAsQtDoes(type, context, text);
        }
        std::fflush(stderr);
        _exit(1);
    }
    starting->held.push_back({type, context.category, text, WrittenSoFar(*starting)});
}

// With no platform asked for, an X display that lets the program in is
// used, also on a Wayland desktop (its X display): Qt's Wayland platform
// ends the process itself when the compositor goes, and nothing of the
// program's could save the note then, while a lost X connection passes the
// save at an unexpected end. QT_QPA_PLATFORM says so while the application
// is made, and is as it was afterwards, for the programs this one starts.
// The connection that found the display lives as long as the choice, so the
// server does not reset between it and Qt's.
class PlatformChoice {
public:
    explicit PlatformChoice(const Starting& state) {
        if (state.askedWith) return;
        probe_ = std::make_unique<XProbe>();
        if (!probe_->Opens()) {
            probe_.reset();
            return;
        }
        chosen_ = true;
        wasSet_ = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
        was_ = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    ~PlatformChoice() {
        if (!chosen_) return;
        if (wasSet_) qputenv("QT_QPA_PLATFORM", was_);
        else qunsetenv("QT_QPA_PLATFORM");
    }
    PlatformChoice(const PlatformChoice&) = delete;
    PlatformChoice& operator=(const PlatformChoice&) = delete;

private:
    std::unique_ptr<XProbe> probe_;
    bool chosen_ = false;
    bool wasSet_ = false;
    QByteArray was_;
};

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv, const QString& name) {
    Starting state{name.toLocal8Bit(), {}, nullptr, {}};
    NotePlatformAskedFor(state, argc, argv);
    const PlatformChoice choice(state);
    {
        const std::lock_guard<std::mutex> lock(startingLock);
        HoldStandardError(state);
        starting = &state;
    }
    afterStart = qInstallMessageHandler(HoldWhileStarting);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(afterStart);
    QByteArray written;
    {
        const std::lock_guard<std::mutex> lock(startingLock);
        starting = nullptr;
        written = ReleaseStandardError(state);
    }
    ReleaseInOrder(written, state.held,
                   [](const HeldMessage& m) { qt_message_output(m.type, ContextOf(m), m.text); });
    return app;
}

}  // namespace

FileError::FileError(const QString& action, const QString& path, const QString& reason, Kind kind)
    : std::runtime_error((kind == Kind::Folder ? QStringLiteral("Could not %1 the folder \"%2\": %3.")
                                               : QStringLiteral("Could not %1 the file \"%2\": %3."))
                             .arg(action, path, reason)
                             .toStdString()),
      message_(QString::fromStdString(what())) {}

namespace {

// The save for an end that does not pass Quit. Never destroyed: the end
// runs inside exit(), while static objects go.
struct UnexpectedEnd {
    std::function<QString()> save;
    QString name;
    bool registered = false;
};

UnexpectedEnd& End() {
    static auto* end = new UnexpectedEnd;
    return *end;
}

void UnsetUnexpectedEndSave() { End().save = nullptr; }

// Read from the connection's own state: nothing is sent to the server.
bool DisplayConnectionLost() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

// Runs in exit() before every handler and static destructor registered
// before the save was set: the windows, the program's state and the Qt
// objects that the start-up and the loading of the note made, which the
// save works with, are still whole. Qt's X11 platform calls exit() on the
// GUI thread, so the save reads the widgets where they live. Then the
// process ends here: the
// rest of exit() would destroy static objects under living widgets, and a
// widget going now would talk to a display that is gone (a second X error
// inside exit() is undefined). The system releases the lock of the
// preferences folder with the process.
extern "C" void SaveAtExit() {
    UnexpectedEnd& end = End();
    if (!end.save) return;
    const std::function<QString()> save = std::move(end.save);
    end.save = nullptr;
    QString outcome;
    try {
        outcome = save();
    } catch (const std::exception& e) {
        outcome = QString::fromStdString(e.what());
    } catch (...) {
        outcome = QStringLiteral("An unknown error occurred.");
    }
    const QString cause = DisplayConnectionLost() ? QStringLiteral("%1 lost its connection to the display.")
                                                  : QStringLiteral("%1 was ended before it could quit.");
    const QByteArray line = (cause.arg(end.name) + QStringLiteral("  ") + outcome).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

void SaveAtUnexpectedEnd(std::function<QString()> save) {
    UnexpectedEnd& end = End();
    end.name = QCoreApplication::applicationName();
    end.save = std::move(save);
    // Registered as late as possible, once there is something to save, so
    // that it runs before what the run set up until then is torn down.
    if (end.save && !end.registered) end.registered = std::atexit(SaveAtExit) == 0;
}

Runtime::Runtime(int& argc, char** argv, const ApplicationIdentity& identity) {
    DisableCoreDumps();
    S() = State{};
    app_ = MakeApplication(argc, argv, identity.name);
    DeliverQuitSignals(app_.get());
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
    UnsetUnexpectedEndSave();
    ReleaseAllWindows();
    RegisterAppObject(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Invoke(const std::function<void()>& call) {
    if (S().quit) return false;
    try {
        call();
        return true;
    } catch (const QuitInProgress&) {
        // The quit that keeps the call from going on is the run's end.
        return false;
    } catch (const std::exception& e) {
        S().failed = true;
        Report(e);
    } catch (...) {
        S().failed = true;
        Report(std::runtime_error("An unknown error occurred."));
    }
    // The platform's quit, as Ctrl+Q: the editor saves its note first.
    QuitCommand();
    return false;
}

void Quit(int code) {
    State& s = S();
    if (s.quit) return;
    s.quit = true;
    s.exitCode = code;
    // The program's own end: whatever it saves, its windows' Close events
    // saved.
    UnsetUnexpectedEndSave();
    for (QEventLoop* loop : s.loops) loop->exit(code);
}

bool IsQuitting() { return S().quit; }

// A run in which an error escaped a handler ends non-zero, also when the
// error came after the quit itself (a handler that quits, then fails).
int ExitCode() { return S().failed && S().exitCode == 0 ? 1 : S().exitCode; }

ModalLoop::ModalLoop() : loop_(std::make_unique<QEventLoop>()) {}

ModalLoop::~ModalLoop() {
    auto& loops = S().loops;
    loops.erase(std::remove(loops.begin(), loops.end(), loop_.get()), loops.end());
}

void ModalLoop::Run() {
    if (S().quit) return;
    S().loops.push_back(loop_.get());
    loop_->exec();
    auto& loops = S().loops;
    loops.erase(std::remove(loops.begin(), loops.end(), loop_.get()), loops.end());
}

void ModalLoop::Exit() { loop_->exit(0); }

namespace {

// The window a modal belongs to: the window the user acted in (the active
// one), else the front visible window of the program, else none. Never the
// modal itself, nor a hidden window (the version window that the update
// window closes as it opens, the password window behind the editor).
struct ModalOwner {
    QWidget* widget = nullptr;
    // Holds the owning window, and so its widgets, while the modal is linked.
    std::shared_ptr<Window> window;
};

ModalOwner OwnerOf(const QWidget& modal) {
    const auto usable = [&modal](QWidget* w) { return w && w != &modal && w->isVisible(); };
    const std::vector<std::shared_ptr<Window>> windows = OpenWindows();
    if (QWidget* active = QApplication::activeWindow(); usable(active)) {
        for (const auto& window : windows)
            if (window->NativeWindow() == active) return {active, window};
        // A modal further out runs below this one and outlives it.
        const auto& modals = S().modals;
        if (std::find(modals.begin(), modals.end(), active) != modals.end()) return {active, nullptr};
    }
    for (const auto& window : windows)
        if (usable(window->NativeWindow())) return {window->NativeWindow(), window};
    return {};
}

// Tells the X server at once that a window already on the screen belongs to
// its owner: Qt writes that link only as it maps a window, and the window
// manager follows a change of it on a mapped window.
void LinkOnTheScreen(QWidget& modal, QWidget& owner) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto window = xcb_window_t(modal.winId());
    const auto transientFor = xcb_window_t(owner.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                        1, &transientFor);
    xcb_flush(connection);
}

// Links a modal to its owner while it is shown, so that the window manager
// keeps it above the owner and gives the focus back to the owner when it
// goes. A dialog becomes the owner's child window, a dialog still; it lives
// on its caller's stack, so it is let go again before the owner could delete
// it. A window's own widget belongs to its window and is only made transient
// for the owner. One that is already on the screen (a window shown as it
// opens, then run modally) keeps its place there: hidden and shown again at
// once, the window manager could leave it withdrawn, and the user would see
// nothing of a modal that blocks every other window.
class OwnerLink {
public:
    OwnerLink(QWidget& modal, ModalOwner owner) : modal_(modal), owner_(std::move(owner)) {
        if (!owner_.widget) return;
        dialog_ = qobject_cast<QDialog*>(&modal) != nullptr;
        if (dialog_) {
            modal.setParent(owner_.widget, modal.windowFlags());
            return;
        }
        modal.winId();
        modal.windowHandle()->setTransientParent(owner_.widget->windowHandle());
        if (modal.isVisible()) LinkOnTheScreen(modal, *owner_.widget);
    }
    ~OwnerLink() {
        if (!owner_.widget) return;
        if (dialog_) modal_.setParent(nullptr, modal_.windowFlags());
        else if (QWindow* handle = modal_.windowHandle()) handle->setTransientParent(nullptr);
    }
    OwnerLink(const OwnerLink&) = delete;
    OwnerLink& operator=(const OwnerLink&) = delete;

private:
    QWidget& modal_;
    const ModalOwner owner_;
    bool dialog_ = false;
};

}  // namespace

void RunModal(QWidget& widget, ModalLoop& loop, const std::function<void()>& show) {
    if (S().quit) return;
    {
        const OwnerLink link(widget, OwnerOf(widget));
        widget.setWindowModality(Qt::ApplicationModal);
        auto& modals = S().modals;
        modals.push_back(&widget);
        if (show) show();
        else widget.show();
        loop.Run();
        modals.erase(std::remove(modals.begin(), modals.end(), &widget), modals.end());
        widget.hide();
    }
    ActivateFrontWindow();
}

int RunModalDialog(QDialog& dialog) {
    ModalLoop loop;
    bool answered = false;
    const QMetaObject::Connection finished =
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int) {
            answered = true;
            loop.Exit();
        });
    RunModal(dialog, loop);
    QObject::disconnect(finished);
    // A quit ended it: nothing that was chosen in it runs any more.
    return answered && !S().quit ? dialog.result() : int(QDialog::Rejected);
}
