// Long words: a text whose words would make wrapping at word boundaries take
// seconds wraps anywhere, in the editor as in the message dialog; ordinary
// text keeps wrapping at word boundaries, and an edit that makes or unmakes
// such words changes the wrapping with it.
#include "framework/Dialogs.h"
#include "framework/Menu.h"
#include "tests/Harness.h"
#include "windows/editor/Window2.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextOption>

#include <utility>

#include <gtest/gtest.h>

using namespace harness;

namespace {

constexpr QTextOption::WrapMode kWords = QTextOption::WrapAtWordBoundaryOrAnywhere;
constexpr QTextOption::WrapMode kAnywhere = QTextOption::WrapAnywhere;

QPlainTextEdit* AreaOf(const Window2& editor) {
    return static_cast<QPlainTextEdit*>(editor.EditField1()->NativeWidget());
}

QString Word(int length, char letter = 'k') { return QString(length, QLatin1Char(letter)); }

// Lines of ordinary words, about that many characters in all.
QString OrdinaryLines(int characters) {
    const QString line = QStringLiteral("Bank PIN 4711, the garden key is under the third stone.\n");
    return line.repeated(characters / line.size() + 1);
}

struct WrapCase {
    const char* name;
    QString text;
    QTextOption::WrapMode expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class LongWords : public ::testing::TestWithParam<WrapCase> {};

// The same text opened in the editor and shown in a message dialog's area.
TEST_P(LongWords, EditorAndMessageDialogWrapAlike) {
    const WrapCase& c = GetParam();
    auto w2 = Unlock(c.text);
    ASSERT_TRUE(w2);
    EXPECT_EQ(AreaOf(*w2)->wordWrapMode(), c.expected) << "the editor";

    int dialogMode = -1;
    {
        ModalAnswers answers({QStringLiteral("OK")}, [&](const Seen&) {
            const QWidget* modal = QApplication::activeModalWidget();
            const auto* area =
                modal ? modal->findChild<QPlainTextEdit*>(QString::fromLatin1(kExplanationAreaName)) : nullptr;
            if (area && area->isVisible()) dialogMode = area->wordWrapMode();
        });
        MessageDialog dialog;
        dialog.SetMessage(QStringLiteral("The note:"));
        dialog.SetExplanation(c.text);
        dialog.ShowModal();
        ASSERT_EQ(answers.seen().size(), 1u);
    }
    EXPECT_EQ(dialogMode, int(c.expected)) << "the message dialog's area";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongWords,
    ::testing::Values(
        WrapCase{"OrdinaryLines", OrdinaryLines(200000), kWords},
        // Sum of the squares of its words' lengths, in one paragraph: one
        // word of 40,000 is over the budget, as are three of 20,000 beside
        // each other; the same three on lines of their own are not.
        WrapCase{"OneWordOf40000", Word(40000), kAnywhere},
        WrapCase{"ThreeWordsOf20000InOneParagraph",
                 Word(20000, 'a') + QLatin1Char(' ') + Word(20000, 'b') + QLatin1Char(' ') + Word(20000, 'c'),
                 kAnywhere},
        WrapCase{"ThreeWordsOf20000OnLinesOfTheirOwn",
                 Word(20000, 'a') + QLatin1Char('\n') + Word(20000, 'b') + QLatin1Char('\n') + Word(20000, 'c'),
                 kWords},
        WrapCase{"AWordOf40000AmongOrdinaryLines",
                 OrdinaryLines(5000) + Word(40000) + QLatin1Char('\n') + OrdinaryLines(5000), kAnywhere},
        WrapCase{"AWordOf40000AfterManyOrdinaryLines", OrdinaryLines(100000) + Word(40000), kAnywhere},
        // A carriage return, alone or before a line feed, and the paragraph
        // separator end a paragraph as the line feed does.
        WrapCase{"WordsOf20000OnLinesOfTheirOwnEndedOtherwise",
                 Word(20000, 'a') + QLatin1Char('\r') + Word(20000, 'b') + QLatin1Char('\r') + Word(20000, 'c') +
                     QStringLiteral("\r\n") + Word(20000, 'd') + QChar(QChar::ParagraphSeparator) + Word(20000, 'e') +
                     QChar(QChar::ParagraphSeparator) + Word(20000, 'f'),
                 kWords}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// A note that holds a token, whatever comes before or after it, opens
// through the real start-up and takes a key at once, wrapping anywhere.
class TokenNote : public ::testing::TestWithParam<int> {};

TEST_P(TokenNote, OpensAndTakesAKeyAtOnce) {
    const QString note = TokenNotes(kTestTokenLength).at(GetParam()).text;
    const AnsweringEditor run = UnlockUntilTheEditorAnswers(note);
    ASSERT_TRUE(run.editor);
    EXPECT_TRUE(run.keyArrived);
    EXPECT_LT(run.seconds, kOpenBoundSeconds);
    EXPECT_EQ(AreaOf(*run.editor)->wordWrapMode(), kAnywhere);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TokenNote, ::testing::Range(0, int(TokenNotes(0).size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(TokenNotes(0).at(info.param).name);
                         });

// A new text set in place of one that wraps the other way, both ways round:
// neither the old text nor the new one is laid out at word boundaries
// while it needs wrapping anywhere, so each is shown and takes a key at once.
TEST(LongWordsReplaced, EitherWayRoundAtOnce) {
    auto w2 = Unlock(QStringLiteral("notes"));
    ASSERT_TRUE(w2);
    QPlainTextEdit* area = AreaOf(*w2);
    auto field = w2->EditField1();
    const QString tokenNote = TokenNotes(kTestTokenLength).at(1).text;
    const QString ordinary = OrdinaryLines(200000);
    for (const auto& [text, mode] :
         {std::pair{tokenNote, kAnywhere}, std::pair{ordinary, kWords}, std::pair{tokenNote, kAnywhere}}) {
        SCOPED_TRACE(mode == kAnywhere ? "the token note set" : "the ordinary text set");
        QElapsedTimer timer;
        timer.start();
        field->SetText(text);
        Wait(0);  // shown
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_X);
        Wait(0);
        EXPECT_LT(double(timer.elapsed()) / 1000, kOpenBoundSeconds);
        EXPECT_EQ(field->Text(), text + QLatin1Char('x'));
        EXPECT_EQ(area->wordWrapMode(), mode);
    }
}

// Pasting a long word, typing, deleting it, joining two lines: each edit
// leaves the area wrapping as its whole text would on opening.
TEST(LongWordsEdited, EachEditLeavesTheWrappingOfTheWholeText) {
    auto w2 = Unlock(OrdinaryLines(3000));
    ASSERT_TRUE(w2);
    QPlainTextEdit* area = AreaOf(*w2);
    auto field = w2->EditField1();
    ASSERT_EQ(area->wordWrapMode(), kWords);
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        ChooseMenuItem(w2, QStringLiteral("EditPaste"));
    };
    const auto selectAndDelete = [&](int from, int length) {
        field->SetSelStart(from);
        field->SetSelLength(length);
        QTest::keyClick(area, Qt::Key_Backspace);
    };

    const int end = field->Text().size();
    field->SetSelStart(end);
    paste(Word(40000));
    EXPECT_EQ(area->wordWrapMode(), kAnywhere) << "a long word pasted at the end";
    Type(area, QStringLiteral("abc"));
    EXPECT_EQ(area->wordWrapMode(), kAnywhere) << "typed onto the long word";
    selectAndDelete(end, 40003);
    EXPECT_EQ(field->Text(), OrdinaryLines(3000));
    EXPECT_EQ(area->wordWrapMode(), kWords) << "the long word deleted";

    // Three long lines, each under the budget, then the line end between
    // two of them deleted: one paragraph over it.
    field->SetSelStart(0);
    paste(Word(20000, 'a') + QLatin1Char('\n') + Word(20000, 'b') + QLatin1Char('\n'));
    EXPECT_EQ(area->wordWrapMode(), kWords) << "long lines of their own";
    field->SetSelStart(20001);
    QTest::keyClick(area, Qt::Key_Backspace);
    EXPECT_TRUE(field->Text().startsWith(Word(20000, 'a') + Word(20000, 'b') + QLatin1Char('\n')));
    EXPECT_EQ(area->wordWrapMode(), kAnywhere) << "two long lines joined";
    // A blank typed between the two halves makes them two words again.
    QTest::keyClick(area, Qt::Key_Space);
    EXPECT_EQ(area->wordWrapMode(), kWords) << "the joined word split by a blank";
    // Undone, it is one word again.
    ChooseMenuItem(w2, QStringLiteral("EditUndo"));
    EXPECT_EQ(area->wordWrapMode(), kAnywhere) << "the blank undone";

    // A new text replaces the old one whole.
    field->SetText(OrdinaryLines(1000));
    EXPECT_EQ(area->wordWrapMode(), kWords) << "an ordinary text set";
    field->SetText(Word(300000));
    EXPECT_EQ(area->wordWrapMode(), kAnywhere) << "a text of one long word set";
}

}  // namespace
