// The making of the Qt application, and what a start that Qt cannot make
// tells: the platform chosen when none is asked for, the messages of Qt and
// of the libraries under it held until the application stands.
#include "framework/StartupDiagnosis.h"

#include "framework/Xcb.h"

#include <QApplication>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
    QByteArray platform;              // as asked for, empty when it was not
    const char* askedWith = nullptr;  // "-platform" or "QT_QPA_PLATFORM"
    std::vector<HeldMessage> held;
    int written = -1;        // where standard error goes meanwhile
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

off_t WrittenSoFar(const Starting& state) { return state.written < 0 ? 0 : ::lseek(state.written, 0, SEEK_CUR); }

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
    const socklen_t length = abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()))
                                      : socklen_t(sizeof address);
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

// Whether an X server is there at all where DISPLAY names it, whether or
// not it lets this program in: something listens on its socket, where the
// X library looks (the local socket, else the TCP port of a named host).
bool XServerListens() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) return false;
    if (Xcb::DisplayLetsUsIn()) return true;
    QByteArray host;
    int number = 0;
    if (!Xcb::ParseDisplay(display, &host, &number)) return false;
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
    if (getaddrinfo(host.constData(), QByteArray::number(6000 + number).constData(), &hints, &found) != 0) return false;
    bool listens = false;
    for (const addrinfo* a = found; a && !listens; a = a->ai_next)
        listens = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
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
            else std::fprintf(stderr, "%s could not start on Qt's default platform:\n", name);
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
        probe_ = std::make_unique<Xcb::DisplayProbe>();
        if (!probe_->LetsUsIn()) {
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
    std::unique_ptr<Xcb::DisplayProbe> probe_;
    bool chosen_ = false;
    bool wasSet_ = false;
    QByteArray was_;
};

}  // namespace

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
    ReleaseInOrder(written, state.held, [](const HeldMessage& m) { qt_message_output(m.type, ContextOf(m), m.text); });
    return app;
}
