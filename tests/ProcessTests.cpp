// Whole processes: the quit signals, one copy per preferences folder, and no
// core dumps. The real program runs as a child process on the offscreen
// platform; where a copy must be driven through its windows, the test helper
// (tests/child) is that copy, or this test is the other copy.
#include "app/Startup.h"
#include "framework/Runtime.h"
#include "tests/Harness.h"
#include "tests/PrintHarness.h"
#include "tests/child/Children.h"
#include "windows/editor/Window2.h"
#include "windows/password/Window1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <csignal>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace harness;

namespace {

const QString kRunning = QStringLiteral("Morvellan is already running.  Only one copy can be open at a time.");

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
    return env;
}

// The built program, on this test's preferences folder.
class RealProgram {
public:
    RealProgram() {
        process_.setProcessEnvironment(ChildEnvironment());
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(MORVELLAN_PROGRAM), {});
    }
    ~RealProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // It holds the folder once its lock file is there.
    bool WaitUntilRunning() {
        return process_.waitForStarted(10000) && QTest::qWaitFor([] { return FileExists("tindrel.lock"); }, 10000);
    }
    qint64 Pid() const { return process_.processId(); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// One run of the unlock child (tests/child/UnlockChild.cpp) on this test's
// folder: the boxes it showed, the note the editor showed (null when none
// opened) and the exit code.
struct UnlockRun {
    QStringList boxes;
    QString note;
    int exitCode = -1;
};

void StartUnlockChild(QProcess& child, bool hold = false) {
    QProcessEnvironment env = ChildEnvironment();
    env.insert(kUnlockChildPrefs, qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (hold) env.insert(kUnlockChildHold, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(MORVELLAN_TEST_CHILD), {"--gtest_filter=ProcessChild.UnlocksThroughTheRealStartUp"});
}

UnlockRun RunUnlockChild() {
    QProcess child;
    StartUnlockChild(child);
    UnlockRun run;
    if (!child.waitForFinished(30000)) {
        ADD_FAILURE() << "the child did not end";
        return run;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    run.exitCode = child.exitCode();
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("box ")) run.boxes << QUrl::fromPercentEncoding(line.mid(4));
        else if (line.startsWith("note ")) run.note = QUrl::fromPercentEncoding(line.mid(5));
    }
    return run;
}

// How the editing child is started: whether it chooses File > Print once
// ready, the print server it is given, and a resolver configuration put in
// place of the system's for it alone (a mount namespace of its own).
struct EditingChildStart {
    bool prints = false;
    QString cupsServer;  // empty: this process's
    QString resolvConf;  // empty: the system's
};

// Starts the child that edits the stored note and runs on until it is
// ended; what it said so far is in `out`. Succeeds once it says it is ready.
::testing::AssertionResult StartEditingChild(QProcess& child, QByteArray& out, const EditingChildStart& how = {}) {
    QProcessEnvironment env = ChildEnvironment();
    env.insert(kChildPrefs, qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (how.prints) env.insert(kChildPrints, "1");
    if (!how.cupsServer.isEmpty()) env.insert("CUPS_SERVER", how.cupsServer);
    child.setProcessEnvironment(env);
    const QString program = QStringLiteral(MORVELLAN_TEST_CHILD);
    const QString filter = QStringLiteral("--gtest_filter=ProcessChild.EditsTheNoteThenRunsUntilTheEnd");
    if (how.resolvConf.isEmpty()) {
        child.start(program, {filter});
    } else {
        // The shell execs the child, so its process is the one started here.
        child.start(QStringLiteral("unshare"),
                    {"--mount", "sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && exec \"$1\" \"$2\"",
                     how.resolvConf, program, filter});
    }
    if (!child.waitForStarted(10000)) return ::testing::AssertionFailure() << "the child did not start";
    const bool settled = QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
            return out.contains("ready\n") || child.state() == QProcess::NotRunning;
        },
        20000);
    if (!settled || !out.contains("ready\n"))
        return ::testing::AssertionFailure() << "not ready: " << out.toStdString();
    return ::testing::AssertionSuccess();
}

// A quit signal sent while the child's File > Print waits on its print
// server is served at once: the note is saved and the run ends with 0
// within a few seconds of the signal.
void ExpectQuitSignalServedWhilePrinting(EditingChildStart how) {
    how.prints = true;
    StoreNote("the old note");
    QProcess child;
    QByteArray out;
    ASSERT_TRUE(StartEditingChild(child, out, how));
    Wait(2000);  // it asks the print server meanwhile
    ASSERT_EQ(child.state(), QProcess::Running);
    kill(static_cast<pid_t>(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(5000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running 5 s after the signal";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << (out + child.readAll()).toStdString();
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor("the old note and the new line"));
}

}  // namespace

TEST(Processes, EndOfSessionSignalsSaveTheEditedNoteAndEndWithZero) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        StoreNote("the old note");
        QProcess child;
        QByteArray out;
        ASSERT_TRUE(StartEditingChild(child, out));
        kill(static_cast<pid_t>(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << (out + child.readAll()).toStdString();
        EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor("the old note and the new line"));
        EXPECT_EQ(ReadFile("tindrelwinsize.txt"), "500\n450\n");
    }
}

// A quit signal while File > Print waits on a print server that does not
// answer is served at once, as at any other time.
TEST(Processes, QuitSignalWhileThePrintServerIsAskedSavesTheNote) {
    PrintServer server;
    QString why;
    if (!server.Start(&why)) GTEST_SKIP() << why.toStdString();
    server.Pause();
    ExpectQuitSignalServedWhilePrinting({});
    server.Resume();
}

// The same while the print server's name is being looked up from a name
// server that never answers (a resolver that waits a minute): nothing can
// cut that look-up short, and nothing waits for it.
TEST(Processes, QuitSignalWhileThePrintServersNameIsLookedUpSavesTheNote) {
    if (geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"), {"--mount", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace of its own for the child here";
    // A name server that takes every question and answers none.
    QUdpSocket silent;
    QString address;
    for (int n = 20; n < 250 && address.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("127.0.%1.53").arg(n);
        if (silent.bind(QHostAddress(candidate), 53)) address = candidate;
    }
    ASSERT_FALSE(address.isEmpty()) << "no loopback address free for a name server";
    QTemporaryDir dir;
    const QString resolvConf = dir.filePath("resolv.conf");
    {
        QFile file(resolvConf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("nameserver %1\noptions timeout:10 attempts:3\n").arg(address).toUtf8());
    }
    ExpectQuitSignalServedWhilePrinting({false, QStringLiteral("printhost.example:631"), resolvConf});
}

TEST(Processes, SecondCopyOnTheSameFolderSaysSoAndChangesNothing) {
    StoreNote("the first copy's note");
    const QByteArray password = ReadFile("tindrelcypher.plist");
    const QByteArray data = ReadFile("tindrel.plist");
    RealProgram first;
    ASSERT_TRUE(first.WaitUntilRunning());

    // This process is the second copy, through the real start-up.
    {
        ModalAnswers answers({"OK"});
        EXPECT_EQ(Startup::Run(), 1);
        EXPECT_EQ(answers.texts(), QStringList{kRunning});
    }
    EXPECT_FALSE(OpenWindow1());
    EXPECT_FALSE(OpenWindow2());
    EXPECT_TRUE(FileExists("tindrel.lock")) << "the first copy keeps its lock";

    kill(static_cast<pid_t>(first.Pid()), SIGTERM);
    ASSERT_TRUE(first.process().waitForFinished(20000));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_FALSE(FileExists("tindrel.lock"));
    EXPECT_EQ(ReadFile("tindrelcypher.plist"), password);
    EXPECT_EQ(ReadFile("tindrel.plist"), data);
    EXPECT_FALSE(FileExists("tindrelwinsize.txt"));
    EXPECT_FALSE(FileExists("tindrelfontsize.txt"));
}

TEST(Processes, LockLeftByACrashedCopyDoesNotLockTheUserOut) {
    StoreNote("notes");
    {
        RealProgram crashed;
        ASSERT_TRUE(crashed.WaitUntilRunning());
        crashed.process().kill();
        ASSERT_TRUE(crashed.process().waitForFinished(10000));
    }
    ASSERT_TRUE(FileExists("tindrel.lock"));

    // This copy starts as usual: the password window opens, then it quits.
    ModalAnswers answers({"OK"});
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!OpenWindow1()) return;
        opened = true;
        QuitCommand();
    });
    poll.start(20);
    EXPECT_EQ(Startup::Run(), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(answers.seen().empty()) << answers.texts().join(' ').toStdString();
}

// Whatever a copy that no longer runs left in the lock file, the next start
// takes it over: only the kernel's lock of a running copy refuses.
TEST(Processes, LockFileOfNoRunningCopyIsTakenOver) {
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const QByteArray deadPid = QByteArray::number(ended.processId()) + '\n';
    ASSERT_TRUE(ended.waitForFinished(10000));
    const std::pair<const char*, QByteArray> leftovers[] = {
        {"empty", ""},
        {"garbage", "garbage"},
        {"a dead process", deadPid},
        {"an old lock of another kind", deadPid + "morvellan\nsomehost\n"},
    };
    for (const auto& [what, content] : leftovers) {
        SCOPED_TRACE(what);
        StoreNote("notes");
        WriteFile("tindrel.lock", content);
        // A real copy starts on it and holds the folder...
        RealProgram copy;
        ASSERT_TRUE(copy.process().waitForStarted(10000));
        const QByteArray holder = QByteArray::number(copy.Pid()) + '\n';
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile("tindrel.lock") == holder; }, 10000))
            << "the copy took the lock: " << ReadFile("tindrel.lock").toStdString();
        // ...so that this process, a second copy, is refused.
        {
            ModalAnswers answers({"OK"});
            EXPECT_EQ(Startup::Run(), 1);
            EXPECT_EQ(answers.texts(), QStringList{kRunning});
        }
        kill(static_cast<pid_t>(copy.Pid()), SIGTERM);
        ASSERT_TRUE(copy.process().waitForFinished(20000));
        EXPECT_EQ(copy.process().exitCode(), 0);
        EXPECT_FALSE(FileExists("tindrel.lock"));
    }
}

TEST(Processes, CoreDumpsAreOffInTheRunningProgram) {
    // The runtime of this process, and the real program.
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit core{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    EXPECT_EQ(core.rlim_max, 0u);

    RealProgram program;
    ASSERT_TRUE(program.WaitUntilRunning());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(program.Pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(limits.readAll())
                             .split('\n')
                             .filter(QStringLiteral("Max core file size"))
                             .value(0)
                             .simplified();
    EXPECT_EQ(line, "Max core file size 0 0 bytes");
    kill(static_cast<pid_t>(program.Pid()), SIGTERM);
    ASSERT_TRUE(program.process().waitForFinished(20000));
    EXPECT_EQ(program.process().exitCode(), 0);
}

// A preferences file that cannot be read when the note is unlocked (a
// folder in its place; as root, permissions would not stop the read) ends
// the run with the report naming it and a non-zero exit, and changes no
// file: neither the note nor the font size is written from an editor that
// never opened. Once the file is mended, the next start opens the note whole.
TEST(Processes, FileThatCannotBeReadAtUnlockChangesNoFile) {
    const QString note = QStringLiteral("the whole note\nwith its second line");
    const std::map<QString, QByteArray> stored = {
        {"tindrelcypher.plist", PasswordFileFor("Secret123")},
        {"tindrel.plist", DataFileFor(note)},
        {"tindrelwinsize.txt", "620\n540\n"},
        {"tindrelfontsize.txt", "16\n"},
    };
    for (const auto& [unreadable, bytes] : stored) {
        SCOPED_TRACE(unreadable.toStdString());
        for (const auto& [name, content] : stored) WriteFile(name, content);
        const QString path = PrefsPath(unreadable);
        ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
        QFile probe(path);
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly));

        const UnlockRun failed = RunUnlockChild();
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_EQ(failed.boxes, QStringList{QStringLiteral("Morvellan cannot go on and will quit.\n\n"
                                                           "Could not read the file \"%1\": %2.")
                                                .arg(path, probe.errorString())});
        EXPECT_TRUE(failed.note.isNull()) << "no editor showed";
        for (const auto& [name, content] : stored) {
            if (name == unreadable) continue;
            EXPECT_EQ(ReadFile(name), content) << name.toStdString();
        }
        EXPECT_TRUE(QFileInfo(path).isDir());

        ASSERT_TRUE(QDir().rmdir(path));
        WriteFile(unreadable, bytes);
        const UnlockRun mended = RunUnlockChild();
        EXPECT_EQ(mended.exitCode, 0);
        EXPECT_EQ(mended.boxes, QStringList{});
        EXPECT_EQ(mended.note, note);
        EXPECT_EQ(ReadFile("tindrel.plist"), stored.at("tindrel.plist"));
        EXPECT_EQ(ReadFile("tindrelfontsize.txt"), stored.at("tindrelfontsize.txt"));
    }
}

// A password file that cannot be what the program wrote is told as damaged,
// whatever was typed, naming it and what Reset All would cost; nothing is
// written and the run ends as for a file that cannot be read. A well-formed
// file with another password is still a wrong password, and a right one
// with a line end a hand edit left opens the note.
TEST(Processes, DamagedPasswordFileIsToldAsDamaged) {
    const QString note = QStringLiteral("the note stays");
    const QByteArray right = PasswordFileFor("Secret123");
    const QString path = PrefsPath("tindrelcypher.plist");
    const QString damaged = QStringLiteral(
                                "Morvellan cannot go on and will quit.\n\nThe file \"%1\" is damaged: it "
                                "does not hold a password that Morvellan wrote.  ")
                                .arg(path);
    const QString withNote = damaged + "Your stored text is untouched, but Reset All would delete it as well.";
    const QString wrong = QStringLiteral("Incorrect password.  I must quit.");
    const auto layers = [](const QByteArray& inner, int count) {
        QByteArray e = inner;
        for (int i = 0; i < count; ++i) e = e.toBase64();
        return e + '\n';
    };
    struct Case {
        const char* what;
        QByteArray file;
        bool withNote;
        QString box;  // empty: the note opens
        int exitCode;
    };
    for (const Case& c : {
             Case{"empty", QByteArray(), true, withNote, 1},
             Case{"a line end only", "\n", true, withNote, 1},
             Case{"cut in half", right.left(16) + "\n", true, withNote, 1},
             Case{"junk bytes", QByteArray("\x01\x02\xfe\xff not base64 at all\n", 22), true, withNote, 1},
             Case{"an inner layer is not base64", layers("not*base64", 3), true, withNote, 1},
             Case{"seven characters", PasswordFileFor("Secret1"), true, withNote, 1},
             Case{"thirteen characters", PasswordFileFor("Secret1234567"), true, withNote, 1},
             Case{"not a letter or digit", PasswordFileFor("Secret12!"), true, withNote, 1},
             Case{"five layers", layers("Secret1234", 5), true, withNote, 1},
             Case{"damaged, no note beside it", QByteArray("\n"), false, damaged + "No text is stored beside it.", 1},
             Case{"another password", PasswordFileFor("Other1234"), true, wrong, 0},
             Case{"the password with a CR LF line end", right.chopped(1) + "\r\n", true, QString(), 0},
         }) {
        SCOPED_TRACE(c.what);
        WriteFile("tindrelcypher.plist", c.file);
        QFile::remove(PrefsPath("tindrel.plist"));
        if (c.withNote) WriteFile("tindrel.plist", DataFileFor(note));
        const QStringList before = FolderEntries();

        const UnlockRun run = RunUnlockChild();
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.boxes, c.box.isEmpty() ? QStringList{} : QStringList{c.box});
        if (c.box.isEmpty()) {
            EXPECT_EQ(run.note, note);
        } else {
            EXPECT_TRUE(run.note.isNull()) << "no editor showed";
        }
        EXPECT_EQ(ReadFile("tindrelcypher.plist"), c.file);
        if (c.withNote) { EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor(note)); }
        if (!c.box.isEmpty()) { EXPECT_EQ(FolderEntries(), before) << "nothing written"; }
    }
}

// A display number no X server has taken on this machine: neither its
// socket nor its lock file is there (other tests start servers of their own
// meanwhile, each on a number it picked).
QString UnusedXDisplay() {
    for (int number = 4000; number < 5000; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
        if (!QFileInfo::exists(socket) && !QFileInfo::exists(lock)) return QStringLiteral(":%1").arg(number);
    }
    ADD_FAILURE() << "no free X display number";
    return QStringLiteral(":4999");
}

// An X server of its own, ended with the test; no window manager is needed
// for a start.
class XServer {
public:
    // With an authorization file, the server lets in only clients that
    // show its key.
    bool Start(const QString& authorization = QString()) {
        QStringList args{"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
        if (!authorization.isEmpty()) args << "-auth" << authorization;
        server_.start(QStringLiteral("Xvfb"), args);
        if (!QTest::qWaitFor([this] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; },
                             10000) ||
            !server_.canReadLine())
            return false;
        display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine().trimmed());
        return true;
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }
    const QString& Display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// Where there is no display and no platform was asked for, the program
// says so in one line; any other start Qt cannot make ends with Qt's own
// words, after a line that names the platform asked for (the same words a
// bare Qt application writes under the same conditions). Either way it
// ends with 1 before it touches the preferences folder. A platform that
// can start is used as asked.
TEST(Processes, StartThatQtCannotMakeIsToldAndTouchesNoFile) {
    XServer x;
    ASSERT_TRUE(x.Start()) << "Xvfb";
    QTemporaryDir sockets;
    ASSERT_TRUE(sockets.isValid());
    QLocalServer compositor;  // listens where a Wayland compositor would
    ASSERT_TRUE(compositor.listen(sockets.filePath("wayland-0")));
    // A server whose key this program does not have: one MIT-MAGIC-COOKIE-1
    // entry for any display, and an empty authority file for the client.
    const QString key = sockets.filePath("server-key"), noKey = sockets.filePath("no-key");
    {
        const QByteArray name = "MIT-MAGIC-COOKIE-1";
        const QByteArray cookie = Junk(16, 9);
        const auto counted = [](const QByteArray& bytes) {
            return QByteArray(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xFF) + bytes;
        };
        QFile file(key);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xFF", 2) + counted("") + counted("") + counted(name) + counted(cookie));
        file.close();
        QFile empty(noKey);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    XServer refusing;
    ASSERT_TRUE(refusing.Start(key)) << "Xvfb";
    const bool waylandPlugin =
        QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so");

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"})
        base.remove(name);
    base.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
    const QByteArray noDisplay = "Morvellan needs a graphical desktop session: no display could be opened.\n";
    const QString noServer = UnusedXDisplay();
    struct Case {
        const char* what;
        std::map<QString, QString> env;
        QStringList args;
        QByteArray first;  // the line before Qt's words; the whole text when Qt's words are not to follow
        bool qtWords;
    };
    std::vector<Case> cases = {
        {"no display named", {}, {}, noDisplay, false},
        {"an X display no server answers on", {{"DISPLAY", noServer}}, {}, noDisplay, false},
        {"a Wayland display no compositor answers on", {{"WAYLAND_DISPLAY", "morvellan-none"}}, {}, noDisplay, false},
        {"both, answered by neither",
         {{"DISPLAY", noServer}, {"WAYLAND_DISPLAY", "morvellan-none"}},
         {},
         noDisplay,
         false},
        {"an X server that does not let this program in",
         {{"DISPLAY", refusing.Display()}, {"XAUTHORITY", noKey}},
         {},
         "Morvellan could not start on Qt's default platform:\n",
         true},
        {"QT_QPA_PLATFORM=wayland with a working X display",
         {{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", "wayland"}},
         {},
         "Morvellan could not start on the platform \"wayland\" asked for with QT_QPA_PLATFORM:\n",
         true},
        {"QT_QPA_PLATFORM=wayland without a display",
         {{"QT_QPA_PLATFORM", "wayland"}},
         {},
         "Morvellan could not start on the platform \"wayland\" asked for with QT_QPA_PLATFORM:\n",
         true},
        {"a misspelt platform",
         {{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", "offscren"}},
         {},
         "Morvellan could not start on the platform \"offscren\" asked for with QT_QPA_PLATFORM:\n",
         true},
        {"-platform bogus",
         {{"DISPLAY", x.Display()}},
         {"-platform", "bogus"},
         "Morvellan could not start on the platform \"bogus\" asked for with -platform:\n",
         true},
        {"-platform before QT_QPA_PLATFORM",
         {{"QT_QPA_PLATFORM", "offscreen"}},
         {"--platform", "bogus"},
         "Morvellan could not start on the platform \"bogus\" asked for with -platform:\n",
         true},
        {"xcb asked for, no X display",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {},
         "Morvellan could not start on the platform \"xcb\" asked for with QT_QPA_PLATFORM:\n",
         true},
    };
    // With the plugin there, Qt waits for the greeting of a compositor
    // that never speaks.
    if (!waylandPlugin)
        cases.push_back({"a Wayland display that answers, without Qt's plugin for it",
                         {{"WAYLAND_DISPLAY", sockets.filePath("wayland-0")}},
                         {},
                         "Morvellan could not start on Qt's default platform:\n",
                         true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = base;
        for (const auto& [name, value] : c.env) env.insert(name, value);
        QByteArray expected = c.first;
        if (c.qtWords) {
            QProcess alone;
            alone.setProcessEnvironment(env);
            alone.start(QStringLiteral(MORVELLAN_TEST_QT_ALONE), c.args);
            ASSERT_TRUE(alone.waitForFinished(20000));
            const QByteArray qt = alone.readAllStandardError();
            ASSERT_TRUE(qt.contains("Available platform plugins are: ")) << qt.toStdString();
            expected += qt;
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MORVELLAN_PROGRAM), c.args);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError(), expected);
        EXPECT_EQ(program.readAllStandardOutput(), "");
        EXPECT_EQ(FolderEntries(), QStringList{});
    }

    // Which platform a start runs on, from the plugin the process loaded.
    struct Start {
        const char* what;
        std::map<QString, QString> env;
        QStringList args;
        const char* plugin;
    };
    std::vector<Start> starts = {
        {"a working X display", {{"DISPLAY", x.Display()}}, {}, "libqxcb.so"},
        {"-platform offscreen", {}, {"-platform", "offscreen"}, "libqoffscreen.so"},
    };
    HeadlessCompositor wayland;
    if (waylandPlugin && wayland.Start()) {
        const std::map<QString, QString> session = {{"XDG_RUNTIME_DIR", wayland.RuntimeFolder()},
                                                    {"WAYLAND_DISPLAY", wayland.Socket()},
                                                    {"XDG_SESSION_TYPE", "wayland"}};
        std::map<QString, QString> withX = session;
        withX["DISPLAY"] = x.Display();
        std::map<QString, QString> xAskedFor = session;
        xAskedFor["QT_QPA_PLATFORM"] = "xcb";
        xAskedFor["DISPLAY"] = x.Display();
        std::map<QString, QString> waylandAskedFor = withX;
        waylandAskedFor["QT_QPA_PLATFORM"] = "wayland";
        starts.push_back({"a Wayland desktop with its X display", withX, {}, "libqxcb.so"});
        starts.push_back({"a Wayland desktop without an X display", session, {}, "libqwayland-generic.so"});
        starts.push_back({"wayland asked for beside an X display", waylandAskedFor, {}, "libqwayland-generic.so"});
        starts.push_back(
            {"-platform wayland beside an X display", withX, {"-platform", "wayland"}, "libqwayland-generic.so"});
        starts.push_back({"xcb asked for on a Wayland desktop", xAskedFor, {}, "libqxcb.so"});
    }
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        QProcessEnvironment env = base;
        for (const auto& [name, value] : start.env) env.insert(name, value);
        QProcess chosen;
        chosen.setProcessEnvironment(env);
        chosen.start(QStringLiteral(MORVELLAN_PROGRAM), start.args);
        ASSERT_TRUE(chosen.waitForStarted(10000));
        // What the program said and how it ended, for a row that fails.
        const auto told = [&chosen] {
            const bool ended = chosen.state() == QProcess::NotRunning;
            return std::string(ended ? "ended with " + std::to_string(chosen.exitCode()) +
                                           (chosen.exitStatus() == QProcess::CrashExit ? " (crashed)" : "")
                                     : "still running") +
                   "; its standard error: " + chosen.readAllStandardError().toStdString();
        };
        EXPECT_TRUE(QTest::qWaitFor([] { return FileExists("tindrel.lock"); }, 10000)) << "it runs; " << told();
        QFile maps(QStringLiteral("/proc/%1/maps").arg(chosen.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly)) << told();
        const QByteArray loaded = maps.readAll();
        EXPECT_TRUE(loaded.contains(QByteArray("/platforms/") + start.plugin)) << start.plugin;
        EXPECT_EQ(loaded.contains("/platforms/libqxcb.so") + loaded.contains("/platforms/libqwayland") +
                      loaded.contains("/platforms/libqoffscreen.so"),
                  1)
            << "one platform";
        kill(static_cast<pid_t>(chosen.processId()), SIGTERM);
        ASSERT_TRUE(chosen.waitForFinished(20000)) << told();
        EXPECT_EQ(chosen.exitCode(), 0) << told();
    }
}

namespace {

const QString kFirstUse = QStringLiteral("I don't see a password on file.  Do you want to use this password?");

// A later start from what a first use cut short left: it asks the first-use
// question again (nothing, or only the empty note, on file) or opens the
// editor on the empty note; it never ends at a password without its note.
void NextStartGoesOn() {
    const UnlockRun next = RunUnlockChild();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.note, "") << "the editor opened";
    EXPECT_FALSE(next.note.isNull()) << "the editor opened";
    EXPECT_LE(next.boxes.size(), 1) << next.boxes.join('|').toStdString();
    for (const QString& box : next.boxes) EXPECT_TRUE(box.startsWith(kFirstUse)) << box.toStdString();
    EXPECT_EQ(ReadFile("tindrelcypher.plist"), PasswordFileFor("Secret123"));
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor(""));
}

}  // namespace

// The editor cannot open at a first use (a settings file it reads is a
// folder): the run ends in the report, with the password and the empty
// note both on file, and once the folder is gone the password opens the
// editor.
TEST(Processes, FirstUseWhoseEditorCannotOpenLeavesAStoreThatOpens) {
    for (const QString& name : {QStringLiteral("tindrelwinsize.txt"), QStringLiteral("tindrelfontsize.txt")}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& entry : FolderEntries()) QFile::remove(PrefsPath(entry));
        const QString path = PrefsPath(name);
        ASSERT_TRUE(QDir().mkdir(path));
        QFile probe(path);
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly));

        const UnlockRun failed = RunUnlockChild();
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_EQ(failed.boxes, (QStringList{kFirstUse, QStringLiteral("Morvellan cannot go on and will quit.\n\n"
                                                                       "Could not read the file \"%1\": %2.")
                                                            .arg(path, probe.errorString())}));
        EXPECT_TRUE(failed.note.isNull()) << "no editor showed";
        EXPECT_EQ(ReadFile("tindrelcypher.plist"), PasswordFileFor("Secret123"));
        EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor(""));

        ASSERT_TRUE(QDir().rmdir(path));
        const UnlockRun mended = RunUnlockChild();
        EXPECT_EQ(mended.exitCode, 0);
        EXPECT_EQ(mended.boxes, QStringList{});
        EXPECT_EQ(mended.note, "");
    }
}

// A first use killed just after OK, as its first file appears, or once the
// editor shows: the store is never a password without its note.
TEST(Processes, FirstUseKilledAfterOkNeverLocksTheUserOut) {
    for (const bool once_shown : {false, true}) {
        SCOPED_TRACE(once_shown ? "once the editor shows" : "as the first file appears");
        for (const QString& entry : FolderEntries()) QFile::remove(PrefsPath(entry));
        QProcess child;
        StartUnlockChild(child, true);
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        const auto stored = [] { return FileExists("tindrel.plist") || FileExists("tindrelcypher.plist"); };
        QElapsedTimer clock;
        clock.start();
        while (child.state() == QProcess::Running && clock.elapsed() < 30000) {
            if (once_shown) {
                child.waitForReadyRead(20);
                out += child.readAllStandardOutput();
                if (out.contains("\nnote ") || out.startsWith("note ")) break;
            } else if (stored()) {
                break;
            }
        }
        ASSERT_EQ(child.state(), QProcess::Running) << out.toStdString();
        kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        if (once_shown) { EXPECT_TRUE(FileExists("tindrelcypher.plist")); }
        EXPECT_TRUE(!FileExists("tindrelcypher.plist") || FileExists("tindrel.plist")) << "a password without its note";
        NextStartGoesOn();
    }
}
