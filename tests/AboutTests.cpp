// The about window: its controls as laid out, its three links, Return and
// Escape, one window at most; and the icon every window carries.
#include "app/App.h"
#include "framework/Runtime.h"
#include "tests/ControlRows.h"
#include "tests/Harness.h"
#include "windows/about/AboutBox.h"
#include "windows/editor/Window2.h"
#include "windows/password/Window1.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace harness;

namespace {

const QString kMail = QStringLiteral("mailto:author@morvellan.invalid");
const QString kHome = QStringLiteral("http://www.morvellan.invalid");
const QString kStore = QStringLiteral("http://store.morvellan.invalid/?MRV110&lang=en");

// Takes every link the program hands to the system, in order, instead of
// starting a browser or a mail client.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each scheme is routed to a slot named by string, which is why Catch is declared as a slot.
    UrlCatcher() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "Catch");
    }
    // Removing the handlers puts link handling back as it was, so nothing reaches a destroyed
    // catcher.
    ~UrlCatcher() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList urls;

public slots:
    // Fully encoded text, so the comparison with the expected strings is exact.
    void Catch(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto"};
};

// Chooses "About Morvellan" in the window's menu bar, as a user would.
void ChooseAbout(const Window& window) {
    // Found by object name and then checked by its label, so both the menu item's identity and its
    // wording are tested.
    QAction* action = ActionNamed(QtBarOf(window), QStringLiteral("TindrelHelpAboutMorvellan"));
    ASSERT_TRUE(action);
    ASSERT_EQ(action->text(), "About Morvellan");
    action->trigger();
}

int OpenAboutBoxes() {
    int count = 0;
    // Each match adds one, since the comparison's bool counts as 0 or 1.
    for (const auto& window : OpenWindows()) count += window->FullName() == AboutBox::kFullName;
    return count;
}

}  // namespace

TEST(AboutBox, OpensWithItsControlsAsLaidOut) {
    Launch();
    ChooseAbout(*OpenWindow1());
    auto about = OpenWindowOf<AboutBox>();
    ASSERT_TRUE(about);
    QWidget* native = about->NativeWindow();
    EXPECT_TRUE(native->isVisible());
    EXPECT_EQ(native->windowTitle(), "About...");
    EXPECT_EQ(about->Content()->size(), QSize(264, 295));
    EXPECT_EQ(native->minimumSize(), native->maximumSize()) << "not resizable";
    EXPECT_FALSE(native->findChild<QMenuBar*>()) << "no menu bar of its own";
    EXPECT_FALSE(native->isModal());

    // The system font's family and pixel size are what the rows without a font of their own
    // expect.
    const QFont system = QApplication::font();
    const QString sys = system.family();
    const int size = QFontInfo(system).pixelSize();
    // Alignment flags as plain ints for the rows' alignment entries.
    const int left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
    // The table keeps its rows as laid out by hand.
    // clang-format off
    const std::vector<ControlRow> expected = {
        {"PushButton1", "PushButton", {72, 180, 120, 21}, "Email Author", sys, size, true},
        {"PushButton2", "PushButton", {72, 217, 120, 21}, "Visit Web Site", sys, size, true},
        {"StaticText2", "Label", {80, 86, 104, 87}, "Developed by\rHalvord\r\rSr. Beta Tester\rBrenlow", sys,
         size, false, centre, true},
        {"StaticText1", "Label", {20, 20, 224, 45}, "Morvellan", "Arial", 30, true, centre},
        {"StaticText3", "Label", {77, 60, 56, 20}, "Version:", "Arial", 12, true, left},
        {"StaticText4", "Label", {133, 60, 54, 20}, Application::LongVersion(), "Arial", 12, true, right},
        {"Oskavel", "PushButton", {72, 254, 120, 21}, "Support Oskavel", sys, size, true, -1, false, true},
    };
    // clang-format on
    EXPECT_EQ(ControlRowsOf(*about), expected);

    // The version is the running build's, never the stand-in of the list.
    EXPECT_NE(about->StaticText4()->Text(), "1.1.0 Intel");
    // The credits show as five lines.
    EXPECT_EQ(static_cast<QLabel*>(about->StaticText2()->NativeWidget())->text(),
              "Developed by\nHalvord\n\nSr. Beta Tester\nBrenlow");
}

TEST(AboutBox, EachLinkHandsItsWholeUrlOnEveryPressAndLeavesTheWindowAsItWas) {
    struct Case {
        const char* site;  // MORVELLAN_SITE, or null
        std::shared_ptr<PushButton> (AboutBox::*button)() const;
        QString url;
    };
    // With the site variable unset, each button gives its fixed link. Once the variable is set,
    // only the web site button follows it, and the third button's link stays the same.
    const Case cases[] = {
        {nullptr, &AboutBox::PushButton1, kMail},
        {nullptr, &AboutBox::PushButton2, kHome},
        {nullptr, &AboutBox::Oskavel, kStore},
        {"127.0.0.1:8080", &AboutBox::PushButton2, "http://127.0.0.1:8080"},
        {"127.0.0.1:8080", &AboutBox::Oskavel, kStore},
    };
    Launch();
    ChooseAbout(*OpenWindow1());
    auto about = OpenWindowOf<AboutBox>();
    ASSERT_TRUE(about);
    const auto before = ControlRowsOf(*about);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The variable is set anew for each case while the same window stays open, so the link
        // must be built at each press.
        if (c.site) setenv("MORVELLAN_SITE", c.site, 1);
        else unsetenv("MORVELLAN_SITE");
        // A catcher per case: its list holds only this case's presses, and its destructor releases
        // the schemes before the next case.
        UrlCatcher catcher;
        QWidget* button = ((*about).*c.button)()->NativeWidget();
        QTest::mouseClick(button, Qt::LeftButton);
        // Two presses must give the link twice. The window must stay the open one, visible, with
        // every control as before.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(catcher.urls, (QStringList{c.url, c.url}));
        EXPECT_EQ(OpenWindowOf<AboutBox>(), about);
        EXPECT_TRUE(about->NativeWindow()->isVisible());
        EXPECT_EQ(ControlRowsOf(*about), before);
    }
    // Cleared so later tests see the variable unset.
    unsetenv("MORVELLAN_SITE");
    // No press of a link may start the program's quit.
    EXPECT_FALSE(IsQuitting());
}

TEST(AboutBox, ReturnPressesSupportOskavelAndEscapeNothing) {
    Launch();
    ChooseAbout(*OpenWindow1());
    auto about = OpenWindowOf<AboutBox>();
    ASSERT_TRUE(about);
    UrlCatcher catcher;
    // Wherever the focus stands, Return presses the default button once.
    QWidget* targets[] = {about->PushButton1()->NativeWidget(), about->PushButton2()->NativeWidget(),
                          about->Oskavel()->NativeWidget(), about->Content()};
    // The content widget is among the targets, so Return works even when no button has the focus.
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->objectName().toStdString() + " " + target->metaObject()->className());
        catcher.urls.clear();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(catcher.urls, QStringList{kStore});
        // Escape neither presses a button nor closes the window.
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(catcher.urls, QStringList{kStore}) << "Escape presses nothing";
        EXPECT_EQ(OpenWindowOf<AboutBox>(), about);
        EXPECT_TRUE(about->NativeWindow()->isVisible());
    }
}

// The about box is one window: a second choice of the menu reuses it, and a close discards it
// whole.
TEST(AboutBox, OneWindowAtMostAndNothingOfItSurvivesItsClose) {
    Launch();
    auto w1 = OpenWindow1();
    ChooseAbout(*w1);
    auto about = OpenWindowOf<AboutBox>();
    ASSERT_TRUE(about);
    auto version = about->StaticText4();
    // A marker text: if the controls were built again or the version read again, it would be gone.
    version->SetText("seen once");

    // Brings the password window to the front, so choosing the menu again must raise the existing
    // about box over it.
    w1->Show();
    ASSERT_EQ(OpenWindows().front(), w1);
    ChooseAbout(*w1);
    EXPECT_EQ(OpenWindowOf<AboutBox>(), about);
    EXPECT_EQ(OpenAboutBoxes(), 1);
    EXPECT_EQ(OpenWindows().front(), about) << "brought to the front";
    EXPECT_EQ(about->StaticText4(), version) << "the controls are not made again";
    EXPECT_EQ(version->Text(), "seen once") << "the version is not read again";

    const QStringList filesBefore = QDir(PrefsPath(QString())).entryList(QDir::Files);
    CloseByUser(about->NativeWindow());
    EXPECT_FALSE(OpenWindowOf<AboutBox>());
    EXPECT_FALSE(about->NativeWindow()->isVisible());
    EXPECT_EQ(QDir(PrefsPath(QString())).entryList(QDir::Files), filesBefore) << "closing writes nothing";
    EXPECT_FALSE(IsQuitting());
    EXPECT_TRUE(w1->NativeWindow()->isVisible());

    // An about box opened after the close is a new window object, with the version read afresh.
    ChooseAbout(*w1);
    auto again = OpenWindowOf<AboutBox>();
    ASSERT_TRUE(again);
    EXPECT_NE(again, about);
    EXPECT_EQ(again->StaticText4()->Text(), Application::LongVersion());
    EXPECT_EQ(OpenAboutBoxes(), 1);
}

TEST(WindowIcon, EveryWindowCarriesTheProgramsIcon) {
    // The built-in icon rendered at 48 by 48 is the reference that each window's icon is compared
    // with, pixel by pixel.
    const QImage drawn = QIcon(QStringLiteral(":/icons/morvellan.svg")).pixmap(48, 48).toImage();
    ASSERT_FALSE(drawn.isNull()) << "the icon is built in and its SVG renders";
    // The editor is opened through a first use so that the password window, the editor and the
    // about box all exist.
    auto w2 = OpenEditorOnFirstUse();
    ASSERT_TRUE(w2);
    ChooseAbout(*w2);
    const std::shared_ptr<Window> windows[] = {OpenWindow1(), w2, OpenWindowOf<AboutBox>()};
    for (const auto& window : windows) {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->FullName().toStdString());
        EXPECT_EQ(window->NativeWindow()->windowIcon().pixmap(48, 48).toImage(), drawn);
    }
}

#include "AboutTests.moc"
