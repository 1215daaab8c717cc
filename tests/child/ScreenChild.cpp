// The child halves of the real-screen tests (tests/ScreenTests.cpp).
#include "framework/Menu.h"
#include "framework/Runtime.h"
#include "tests/Harness.h"
#include "tests/child/Children.h"
#include "update/selfTest.h"
#include "update/updateWindow.h"
#include "windows/editor/Window2.h"

#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextOption>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace harness;

namespace {

// Check Now from the editor's menu: the version window it opens, on the
// screen and given a moment to settle, or null.
std::shared_ptr<selfTest> OpenVersionWindow(const std::shared_ptr<Window2>& editor) {
    ChooseMenuItem(editor, QStringLiteral("CheckforUpdateCheckNow"));
    auto version = OpenWindowOf<selfTest>();
    if (!version || !QTest::qWaitForWindowExposed(version->NativeWindow())) return nullptr;
    Wait(300);
    return version;
}

}  // namespace

// Run by the test below on the real screen: the editor restored from the
// window-size file the test gives ("height,width"), which it then prints as
// saved on close.
TEST(ScreenChild, RestoredEditorLiesInsideTheFreeArea) {
    const QByteArray stored = qgetenv(kChildMarker);
    if (stored.isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    StoreNote("notes");
    WriteFile("tindrelwinsize.txt", QByteArray(stored).replace(',', '\n') + "\n");
    Launch();
    ASSERT_EQ(EnterPassword("Secret123"), QStringList{});
    auto w2 = OpenWindow2();
    ASSERT_TRUE(w2);
    QWidget* native = w2->NativeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    Wait(1500);  // the window manager frames it
    const QRect frame = native->frameGeometry();
    const QRect area = native->screen()->availableGeometry();
    EXPECT_GT(frame.height(), native->height()) << "the window manager framed it";
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " in " << area.width() << "x" << area.height();
    EXPECT_EQ(w2->Content()->size(), QSize(w2->Width(), w2->Height()));
    CloseByUser(native);
    // The content size is saved.
    const QByteArray saved = ReadFile("tindrelwinsize.txt");
    EXPECT_EQ(saved, QByteArray::number(w2->Height()) + "\n" + QByteArray::number(w2->Width()) + "\n");
    std::printf("saved: %s\n", saved.trimmed().replace('\n', ',').constData());
}

// Run by the real-screen test: the note of the given shape, which holds a
// token, opens on the real screen and takes a key at once, wrapping
// anywhere.
TEST(ScreenChild, TokenNoteOpensAndTakesAKeyAtOnce) {
    const QByteArray shape = qgetenv(kTokenNoteChild);
    if (shape.isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
    const AnsweringEditor run = UnlockUntilTheEditorAnswers(TokenNotes(kTestTokenLength).at(shape.toInt()).text);
    ASSERT_TRUE(run.editor);
    EXPECT_TRUE(run.keyArrived);
    EXPECT_LT(run.seconds, kOpenBoundSeconds);
    const auto* area = static_cast<QPlainTextEdit*>(run.editor->EditField1()->NativeWidget());
    EXPECT_EQ(area->wordWrapMode(), QTextOption::WrapAnywhere);
    std::printf("answered after %.2f s\n", run.seconds);
}

// Run by the real-screen test: update checks whose server closes at once, so
// the update window comes and goes before the window manager has settled its
// focus. After each, the editor is the active window again, so its menus and
// shortcuts answer.
TEST(ScreenChild, EditorStaysActiveAfterQuickUpdateChecks) {
    if (qgetenv(kFocusChildMarker).isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qputenv("MORVELLAN_SITE", QByteArray("127.0.0.1:") + QByteArray::number(server.serverPort()));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->readAll().contains("\r\n\r\n")) socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    auto w2 = Unlock(QStringLiteral("notes"));
    ASSERT_TRUE(w2);
    QWidget* native = w2->NativeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(native));
    for (int check = 1; check <= 8; ++check) {
        SCOPED_TRACE(check);
        auto version = OpenVersionWindow(w2);
        ASSERT_TRUE(version);
        QTest::mouseClick(version->PushButton1()->NativeWidget(), Qt::LeftButton);
        Wait(1500);  // the window manager settles the focus
        EXPECT_EQ(QApplication::activeWindow(), native)
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    }
}

namespace {

// What the X server itself says of a window: mapped and viewable, unmapped
// (withdrawn by the window manager too), or unviewable.
uint8_t MapState(QWidget* widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return XCB_MAP_STATE_UNMAPPED;
    const xcb_get_window_attributes_cookie_t cookie =
        xcb_get_window_attributes(connection, xcb_window_t(widget->winId()));
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const uint8_t state = reply ? reply->map_state : uint8_t(XCB_MAP_STATE_UNMAPPED);
    std::free(reply);
    return state;
}

// The window the X server has as the one a window belongs to (its
// WM_TRANSIENT_FOR), or 0.
xcb_window_t TransientFor(QWidget* widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return 0;
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, xcb_window_t(widget->winId()),
                                                              XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    xcb_window_t owner = 0;
    if (reply && xcb_get_property_value_length(reply) == sizeof owner)
        owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return owner;
}

}  // namespace

// Run by the real-screen test: "Check for Updates" in the version window,
// twenty times, against a server that takes the request and never answers.
// Each time the update window is on the screen, mapped and viewable, while
// the check goes on, the window manager is told it belongs to the editor,
// and Escape typed by the user closes it.
TEST(ScreenChild, UpdateWindowShowsOnEverySilentCheck) {
    if (qgetenv(kSilentCheckChildMarker).isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    qputenv("MORVELLAN_SITE", QByteArray("127.0.0.1:") + QByteArray::number(server.serverPort()));
    std::vector<QTcpSocket*> held;  // read from, never answered
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            held.push_back(socket);
        }
    });
    auto w2 = Unlock(QStringLiteral("notes"));
    ASSERT_TRUE(w2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w2->NativeWindow()));
    for (int check = 1; check <= 20; ++check) {
        SCOPED_TRACE(check);
        auto version = OpenVersionWindow(w2);
        ASSERT_TRUE(version);
        uint8_t state = XCB_MAP_STATE_UNMAPPED;
        xcb_window_t owner = 0;
        bool closedByEscape = false;
        // Runs inside the update window's modal loop, which the click below
        // enters.
        QTimer::singleShot(0, [&] {
            auto update = OpenWindowOf<updateWindow>();
            if (!update) return;
            QWidget* native = update->NativeWindow();
            // Mapped at once, and the window manager leaves it so.
            static_cast<void>(
                QTest::qWaitFor([&] { return (state = MapState(native)) == XCB_MAP_STATE_VIEWABLE; }, 3000));
            Wait(700);
            state = MapState(native);
            owner = TransientFor(native);
            if (state == XCB_MAP_STATE_VIEWABLE && QTest::qWaitForWindowActive(native, 3000)) {
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
                closedByEscape = QTest::qWaitFor([&] { return !OpenWindowOf<updateWindow>(); }, 3000);
            }
            // One lost on the screen is closed here, so the next check runs.
            if (auto still = OpenWindowOf<updateWindow>()) still->Close();
        });
        QTest::mouseClick(version->PushButton1()->NativeWidget(), Qt::LeftButton);
        EXPECT_EQ(int(state), int(XCB_MAP_STATE_VIEWABLE)) << "0 unmapped, 1 unviewable, 2 viewable";
        EXPECT_EQ(owner, xcb_window_t(w2->NativeWindow()->winId()));
        EXPECT_TRUE(closedByEscape);
        EXPECT_FALSE(OpenWindowOf<selfTest>());
    }
    EXPECT_EQ(held.size(), size_t(20)) << "one request per check";
}

// Run by the lost-display test on the real screen: opens the editor on the
// stored note or at a first use, types into it with key events, says the
// platform it runs on and the window's size, then runs until the display
// goes.
TEST(ScreenChild, TypesThenRunsUntilTheDisplayGoes) {
    const QByteArray prefs = qgetenv(kLostDisplayPrefs);
    if (prefs.isEmpty()) GTEST_SKIP() << "started by the lost-display test only";
    qputenv("XDG_CONFIG_HOME", prefs);
    const QString typed = qEnvironmentVariable(kLostDisplayTyped);
    if (qEnvironmentVariableIsSet(kLostDisplayStored)) ASSERT_EQ(EnterPassword("Secret123"), QStringList{});
    else ASSERT_EQ(EnterPassword("Secret123", {"OK"}).size(), 1);
    auto w2 = OpenWindow2();
    ASSERT_TRUE(w2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w2->NativeWindow()));
    Wait(700);  // past the find field's start-up focus
    QWidget* area = w2->EditField1()->NativeWidget();
    area->setFocus();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    Type(area, typed);
    std::printf("platform %s\n", QApplication::platformName().toLatin1().constData());
    std::printf("ready %d,%d\n", w2->Height(), w2->Width());
    std::fflush(stdout);
    ModalLoop loop;
    loop.Run();
    ADD_FAILURE() << "the run went on after its display";
}

// Another program on the same screen, for the test below: a window that is
// only a text field, at the screen's bottom right, away from the editor. It
// prints its X window and then every text typed into it, until the parent
// ends it.
TEST(ScreenChild, OtherProgram) {
    if (qgetenv(kOtherProgramMarker).isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Other program"));
    field.resize(300, 60);
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    field.move(area.right() - 340, area.bottom() - 120);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("typed: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    Wait(500);  // the window manager frames it
    std::printf("window: %llu\n", static_cast<unsigned long long>(field.winId()));
    std::fflush(stdout);
    Wait(60000);
}

// Run by the real-screen test: the find text is too short, and at once after
// its box closed the user clicks into another program and types there. The
// keys go to that program; the editor neither takes the focus back nor gets
// a key.
TEST(ScreenChild, BoxClosedThenAnotherProgramKeepsTheFocus) {
    const QByteArray other = qgetenv(kOtherWindowMarker);
    if (other.isEmpty()) GTEST_SKIP() << "started by the real-screen test only";
    auto w2 = Unlock(QStringLiteral("notes"));
    ASSERT_TRUE(w2);
    QWidget* native = w2->NativeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(native));
    Wait(1500);  // framed and placed: a resize empties the find field
    w2->FindString()->SetText(QStringLiteral("ab"));
    QProcess user;
    {
        ModalAnswers boxes({"OK"}, [&](const Seen&) {
            // A tenth of a second after the box went: a click into the other
            // program, then typing there.
            QTimer::singleShot(100, [&] {
                user.start(QStringLiteral("xdotool"), {"mousemove", "--window", QString::fromLatin1(other), "150", "30",
                                                       "click", "1", "sleep", "0.6", "type", "--delay", "40", "leak"});
            });
        });
        QTest::mouseClick(w2->Find()->NativeWidget(), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"The find text should be at least three characters!"});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(user.exitCode(), 0) << user.readAllStandardError().toStdString();
    Wait(1500);  // longer than the focus may take to settle after a modal
    EXPECT_EQ(w2->EditField1()->Text().toStdString(), "notes");
    EXPECT_EQ(w2->FindString()->Text().toStdString(), "ab");
    EXPECT_EQ(QApplication::activeWindow(), nullptr)
        << QApplication::activeWindow()->windowTitle().toStdString() << " took the focus back";
}
