/*
 * Lets tests drive the real program as a user would: notes and passwords are placed in and read
 * from the generic config folder, the real start-up is run, and modal boxes are answered.
 * PasswordFileFor and DataFileFor rebuild the expected file bytes on their own, so a test can
 * compare the program's output byte for byte. ModalAnswers polls on a timer for the active modal
 * widget, records what it shows through Shown, and presses the next listed caption. EnterPassword,
 * Unlock and UnlockUntilTheEditorAnswers each start with Launch and must have a ModalAnswers alive
 * before the key or click that may raise a box. FileSizeLimit and HeadlessCompositor set up the
 * process limits and the display that some tests need.
 */
#include "tests/Harness.h"

#include "app/App.h"
#include "app/Startup.h"
#include "framework/Dialogs.h"
#include "framework/Window.h"
#include "windows/editor/Window2.h"
#include "windows/password/Window1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

namespace harness {

QString PrefsPath(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(name);
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    // The parent folder is created first, because QFile does not create missing folders. Opening
    // WriteOnly truncates an existing file, and a file that cannot be opened stops the whole run.
    QDir().mkpath(QFileInfo(PrefsPath(name)).absolutePath());
    QFile file(PrefsPath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write test file");
    file.write(bytes);
}

QByteArray ReadFile(const QString& name) {
    QFile file(PrefsPath(name));
    // A missing file reads as an empty array, the same as an existing empty file.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

bool FileExists(const QString& name) { return QFile::exists(PrefsPath(name)); }

QStringList FolderEntries() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Junk(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    // bounded(256) yields 0 to 255, so every byte value can occur, and one seed always gives the
    // same sequence.
    for (char& b : bytes) b = static_cast<char>(random.bounded(256));
    return bytes;
}

QByteArray PasswordFileFor(const QByteArray& password) {
    // Each round of base64 grows the text by about a third; for example "ab" is "YWI=" after the
    // first round, and three more rounds follow before the line end.
    return password.toBase64().toBase64().toBase64().toBase64() + '\n';
}

QByteArray DataFileFor(const QString& text) {
    QByteArray bytes = (text + QStringLiteral("\n\n")).toUtf8();
    // Each UTF-8 byte is XORed on its own; for example 'a' (0x61) becomes 0xA8. The two added line
    // ends are XORed too, and the final plain line end is not.
    for (char& b : bytes) b = static_cast<char>(static_cast<uint8_t>(b) ^ 0xC9);
    return bytes + '\n';
}

const std::vector<StoredTextCase>& StoredTextCases() {
    const QString eAcute = QString::fromUtf8("\xC3\xA9");
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString key = QString::fromUtf8("\xF0\x9F\x94\x91");
    const QString bom(QChar(0xFEFF));  // a character like any other, also at the start
    // Built once, on the first call; later calls return the same vector.
    static const std::vector<StoredTextCase> cases = {
        {"Empty", ""},
        {"OneCharacter", "a"},
        {"TwoCharacters", "ab"},
        {"OneLineEnd", "\n"},
        {"TwoLineEnds", "\n\n"},
        {"OneFourByteCharacter", emoji},
        {"TwoTwoByteCharacters", eAcute + eAcute},  // 4 bytes, but 2 characters
        {"TwoFourByteCharacters", emoji + emoji},   // 8 bytes, but 2 characters
        {"ThreeCharacters", "abc"},
        {"FourCharacters", "abcd"},
        {"TwoCharactersAndALineEnd", "ab\n"},
        {"ThreeLineEnds", "\n\n\n"},
        {"ThreeCharactersOfTwoToFourBytes", eAcute + euro + emoji},
        {"ThreeMultiByteCharacters", euro + euro + euro},
        {"TrailingLineEnds", "lines\n\n"},
        {"OwnLineEnds", "my notes\n\n\n"},  // its own line ends are kept
        {"SeveralLines", "line one\nline two\n\nTHIS IS THE LAST LINE.\n\n\n"},
        {"NonAscii", eAcute + "t" + eAcute + " " + key + "\n"},
        {"NonAsciiOnTwoLines", "Caf" + eAcute + " " + emoji + "\n" + euro},
        {"Tab", "tab\there"},
        {"ByteOrderMarkAndTwoCharacters", bom + "ab"},
        {"ByteOrderMarkAndALine", bom + "first line\nsecond"},
    };
    return cases;
}

std::vector<StoredTextCase> TokenNotes(int length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const auto token = [length](quint32 seed) {
        QRandomGenerator random(seed);
        QString word(length, Qt::Uninitialized);
        // The size minus one leaves out the terminating NUL, so only the 62 letters and digits are
        // drawn. A length of 0 gives empty tokens, leaving only the shape of each note.
        for (QChar& c : word) c = QLatin1Char(kAlphabet[random.bounded(int(sizeof kAlphabet - 1))]);
        return word;
    };
    // The fixed seeds 1 and 2 make both tokens the same on every run and different from each
    // other.
    const QString first = token(1), second = token(2);
    const QString words = QStringLiteral("Bank PIN 4711, the garden key is under the third stone.\n").repeated(40);
    return {
        {"TokenAlone", first},
        {"TokenAfterAShortLine", "token for the build server:\n" + first},
        {"TokenBetweenShortLines", "keys:\n" + first + "\nvalid until May"},
        {"TokenLast", words + first},
        {"TwoTokens", "build server:\n" + first + "\n\nmirror:\n" + second},
    };
}

std::shared_ptr<::Window1> OpenWindow1() { return OpenWindowOf<::Window1>(); }

std::shared_ptr<::Window2> OpenWindow2() { return OpenWindowOf<::Window2>(); }

void Launch() {
    Startup::EarlyStartup();
    App::Instance()->Launch();
    // Whether the password window became active within the wait is not checked; a missing window
    // is simply skipped.
    if (auto w = OpenWindow1()) (void)QTest::qWaitForWindowActive(w->NativeWindow());
}

void Wait(int ms) { QTest::qWait(ms); }

ModalAnswers::ModalAnswers(std::vector<QString> presses, std::function<void(const Seen&)> onShown)
    : presses_(std::move(presses)), onShown_(std::move(onShown)), timer_(std::make_unique<QTimer>()) {
    // The timer belongs to this object, so polling stops when it is destroyed. Each 5 ms tick runs
    // Poll, including inside the nested event loop of a modal exec.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Poll(); });
    timer_->start(5);
}

ModalAnswers::~ModalAnswers() = default;

QStringList ModalAnswers::texts() const {
    QStringList list;
    // Only boxes matched to a listed press are recorded, so an unexpected box is not among these
    // texts.
    for (const Seen& s : seen_) list << s.text;
    return list;
}

namespace {

// The message dialog shown, or null.
QDialog* MessageDialogShown(QWidget* modal) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    // qobject_cast gives null for a null widget, so a call with no modal widget returns null.
    return dialog && dialog->objectName() == QLatin1String(kMessageDialogName) ? dialog : nullptr;
}

// The text a part of a message dialog shows: its label's or its area's,
// whichever is on the screen.
QString PartShown(const QDialog& dialog, const char* labelName, const char* areaName) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(labelName));
    auto* area = dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(areaName));
    // A visible label wins over a visible area; when neither is visible, the part reads as empty.
    if (label && label->isVisible()) return label->text();
    if (area && area->isVisible()) return area->toPlainText();
    return QString();
}

// The message-box icon whose picture the dialog's icon shows.
int IconShown(const QDialog& dialog) {
    auto* icon = dialog.findChild<QLabel*>(QString::fromLatin1(kMessageIconName));
    // No icon label, or a hidden one, counts as no icon.
    if (!icon || !icon->isVisible()) return QMessageBox::NoIcon;
    const QImage shown = icon->pixmap().toImage();
    const std::pair<QMessageBox::Icon, QStyle::StandardPixmap> icons[] = {
        {QMessageBox::Information, QStyle::SP_MessageBoxInformation},
        {QMessageBox::Warning, QStyle::SP_MessageBoxWarning},
        {QMessageBox::Critical, QStyle::SP_MessageBoxCritical},
        {QMessageBox::Question, QStyle::SP_MessageBoxQuestion}};
    for (const auto& [kind, pixmap] : icons) {
        const QIcon standard = dialog.style()->standardIcon(pixmap, nullptr, &dialog);
        // The style's standard icon is rendered at the shown pixmap's size and the dialog's pixel
        // ratio, then compared pixel for pixel with what is shown.
        if (standard.pixmap(icon->pixmap().deviceIndependentSize().toSize(), dialog.devicePixelRatio()).toImage() ==
            shown)
            return kind;
    }
    // A visible picture that matches none of the four standard icons is reported as -1.
    return -1;
}

// The buttons a user sees, left to right.
QList<QAbstractButton*> ButtonsShown(const QWidget& modal) {
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : modal.findChildren<QAbstractButton*>())
        if (b->isVisible()) buttons << b;
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        // The order comes from on-screen x positions, not from the order of children, so captions
        // read left to right as a user sees them.
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    return buttons;
}

Seen SeenIn(QMessageBox& box) {
    Seen seen;
    seen.text = box.text();
    seen.title = box.windowTitle();
    seen.explanation = box.informativeText();
    seen.icon = box.icon();
    // Captions have every '&' removed, so "&OK" compares equal to "OK".
    for (QAbstractButton* b : box.buttons()) seen.buttons << b->text().remove(QLatin1Char('&'));
    if (box.defaultButton()) seen.defaultButton = box.defaultButton()->text().remove(QLatin1Char('&'));
    return seen;
}

Seen SeenIn(QDialog& dialog) {
    Seen seen;
    seen.text = PartShown(dialog, kMessageLabelName, kMessageAreaName);
    seen.title = dialog.windowTitle();
    seen.explanation = PartShown(dialog, kExplanationLabelName, kExplanationAreaName);
    seen.icon = IconShown(dialog);
    for (QAbstractButton* b : ButtonsShown(dialog)) {
        seen.buttons << b->text().remove(QLatin1Char('&'));
        // When more than one push button is marked default, the rightmost one is reported.
        if (auto* push = qobject_cast<QPushButton*>(b); push && push->isDefault())
            seen.defaultButton = push->text().remove(QLatin1Char('&'));
    }
    return seen;
}

}  // namespace

Seen Shown(QWidget& modal) {
    Seen seen;
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) seen = SeenIn(*box);
    else if (QDialog* dialog = MessageDialogShown(&modal)) seen = SeenIn(*dialog);
    // Any non-empty label whose format is not PlainText, or that opens external links, marks the
    // box as not plain, whatever kind of box it is.
    for (QLabel* label : modal.findChildren<QLabel*>())
        if (!label->text().isEmpty() && (label->textFormat() != Qt::PlainText || label->openExternalLinks()))
            seen.plainText = false;
    return seen;
}

namespace {

// Closes a box nobody was to answer, so that a fault shows as a failure
// rather than as a test that never ends.
void Dismiss(QWidget* modal) {
    // Marked first so that a later Poll skips this box while it is still closing.
    modal->setProperty("answered", true);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A message box is accepted through its OK button when it has one, otherwise it is
        // rejected. A message dialog gets its rightmost button clicked, or is rejected when it
        // shows none.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->reject();
        return;
    }
    const QList<QAbstractButton*> buttons = ButtonsShown(*modal);
    if (!buttons.isEmpty()) buttons.back()->click();
    else static_cast<QDialog*>(modal)->done(QDialog::Rejected);
}
}  // namespace

void ModalAnswers::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    QDialog* dialog = MessageDialogShown(modal);
    // The box is skipped when the active modal is neither kind, is not yet visible, or has already
    // been answered. That last case keeps a box that is still active while closing from being
    // pressed twice.
    if ((!box && !dialog) || !modal->isVisible() || modal->property("answered").toBool()) return;
    Seen seen = Shown(*modal);
    // The number of boxes seen so far indexes the next press, so with presses {"OK"} a second box
    // fails the test.
    if (seen_.size() >= presses_.size()) {
        ADD_FAILURE() << "unexpected box: " << seen.text.toStdString();
        Dismiss(modal);
        return;
    }
    // onShown runs before the press, while the box and whatever else is on the screen are still as
    // they appeared.
    if (onShown_) onShown_(seen);
    const QString press = presses_.at(seen_.size());
    seen_.push_back(seen);
    // Captions are compared without '&'. A message box is searched in its own button order and a
    // dialog in on-screen order, and the first match is pressed.
    for (QAbstractButton* b : box ? box->buttons() : ButtonsShown(*modal)) {
        if (b->text().remove(QLatin1Char('&')) == press) {
            modal->setProperty("answered", true);
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << press.toStdString() << " in the box";
    Dismiss(modal);
}

void Type(QWidget* widget, const QString& text) {
    // QTest only maps ASCII to keys; other characters arrive as a key event
    // carrying their text, as from a keyboard layout that has them.
    for (const QChar c : text) {
        // The uppercased character serves as the key code; the character itself, not that code, is
        // what arrives as text.
        if (c.unicode() < 0x80) QTest::keyClick(widget, c.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

QStringList EnterPassword(const QString& password, std::vector<QString> presses) {
    Launch();
    auto w1 = OpenWindow1();
    Type(w1->ThisPassword()->NativeWidget(), password);
    // Created before the click, so a box the click opens is answered from inside its own event
    // loop; the texts are read once the click returns.
    ModalAnswers answers(std::move(presses));
    QTest::mouseClick(w1->Enter()->NativeWidget(), Qt::LeftButton);
    return answers.texts();
}

std::shared_ptr<::Window2> OpenEditorOnFirstUse() {
    // The single press of "OK" answers the one box expected on first use; any further box fails
    // the test.
    EnterPassword("Secret123", {"OK"});
    return OpenWindow2();
}

void StoreNote(const QString& text, const QByteArray& password) {
    WriteFile("tindrelcypher.plist", PasswordFileFor(password));
    WriteFile("tindrel.plist", DataFileFor(text));
}

std::shared_ptr<::Window2> Unlock(const QString& text, const QString& typed) {
    StoreNote(text);
    // With no presses given, any box shown fails the test and is dismissed.
    EXPECT_EQ(EnterPassword(typed), QStringList{});
    auto w2 = OpenWindow2();
    if (w2) (void)QTest::qWaitForWindowExposed(w2->NativeWindow());
    return w2;
}

AnsweringEditor UnlockUntilTheEditorAnswers(const QString& text) {
    AnsweringEditor run;
    StoreNote(text);
    Launch();
    auto w1 = OpenWindow1();
    if (!w1) {
        ADD_FAILURE() << "no password window";
        return run;
    }
    QWidget* field = w1->ThisPassword()->NativeWidget();
    Type(field, QStringLiteral("Secret123"));
    // Expects no box: any box that appears fails the test and is dismissed rather than blocking.
    ModalAnswers none({});
    QElapsedTimer timer;
    timer.start();
    // Timing starts just before Return, so the measured seconds cover unlocking, showing the
    // editor and handling the key.
    QTest::keyClick(field, Qt::Key_Return);
    run.editor = OpenWindow2();
    if (run.editor && QTest::qWaitForWindowExposed(run.editor->NativeWindow())) {
        QWidget* area = run.editor->EditField1()->NativeWidget();
        // Ctrl+End moves the cursor to the end of the note, so a typed x must appear as the note's
        // text plus "x".
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_X);
        // Pending events run once, so the key reaches the text before the text is read.
        QCoreApplication::processEvents();
        // keyArrived stays false when the editor never opens or is never exposed; the seconds are
        // recorded either way.
        run.keyArrived = run.editor->EditField1()->Text() == text + QLatin1Char('x');
    }
    run.seconds = double(timer.elapsed()) / 1000;
    EXPECT_EQ(none.texts(), QStringList{});
    return run;
}

// The native window is cast without a check, so it must be a QMainWindow.
QMenuBar* QtBarOf(const ::Window& window) { return static_cast<QMainWindow*>(window.NativeWindow())->menuBar(); }

QAction* ActionNamed(QMenuBar* bar, const QString& name) {
    // Only the actions directly inside each top-level menu are searched, not deeper submenus or
    // items placed on the bar itself. The first item with the name is returned.
    for (QAction* menuAction : bar->actions())
        if (QMenu* menu = menuAction->menu())
            for (QAction* action : menu->actions())
                if (action->objectName() == name) return action;
    return nullptr;
}

void CloseByUser(QWidget* nativeWindow) { nativeWindow->close(); }

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // With SIGXFSZ ignored, a write past the limit fails with an error rather than ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit changes; the hard limit is kept from the old setting, so the soft limit
    // can be restored later.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Restores the soft limit that was in force when this object was made.
FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

struct HeadlessCompositor::Parts {
    QTemporaryDir runtime;
    QProcess weston;
};

HeadlessCompositor::HeadlessCompositor() : parts_(std::make_unique<Parts>()) {}

HeadlessCompositor::~HeadlessCompositor() {
    QProcess& weston = parts_->weston;
    // Nothing to stop when weston never started or has already exited.
    if (weston.state() == QProcess::NotRunning) return;
    weston.terminate();
    // Weston is asked to terminate first and killed only if it has not exited within five seconds.
    if (!weston.waitForFinished(5000)) {
        weston.kill();
        weston.waitForFinished(5000);
    }
}

QString HeadlessCompositor::RuntimeFolder() const { return parts_->runtime.path(); }

bool HeadlessCompositor::Start() {
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    // Start fails when weston is not on the PATH or the temporary folder could not be made.
    if (weston.isEmpty() || !parts_->runtime.isValid()) return false;
    // The runtime folder of a session: its owner's only.
    QFile::setPermissions(RuntimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", RuntimeFolder());
    // DISPLAY and WAYLAND_DISPLAY are removed so that weston inherits no display from the caller's
    // session.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    parts_->weston.setProcessEnvironment(env);
    parts_->weston.setProcessChannelMode(QProcess::MergedChannels);
    parts_->weston.start(weston, {"--backend=headless-backend.so", "--socket=" + Socket(), "--idle-time=0"});
    const QString socket = QDir(RuntimeFolder()).filePath(Socket());
    // Start succeeds only if weston starts within ten seconds, its socket appears within ten more,
    // and it is still running. A weston that exits early ends the wait at once and fails the final
    // check.
    return parts_->weston.waitForStarted(10000) &&
           QTest::qWaitFor([&] { return QFileInfo(socket).exists() || parts_->weston.state() == QProcess::NotRunning; },
                           10000) &&
           parts_->weston.state() == QProcess::Running;
}

}  // namespace harness
