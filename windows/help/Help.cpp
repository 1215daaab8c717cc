/*
 * Builds the read-only help window and the File/Edit menu bar it uses. Layout attaches the shared
 * MenuBar3 and applies the window property table. CreateControls builds a single styled, scrolling
 * text area holding kHelpText, with no event bindings. The accessors find controls and menu items
 * by name, so every string they use must match a name in ControlTable or kBar3. Print Help is the
 * only menu item given a handler, and it routes to HelpPrinting::PrintHelp.
 */
#include "windows/help/Help.h"

#include "windows/MenuBuilder.h"
#include "windows/WindowClass.h"
#include "windows/help/HelpPrinting.h"

using namespace windows;

// Paragraphs are separated by "\r\r". The text is fed through QString::fromUtf8 into TextArea1's
// "Text" property, and it is also declared extern in the header so other files can reach it.
const char* const kHelpText =
    "Morvellan keeps your important information safe from prying eyes.  Your password and your "
    "information are saved on this computer in a protected format.\r\r"
    "When Morvellan starts, it asks for a password of \"8-12 alphanumeric characters\".  On the first "
    "launch it asks whether this password is to protect your information.  Once you click the \"OK\" "
    "button, the password is set, and from then on you must enter the same password each time to reach "
    "your information.\r\r"
    "Your information goes into the \"My Secret Info\" window.  It is a good idea to add the line "
    "\"THIS IS THE LAST LINE.\" and three empty lines at the bottom of your text, so that you can always "
    "see where it ends.  The \"Font Size\" menu makes the font larger or smaller.  You can make the "
    "window larger by dragging its bottom right corner.  The font size and the window size are "
    "remembered from one run of Morvellan to the next.  To search the text, type what you are looking "
    "for and click the \"Find\" button (\"Ctrl-F\"); the \"Find Next\" (\"Ctrl-G\") and \"Find "
    "Previous\" (\"Shift-Ctrl-G\") buttons move between the occurrences.  Searches may be "
    "\"case-sensitive\" or \"case-insensitive\"; tick \"Ignore Case\" for the latter.  The password and "
    "your information are saved when the \"My Secret Info\" window is closed or the program is quit.\r\r"
    "To delete the key and information files and start afresh, choose the \"Reset All\" menu item "
    "before you enter the password.\r\r"
    "Legal Disclaimer:  Your password and your information are saved in a \"protected\" manner; they "
    "are not encrypted.  The developer accepts no responsibility for any loss of information, "
    "including a forgotten password or reverse engineering.\r\r"
    "The application icon was drawn for Morvellan by its own developers.";

namespace {

// The table keeps its rows as laid out by hand.
// clang-format off
const PropertyList kWindowProperties = {
    {"Placement", 0},        {"Width", 350},          {"Height", 348},
    {"MinWidth", 64},        {"MinHeight", 64},       {"MaxWidth", 32000},
    {"MaxHeight", 32000},    {"Frame", 0},            {"Composite", false},
    {"HasBackColor", false}, {"BackColor", Color{255, 255, 255}}, {"Title", "Help"},
    {"Visible", true},       {"FullScreen", false},   {"MenuBarVisible", true},
    {"CloseButton", true},   {"Resizeable", false},   {"LiveResize", false},
    {"MaximizeButton", false}, {"MinimizeButton", false}, {"MacProcID", 0},
};
// clang-format on

const std::vector<ControlSpec>& ControlTable() {
    // The table keeps its rows as laid out by hand.
    // clang-format off
    static const std::vector<ControlSpec> controls = {
        {"TextArea1", Make<TextArea>,
         {{"AutomaticallyCheckSpelling", true}, {"Alignment", 0}, {"AcceptTabs", false},
          {"LimitText", 0}, {"ReadOnly", true}, {"Text", QString::fromUtf8(kHelpText)},
          {"Underline", false}, {"Italic", false}, {"Bold", false}, {"TextFont", "System"},
          {"HideSelection", true}, {"Visible", true}, {"Enabled", true}, {"Styled", true},
          {"ScrollbarVertical", true}, {"ScrollbarHorizontal", false}, {"Multiline", true},
          {"Border", true}, {"TabStop", true}, {"TabIndex", 0}, {"LockBottom", false},
          {"LockRight", false}, {"LockTop", false}, {"LockLeft", false}, {"Height", 309},
          {"Width", 310}, {"Top", 19}, {"Left", 20}, {"Index", kNoIndex}},
         [](Control& c) { dynamic_cast<TextArea&>(c).SetLineSpacing(1.0); }},
    };
    // clang-format on
    return controls;
}

// The table keeps its rows as laid out by hand.
// clang-format off
const menus::MenuSpec kBar3[] = {
    {"FileMenu",
     "&File",
     {{menus::Entry::Item, "FilePrintHelp", "Print Help", "Cmd+Shift+P"},
      {menus::Entry::Quit, "FileQuit", "&Quit", "Cmd+Q"}}},
    {"EditMenu",
     "&Edit",
     {{menus::Entry::Item, "EditUndo", "&Undo", "Cmd+Z"},
      {menus::Entry::Item, "EditSeparator1", "-", ""},
      {menus::Entry::Item, "EditCut", "Cu&t", "Cmd+X"},
      {menus::Entry::Item, "EditCopy", "&Copy", "Cmd+C"},
      {menus::Entry::Item, "EditPaste", "&Paste", "Cmd+V"},
      {menus::Entry::Item, "EditClear", "&Delete", ""},
      {menus::Entry::Item, "EditSeparator2", "-", ""},
      {menus::Entry::Item, "EditSelectAll", "Select &All", "Cmd+A"}}},
};
// clang-format on

}  // namespace

// HelpPrinting calls this twice, once to get the text area it prints and once to close the window,
// and the header's contract makes both calls reach the same window.
std::shared_ptr<Help> Help::Instance() { return ImplicitInstance<Help>(); }

// The window is fixed at 350 by 348 because Resizeable is false. The text area at Left 20, Width
// 310 ends at 330, leaving 20 px on the right. At Top 19, Height 309 it ends at 328, leaving 20 px
// at the bottom.
void Help::Layout() {
    // The bar is shared through MenuBar3's static pointer, so every help window gets the same
    // File/Edit bar object.
    SetMenuBar(MenuBar3::Instance());
    SetProperties(*this, kWindowProperties);
}

void Help::CreateControls() { CreateControls0(); }

// The empty binding list leaves the text area with no event handlers. The row's trailing lambda
// runs on the created control to set single line spacing, and its dynamic_cast matches the
// Make<TextArea> factory in the same row.
void Help::CreateControls0() { CreateControlsFrom<Help>(*this, ControlTable(), {}); }

// The name "TextArea1" must equal the row name in ControlTable, or this lookup finds nothing under
// that name.
std::shared_ptr<TextArea> Help::TextArea1() const { return ControlAs<TextArea>(*this, "TextArea1"); }

// Each menu accessor looks up an item by the name given in kBar3. That includes the "-" separator
// rows, so renaming a kBar3 entry requires the same change here.
std::shared_ptr<MenuItem> Help::EditMenu() const { return MenuItemAs<MenuItem>(*this, "EditMenu"); }
std::shared_ptr<MenuItem> Help::EditSelectAll() const { return MenuItemAs<MenuItem>(*this, "EditSelectAll"); }
std::shared_ptr<MenuItem> Help::EditSeparator2() const { return MenuItemAs<MenuItem>(*this, "EditSeparator2"); }
std::shared_ptr<MenuItem> Help::EditClear() const { return MenuItemAs<MenuItem>(*this, "EditClear"); }
std::shared_ptr<MenuItem> Help::EditPaste() const { return MenuItemAs<MenuItem>(*this, "EditPaste"); }
std::shared_ptr<MenuItem> Help::EditCopy() const { return MenuItemAs<MenuItem>(*this, "EditCopy"); }
std::shared_ptr<MenuItem> Help::EditCut() const { return MenuItemAs<MenuItem>(*this, "EditCut"); }
std::shared_ptr<MenuItem> Help::EditSeparator1() const { return MenuItemAs<MenuItem>(*this, "EditSeparator1"); }
std::shared_ptr<MenuItem> Help::EditUndo() const { return MenuItemAs<MenuItem>(*this, "EditUndo"); }
std::shared_ptr<MenuItem> Help::FileMenu() const { return MenuItemAs<MenuItem>(*this, "FileMenu"); }
// This is typed as QuitMenuItem because its kBar3 row is built as menus::Entry::Quit, unlike every
// other entry.
std::shared_ptr<QuitMenuItem> Help::FileQuit() const { return MenuItemAs<QuitMenuItem>(*this, "FileQuit"); }
std::shared_ptr<MenuItem> Help::FilePrintHelp() const { return MenuItemAs<MenuItem>(*this, "FilePrintHelp"); }

// Only Print Help is bound here. Undo, Cut, Copy, Paste, Delete, Select All and Quit get no
// handler from this method.
void Help::AddMenuHandlers(Window& window) { BindMenuHandler(window, "FilePrintHelp", &Help::FilePrintHelp_Action); }

// In the shown HelpPrinting code, PrintHelp returns true on every path, including a cancelled
// print dialog, and it closes the help window afterwards.
bool Help::FilePrintHelp_Action() { return HelpPrinting::PrintHelp(); }

// This is the single static slot that Instance fills through menus::InstanceOf and that Exit hands
// to menus::ReleaseInstance.
std::shared_ptr<MenuBar3> MenuBar3::implicitInstance;

std::shared_ptr<MenuBar3> MenuBar3::Instance() { return menus::InstanceOf(implicitInstance); }

// The two builders run in kBar3 index order: File (0) first, then Edit (1).
void MenuBar3::Constructor() {
    Untitled0();
    Untitled1();
}

// Each builder takes one fixed row of the two-entry kBar3 array; indexes 0 and 1 are the only
// valid ones.
void MenuBar3::Untitled0() { menus::BuildMenu(*this, kBar3[0]); }
void MenuBar3::Untitled1() { menus::BuildMenu(*this, kBar3[1]); }

void MenuBar3::Exit() { menus::ReleaseInstance(implicitInstance); }
