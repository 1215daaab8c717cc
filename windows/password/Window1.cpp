/*
 * Runs the password prompt: a masked field, an Enter button and two labels in a 350 by 85 window
 * with MenuBar1 attached. Four event bindings connect the field and button to handlers when the
 * controls are created. When the window opens, the field switches to password entry and is
 * emptied, and Enter starts disabled. Each text change enables Enter and makes it the default
 * button once more than 7 characters are typed. Clicking Enter puts the text into Module1::MyKey
 * and calls Module1::getPlistCypher. The menu handlers offer Reset All, behind a guard and a
 * confirmation, and Print Help; closing the window quits the program.
 */
#include "windows/password/Window1.h"

#include "app/MenuBars.h"
#include "framework/Dialogs.h"
#include "framework/Runtime.h"
#include "store/Module1.h"
#include "text/TextFunctions.h"
#include "windows/WindowClass.h"
#include "windows/help/HelpPrinting.h"

using namespace windows;

namespace {

// The table keeps its rows as laid out by hand.
// clang-format off
const PropertyList kWindowProperties = {
    {"Placement", 0},        {"Width", 350},          {"Height", 85},
    {"MinWidth", 64},        {"MinHeight", 64},       {"MaxWidth", 32000},
    {"MaxHeight", 32000},    {"Frame", 0},            {"Composite", false},
    {"HasBackColor", false}, {"BackColor", Color{255, 255, 255}}, {"Title", "Morvellan"},
    {"Visible", true},       {"FullScreen", false},   {"MenuBarVisible", true},
    {"CloseButton", true},   {"Resizeable", false},   {"LiveResize", false},
    {"MaximizeButton", false}, {"MinimizeButton", false}, {"MacProcID", 0},
};
// clang-format on

const std::vector<ControlSpec>& ControlTable() {
    // The table keeps its rows as laid out by hand.
    // clang-format off
    static const std::vector<ControlSpec> controls = {
        {"StaticText1", Make<Label>,
         {{"Index", kNoIndex}, {"Left", 20}, {"Top", 45}, {"Width", 72}, {"Height", 20},
          {"TabIndex", 0}, {"Text", "Password:"}, {"TextFont", "System"}, {"Bold", true},
          {"TextAlign", 0}, {"Multiline", false}}},
        {"ThisPassword", Make<TextField>,
         {{"Index", kNoIndex}, {"Left", 94}, {"Top", 45}, {"Width", 144}, {"Height", 22},
          {"TabIndex", 1}, {"Text", ""}, {"TextFont", "System"}, {"Bold", false},
          {"Mask", "AAAAAAAAaaaa"}, {"Password", false}, {"ReadOnly", false}, {"LimitText", 0},
          {"AcceptTabs", false}, {"Alignment", 0}, {"AutomaticallyCheckSpelling", false},
          {"Border", true}}},
        {"Enter", Make<PushButton>,
         {{"Index", kNoIndex}, {"Left", 250}, {"Top", 45}, {"Width", 80}, {"Height", 20},
          {"TabIndex", 2}, {"Caption", "Enter"}, {"TextFont", "System"}, {"Bold", true},
          {"Enabled", false}, {"Default", false}, {"Cancel", false}}},
        {"StaticText2", Make<Label>,
         {{"Index", kNoIndex}, {"Left", 93}, {"Top", 20}, {"Width", 145}, {"Height", 20},
          {"TabIndex", 3}, {"Text", "8 - 12 characters"}, {"TextFont", "System"}, {"Bold", true},
          {"TextAlign", 1}, {"Multiline", false}}},
    };
    // clang-format on
    return controls;
}

// Each row ties a control name and event to a member handler, so the names must match ControlTable
// rows. Both Open events reset the prompt: one masks the field and disables Enter, the other
// clears the text.
const std::vector<EventBinding<Window1>>& BindingTable() {
    static const std::vector<EventBinding<Window1>> bindings = {
        {"ThisPassword", kEventTextChange, Handler(&Window1::ThisPassword_TextChange)},
        {"ThisPassword", kEventOpen, Handler(&Window1::ThisPassword_Open)},
        {"Enter", kEventAction, Handler(&Window1::Enter_Action)},
        {"Enter", kEventOpen, Handler(&Window1::Enter_Open)},
    };
    return bindings;
}

}  // namespace

std::shared_ptr<Window1> Window1::Instance() { return ImplicitInstance<Window1>(); }

// The controls sit on two rows: the hint label at Top 20 and the field row at Top 45. The Enter
// button at Left 250, Width 80 ends at 330, 20 px inside the 350 px width.
void Window1::Layout() {
    SetMenuBar(MenuBar1::Instance());
    SetProperties(*this, kWindowProperties);
}

void Window1::CreateControls() { CreateControls0(); }

// Unlike the help window, this passes BindingTable, so the four handlers are connected as the
// controls are created.
void Window1::CreateControls0() { CreateControlsFrom(*this, ControlTable(), BindingTable()); }

std::shared_ptr<Label> Window1::StaticText1() const { return ControlAs<Label>(*this, "StaticText1"); }
std::shared_ptr<TextField> Window1::ThisPassword() const { return ControlAs<TextField>(*this, "ThisPassword"); }
std::shared_ptr<PushButton> Window1::Enter() const { return ControlAs<PushButton>(*this, "Enter"); }
std::shared_ptr<Label> Window1::StaticText2() const { return ControlAs<Label>(*this, "StaticText2"); }

// Enabled and default state always follow the current length. For example, 7 characters gives
// false and 8 gives true, and deleting back to 7 disables Enter again.
void Window1::ThisPassword_TextChange(TextField&) {
    const bool ready = Text::Len(ThisPassword()->Text()) > 7;
    Enter()->SetEnabled(ready);
    Enter()->SetDefault(ready);
}

// The control table creates the field with Password false. This switches it to masked entry at
// open and repeats the disabled, non-default state for Enter.
void Window1::ThisPassword_Open(TextField&) {
    ThisPassword()->SetPassword(true);
    Enter()->SetEnabled(false);
    Enter()->SetDefault(false);
}

// There is no length check here. The button is enabled only while ThisPassword_TextChange counts
// more than 7 characters, and the field is not cleared after the value is stored.
void Window1::Enter_Action(PushButton&) {
    Module1::MyKey = ThisPassword()->Text();
    Module1::getPlistCypher();
}

// The field is emptied when the button opens, so the prompt starts blank with Enter disabled.
void Window1::Enter_Open(PushButton&) { ThisPassword()->SetText(QString()); }

// These names are looked up in the bar from MenuBar1::Instance, attached in Layout, so they must
// match that bar's item names.
std::shared_ptr<MenuItem> Window1::HelpMenu() const { return MenuItemAs<MenuItem>(*this, "HelpMenu"); }
std::shared_ptr<AppleMenuItem> Window1::TindrelHelpAboutMorvellan() const {
    return MenuItemAs<AppleMenuItem>(*this, "TindrelHelpAboutMorvellan");
}
std::shared_ptr<MenuItem> Window1::TindrelHelpShowMorvellanHelp() const {
    return MenuItemAs<MenuItem>(*this, "TindrelHelpShowMorvellanHelp");
}
std::shared_ptr<MenuItem> Window1::CheckforUpdateMenu() const {
    return MenuItemAs<MenuItem>(*this, "CheckforUpdateMenu");
}
std::shared_ptr<MenuItem> Window1::CheckforUpdateCheckNow() const {
    return MenuItemAs<MenuItem>(*this, "CheckforUpdateCheckNow");
}
std::shared_ptr<MenuItem> Window1::ResetAllMenu() const { return MenuItemAs<MenuItem>(*this, "ResetAllMenu"); }
std::shared_ptr<MenuItem> Window1::ResetAllYesdoitnow() const {
    return MenuItemAs<MenuItem>(*this, "ResetAllYesdoitnow");
}
std::shared_ptr<MenuItem> Window1::EditMenu() const { return MenuItemAs<MenuItem>(*this, "EditMenu"); }
std::shared_ptr<MenuItem> Window1::EditSelectAll() const { return MenuItemAs<MenuItem>(*this, "EditSelectAll"); }
std::shared_ptr<MenuItem> Window1::UntitledMenu0() const { return MenuItemAs<MenuItem>(*this, "UntitledMenu0"); }
std::shared_ptr<MenuItem> Window1::EditClear() const { return MenuItemAs<MenuItem>(*this, "EditClear"); }
std::shared_ptr<MenuItem> Window1::EditPaste() const { return MenuItemAs<MenuItem>(*this, "EditPaste"); }
std::shared_ptr<MenuItem> Window1::EditCopy() const { return MenuItemAs<MenuItem>(*this, "EditCopy"); }
std::shared_ptr<MenuItem> Window1::EditCut() const { return MenuItemAs<MenuItem>(*this, "EditCut"); }
std::shared_ptr<MenuItem> Window1::FileMenu() const { return MenuItemAs<MenuItem>(*this, "FileMenu"); }
std::shared_ptr<QuitMenuItem> Window1::FileQuit() const { return MenuItemAs<QuitMenuItem>(*this, "FileQuit"); }
std::shared_ptr<MenuItem> Window1::FilePrintHelp() const { return MenuItemAs<MenuItem>(*this, "FilePrintHelp"); }

// Only Reset All's confirm item and Print Help are bound. The other menu items get no handler from
// this method.
void Window1::AddMenuHandlers(Window& window) {
    BindMenuHandler(window, "ResetAllYesdoitnow", &Window1::ResetAllYesdoitnow_Action);
    BindMenuHandler(window, "FilePrintHelp", &Window1::FilePrintHelp_Action);
}

// Closing the password prompt ends the whole program with exit code 0.
void Window1::Event_Close() {
    // FontSize is only read when the editor opens; writing it before the
    // editor has really opened (also when its opening failed half-way)
    // would replace the user's saved size with 0.
    if (Module1::Window2OpenFlag && Module1::NoteShown) Module1::saveFontSize();
    Quit(0);
}

// There are three outcomes. If the editor window is open, only a message is shown. Otherwise a
// confirmation box appears, and ResetAll runs only on kMsgBoxOK. The method returns false in every
// case.
bool Window1::ResetAllYesdoitnow_Action() {
    if (Module1::Window2OpenFlag) {
        MsgBox(QStringLiteral("You can only reset password and data files when the My Secret Info window is closed!"));
    } else if (MsgBox(QStringLiteral("This will delete the password and data files with no way to get "
                                     "files back!  Are you sure you want to do this?"),
                      305, QString()) == kMsgBoxOK) {
        Module1::ResetAll();
    }
    return false;
}

// PrintHelp closes the help window after printing; this password window stays open.
bool Window1::FilePrintHelp_Action() { return HelpPrinting::PrintHelp(); }
