// The "My Secret Info" editor, end to end: what it opens with, how it
// resizes, and what closing or quitting writes back.
#include "framework/Runtime.h"
#include "store/Module1.h"
#include "tests/Harness.h"
#include "windows/editor/Window2.h"
#include "windows/password/Window1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harness;

namespace {

// The text area's place inside the window content, used to check how it follows the window's size.
QRect AreaGeometry(const std::shared_ptr<Window2>& w2) { return w2->EditField1()->NativeWidget()->geometry(); }

}  // namespace

TEST(Editor, ClosingWritesTheTextThenTheSizeAndQuitsWithZero) {
    auto w2 = OpenEditorOnFirstUse();
    ASSERT_TRUE(w2);
    QWidget* area = w2->EditField1()->NativeWidget();
    area->setFocus();
    Type(area, "Bank PIN 4711");
    // Return in the area inserts a line break, which is the "\n" in the expected text.
    QTest::keyClick(area, Qt::Key_Return);
    // The literal is split so the hex escape ends before the 'e'; otherwise 'e' would be read as
    // one more hex digit of that escape.
    Type(area, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                 "e"));
    const QString text = QString::fromUtf8(
        "Bank PIN 4711\nGr\xC3\xBC\xC3\x9F"
        "e");
    ASSERT_EQ(w2->EditField1()->Text(), text);

    CloseByUser(w2->NativeWindow());
    EXPECT_TRUE(IsQuitting());
    EXPECT_EQ(ExitCode(), 0);
    const QByteArray data = ReadFile("tindrel.plist");
    EXPECT_EQ(data, DataFileFor(text));
    // The data file is three bytes longer than the UTF-8 of the text.
    EXPECT_EQ(data.size(), text.toUtf8().size() + 3);
    // The size file holds height, then width, one per line; with no stored size the editor shows
    // 450 wide and 500 high.
    EXPECT_EQ(ReadFile("tindrelwinsize.txt"), "500\n450\n");
    struct stat st {};
    ASSERT_EQ(stat(PrefsPath("tindrel.plist").toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are compared: the data file is readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(FileExists("tindrelfontsize.txt")) << "only the font-size commands write it";
}

// What the editor shows for a stored text, by a format written in the test.
class StoredText : public ::testing::TestWithParam<StoredTextCase> {};

TEST_P(StoredText, ComesBackAsStored) {
    const QString stored = GetParam().text;
    // Each case is unlocked with a password, and its text must come back unchanged without a quit.
    auto w2 = Unlock(stored, QStringLiteral("sECRET123"));
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->EditField1()->Text(), stored);
    EXPECT_FALSE(IsQuitting());
    // Closing unchanged writes the same bytes back.
    CloseByUser(w2->NativeWindow());
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor(stored));
}

// Instances are named by each case's name field.
INSTANTIATE_TEST_SUITE_P(Editor, StoredText, ::testing::ValuesIn(StoredTextCases()),
                         [](const ::testing::TestParamInfo<StoredTextCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Editor, DataFileThatIsNotUtf8OpensWithoutChangingIt) {
    const QByteArray junk("\x01\xfe\xff\x80\x80 junk \xc3", 13);
    WriteFile("tindrelcypher.plist", PasswordFileFor("Secret123"));
    WriteFile("tindrel.plist", junk);
    // EnterPassword returns the texts of the message boxes it answered, so an empty list means
    // none was shown.
    EXPECT_EQ(EnterPassword("Secret123"), QStringList{});
    ASSERT_TRUE(OpenWindow2());
    EXPECT_FALSE(IsQuitting());
    // Opening left the unreadable bytes exactly as written.
    EXPECT_EQ(ReadFile("tindrel.plist"), junk);
}

TEST(Editor, OpensAtTheStoredSizeWithTheAreaLockedToAllEdges) {
    // Height 700 on the first line, width 600 on the second.
    WriteFile("tindrelwinsize.txt", "700\n600\n");
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->Height(), 700);
    EXPECT_EQ(w2->Width(), 600);
    EXPECT_EQ(w2->Content()->size(), QSize(600, 700));
    // With 20 pixels margin at the sides and bottom, the area spans 600 - 2*20 = 560 wide and 700
    // - 79 - 20 = 601 high.
    EXPECT_EQ(AreaGeometry(w2), QRect(20, 79, 560, 601));
    // The find row keeps its place.
    EXPECT_EQ(w2->FindString()->NativeWidget()->geometry(), QRect(20, 40, 163, 22));
    EXPECT_EQ(w2->FindPrevious()->NativeWidget()->geometry(), QRect(287, 9, 120, 20));
    // The scroll readout and the second static text start hidden.
    EXPECT_FALSE(w2->ThisScroll()->NativeWidget()->isVisible());
    EXPECT_FALSE(w2->StaticText2()->NativeWidget()->isVisible());

    CloseByUser(w2->NativeWindow());
    EXPECT_EQ(ReadFile("tindrelwinsize.txt"), "700\n600\n");
}

TEST(Editor, StoredSizeOutsideTheLimitsIsClamped) {
    struct Case {
        QByteArray file;
        QSize content;
    };
    // One launch per process: the others go through the window directly.
    WriteFile("tindrelwinsize.txt", "-20\nletters\n");
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->Content()->size(), QSize(450, 500));
    // Each further case reloads the file and applies the values by hand. In the second, a height
    // of INT_MIN is raised to 500, while a width of 451, already above 450, stays.
    for (const Case& c : {Case{"0\n0\n", {450, 500}}, Case{"-2147483648\n451\n", {451, 500}}}) {
        WriteFile("tindrelwinsize.txt", c.file);
        Module1::getWinSize();
        w2->SetHeight(Module1::Win2Height);
        w2->SetWidth(Module1::Win2Width);
        EXPECT_EQ(QSize(w2->Width(), w2->Height()), c.content) << c.file.toStdString();
    }
}

TEST(Editor, StoredSizeLargerThanTheScreenOpensOnTheScreen) {
    // Both values exceed the range of int; the window must still open inside the screen's
    // available area.
    WriteFile("tindrelwinsize.txt", "99999999999\n99999999999\n");
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    QWidget* native = w2->NativeWindow();
    const QRect area = native->screen()->availableGeometry();
    // Per case: the frame is inside the available area, content matches Width/Height, and the
    // minimums hold. A case marked wide must reach the area's full width exactly, and any other
    // stays at the 450 minimum.
    const auto check = [&](const char* what, bool wide) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(area.contains(native->frameGeometry()))
            << native->frameGeometry().width() << "x" << native->frameGeometry().height();
        EXPECT_EQ(w2->Content()->size(), QSize(w2->Width(), w2->Height()));
        EXPECT_GE(w2->Width(), 450);
        EXPECT_GE(w2->Height(), 500);
        // Clamped to the screen, no further.
        if (wide) EXPECT_EQ(native->frameGeometry().width(), area.width());
        else EXPECT_EQ(w2->Width(), 450);
    };
    check("stored", true);
    for (const auto& [file, wide] :
         {std::pair{QByteArray("99999\n40000\n"), true}, std::pair{QByteArray("2147483647\n-2147483648\n"), false}}) {
        WriteFile("tindrelwinsize.txt", file);
        Module1::getWinSize();
        w2->SetHeight(Module1::Win2Height);
        w2->SetWidth(Module1::Win2Width);
        check(file.constData(), wide);
    }
    // What is saved back fits too, so the next launch opens the same way.
    const QSize shown(w2->Width(), w2->Height());
    CloseByUser(native);
    EXPECT_EQ(ReadFile("tindrelwinsize.txt"),
              QByteArray::number(shown.height()) + "\n" + QByteArray::number(shown.width()) + "\n");
}

TEST(Editor, UserResizeFollowsTheLocksNeverShrinksBelowTheMinimumAndResetsTheFindRow) {
    auto w2 = Unlock("first line\nsecond line");
    ASSERT_TRUE(w2);
    QTest::qWait(600);  // past the timer that focuses the find field
    auto* area = static_cast<QPlainTextEdit*>(w2->EditField1()->NativeWidget());
    // A selection and a find text are set up so the resize can be seen to clear them.
    w2->EditField1()->SetSelStart(6);
    w2->EditField1()->SetSelLength(4);
    Type(w2->FindString()->NativeWidget(), "line");

    QWidget* native = w2->NativeWindow();
    // The native window is taller than its content by this amount, so resizing to 650 + bar leaves
    // content exactly 650 high.
    const int bar = native->height() - w2->Content()->height();
    native->resize(700, 650 + bar);
    QTest::qWait(50);
    EXPECT_EQ(w2->Content()->size(), QSize(700, 650));
    EXPECT_EQ(QSize(w2->Width(), w2->Height()), QSize(700, 650));
    // 700 - 2*20 = 660 wide and 650 - 79 - 20 = 551 high.
    EXPECT_EQ(AreaGeometry(w2), QRect(20, 79, 660, 551));
    EXPECT_EQ(w2->FindString()->Text(), "");
    EXPECT_EQ(w2->EditField1()->SelStart(), 0);
    EXPECT_EQ(w2->EditField1()->SelLength(), 0);
    // After the resize the focus is in the text area, not the find field.
    EXPECT_EQ(QApplication::focusWidget(), area);

    // A request below the minimum leaves the content at least 450 by 500.
    native->resize(300, 200);
    QTest::qWait(50);
    EXPECT_GE(w2->Content()->width(), 450);
    EXPECT_GE(w2->Content()->height(), 500);

    CloseByUser(native);
    // "height\nwidth\n" splits into three parts, the last one empty.
    const QStringList lines = QString::fromLatin1(ReadFile("tindrelwinsize.txt")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_GE(lines[0].toInt(), 500);
    EXPECT_GE(lines[1].toInt(), 450);
}

TEST(Editor, FindFieldIsEmptiedAndFocusedOnceHalfASecondAfterOpening) {
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    QWidget* find = w2->FindString()->NativeWidget();
    QWidget* area = w2->EditField1()->NativeWidget();
    // Text put into the find field before the timer fires is cleared when it does.
    w2->FindString()->SetText("early");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == find; }, 3000));
    EXPECT_EQ(w2->FindString()->Text(), "");
    // It never fires again: what is typed and where the focus goes stay.
    Type(find, "later");
    area->setFocus();
    // More than twice the half-second delay passes with the find text and focus unchanged, so the
    // timer does not run again.
    Wait(1300);
    EXPECT_EQ(w2->FindString()->Text(), "later");
    EXPECT_EQ(QApplication::focusWidget(), area);
}

TEST(Editor, IgnoreCaseStartsCheckedAndTabTypesATabInTheText) {
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    EXPECT_TRUE(w2->IgnoreCase()->Value());
    // The checkbox is checked both in the control's value and in the native button.
    EXPECT_TRUE(static_cast<QAbstractButton*>(w2->IgnoreCase()->NativeWidget())->isChecked());
    Wait(600);  // past the timer that focuses the find field
    QWidget* area = w2->EditField1()->NativeWidget();
    area->setFocus();
    // Ctrl+End puts the caret after "notes"; Tab is then inserted as a character instead of moving
    // focus.
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Tab);
    Type(area, "x");
    EXPECT_EQ(w2->EditField1()->Text(), "notes\tx");
    EXPECT_EQ(QApplication::focusWidget(), area);
}

TEST(Editor, FirstPasswordBesideAnOldDataFileOpensEmptyAndTheCloseReplacesIt) {
    const QByteArray old = DataFileFor("an older note");
    WriteFile("tindrel.plist", old);
    const QString question = QStringLiteral(
        "I don't see a password on file.  Do you want to use this password?  A saved text is already on "
        "file; it will be replaced when you close the editor.");
    // Cancel keeps the old note as it is, to be opened again once its
    // password file is back.
    EXPECT_EQ(EnterPassword("Secret123", {"Cancel"}), QStringList{question});
    EXPECT_EQ(FolderEntries(), QStringList{"tindrel.plist"});
    EXPECT_EQ(ReadFile("tindrel.plist"), old);
    {
        // The answers apply only inside this block, which ends before the editor is checked.
        ModalAnswers answers({"OK"});
        QTest::mouseClick(OpenWindow1()->Enter()->NativeWidget(), Qt::LeftButton);
        // Clicking Enter again asks the same question; OK accepts the password.
        EXPECT_EQ(answers.texts(), QStringList{question});
    }
    auto w2 = OpenWindow2();
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->EditField1()->Text(), "");
    // The editor opens empty, yet the old data file stays until the editor is closed.
    EXPECT_EQ(ReadFile("tindrel.plist"), old) << "nothing replaces it before the close";
    QWidget* area = w2->EditField1()->NativeWidget();
    area->setFocus();
    Type(area, "fresh");
    CloseByUser(w2->NativeWindow());
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor("fresh"));
    // The accepted password is on file as well.
    EXPECT_EQ(ReadFile("tindrelcypher.plist"), PasswordFileFor("Secret123"));
}

TEST(Editor, StoredFontSizeIsShownFromTheStart) {
    WriteFile("tindrelfontsize.txt", "14\n");
    auto w2 = Unlock("notes");
    ASSERT_TRUE(w2);
    // The stored size becomes the area font's point size and Module1::FontSize.
    EXPECT_EQ(w2->EditField1()->NativeWidget()->font().pointSizeF(), 14.0);
    EXPECT_EQ(Module1::FontSize, 14);
}

TEST(Editor, PlatformQuitClosesTheEditorSoNothingIsLost) {
    auto w2 = Unlock("keep me");
    ASSERT_TRUE(w2);
    QWidget* area = w2->EditField1()->NativeWidget();
    area->setFocus();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    Type(area, " too");
    // Ctrl+Q goes through the editor's close, which saves the typed text and the default size and
    // quits with 0.
    QTest::keyClick(area, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(IsQuitting());
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor("keep me too"));
    EXPECT_EQ(ReadFile("tindrelwinsize.txt"), "500\n450\n");
}

TEST(Editor, FailedWriteKeepsTheEditorOpenWithItsTextUntilAWorkingCloseSavesIt) {
    auto w2 = Unlock("the old text");
    ASSERT_TRUE(w2);
    const QByteArray old = ReadFile("tindrel.plist");
    // 4096 characters, larger than the 1024-byte limit set below, so writing the data file fails.
    const QString edited(4096, QLatin1Char('x'));
    w2->EditField1()->SetText(edited);
    // The report names the full path of the data file and the system's "File too large" reason.
    const QString report = QStringLiteral(
                               "Your text was not saved.  Could not write the file \"%1\": File too "
                               "large.  The window stays open: fix the cause and close it again, "
                               "or copy your text elsewhere.")
                               .arg(PrefsPath("tindrel.plist"));
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"close box", [&] { CloseByUser(w2->NativeWindow()); }},
        {"Ctrl+Q",
         [&] {
             // Shortcuts reach only the active window; an ASSERT failing here returns from this
             // lambda alone.
             w2->NativeWindow()->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(w2->NativeWindow()));
             QTest::keyClick(w2->EditField1()->NativeWidget(), Qt::Key_Q, Qt::ControlModifier);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ModalAnswers answers({"OK"});
        {
            // The limit lasts only for the close, so the checks and the final close run without
            // it.
            FileSizeLimit limit(1024);
            way.close();
        }
        EXPECT_EQ(answers.texts(), QStringList{report});
        EXPECT_FALSE(IsQuitting());
        // The same editor stays open and visible, with the password window behind it.
        EXPECT_EQ(OpenWindow2(), w2);
        EXPECT_TRUE(w2->NativeWindow()->isVisible());
        EXPECT_TRUE(OpenWindow1()) << "a refused quit closes nothing after the editor";
        EXPECT_EQ(w2->EditField1()->Text(), edited);
        EXPECT_EQ(ReadFile("tindrel.plist"), old);
        // The size file is written only after the text, so a failed text write leaves it absent.
        EXPECT_FALSE(FileExists("tindrelwinsize.txt")) << "the size is written only after the text";
        // Hidden files are counted too, so a leftover temporary file would make the count exceed
        // two.
        EXPECT_EQ(QDir(PrefsPath("")).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left behind";
    }

    // The cause is gone: the next close saves and quits as usual.
    CloseByUser(w2->NativeWindow());
    EXPECT_TRUE(IsQuitting());
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ReadFile("tindrel.plist"), DataFileFor(edited));
}

TEST(Editor, UnwritablePreferencesFolderEndsInTheReportNamingTheFolder) {
    // A preferences folder below a plain file can be neither created nor
    // written: the report names the folder, and nothing appears in its place.
    WriteFile("blocker", "not a folder");
    const QString blocker = PrefsPath("blocker");
    const QString blocked = blocker + "/config";
    // The folder set here lies below a plain file, so it cannot be created; the report names this
    // exact path.
    qputenv("XDG_CONFIG_HOME", blocked.toLocal8Bit());
    // The first OK accepts the password, and the second dismisses the report before the quit.
    const QStringList shown = EnterPassword("Secret123", {"OK", "OK"});
    EXPECT_EQ(shown, (QStringList{"I don't see a password on file.  Do you want to use this password?",
                                  QStringLiteral("Morvellan cannot go on and will quit.\n\n"
                                                 "Could not make the folder \"%1\": Not a directory.")
                                      .arg(blocked)}));
    EXPECT_TRUE(IsQuitting());
    // The failure ends the program with a nonzero exit code.
    EXPECT_NE(ExitCode(), 0);
    EXPECT_FALSE(OpenWindow2()) << "no editor opens on a password that was not stored";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The plain file that blocked the folder is left with its content.
    EXPECT_EQ(file.readAll(), "not a folder");
}
