/*
 * Describes two menu bars as constant tables of MenuSpec rows, each a menu name, a caption and its
 * entries. Each bar's Constructor calls Untitled0 to Untitled4 in order, and each of those passes
 * one table row to BuildMenu. Instance and Exit hand the bar's static implicitInstance to
 * InstanceOf and ReleaseInstance. Entry names are what the rest of the program matches on: Startup
 * registers handlers under them, and App looks up ResetAllYesdoitnow by name.
 */
#include "app/MenuBars.h"

#include "windows/MenuBuilder.h"

using menus::BuildMenu;
using menus::Entry;
using menus::InstanceOf;
using menus::MenuSpec;
using menus::ReleaseInstance;

namespace {

// Each Entry is a kind, a name, a caption and a shortcut. These shared entries appear in both
// bars, so a change here changes both.
const Entry kSeparator0{Entry::Item, "UntitledMenu0", "-", ""};
const Entry kCut{Entry::Item, "EditCut", "Cu&t", "Cmd+X"};
const Entry kCopy{Entry::Item, "EditCopy", "&Copy", "Cmd+C"};
const Entry kPaste{Entry::Item, "EditPaste", "&Paste", "Cmd+V"};
const Entry kDelete{Entry::Item, "EditClear", "&Delete", ""};
const Entry kSelectAll{Entry::Item, "EditSelectAll", "Select &All", "Cmd+A"};
const Entry kPrintHelp{Entry::Item, "FilePrintHelp", "Print Help", "Cmd+Shift+P"};
// Quit and About use their own Entry kinds rather than Item, so BuildMenu can treat them apart
// from the plain items.
const Entry kQuit{Entry::Quit, "FileQuit", "&Quit", "Cmd+Q"};
const Entry kCheckNow{Entry::Item, "CheckforUpdateCheckNow", "Check Now", ""};
const Entry kShowHelp{Entry::Item, "TindrelHelpShowMorvellanHelp", "Show Morvellan Help", ""};
const Entry kAbout{Entry::About, "TindrelHelpAboutMorvellan", "About Morvellan", ""};

// The table keeps its rows as laid out by hand.
// clang-format off
const MenuSpec kBar1[] = {
    {"FileMenu", "&File", {kPrintHelp, kQuit}},
    {"EditMenu", "&Edit", {kCut, kCopy, kPaste, kDelete, kSeparator0, kSelectAll}},
    {"ResetAllMenu", "Reset All", {{Entry::Item, "ResetAllYesdoitnow", "Yes - do it now", ""}}},
    {"CheckforUpdateMenu", "Check for Update", {kCheckNow}},
    {"HelpMenu", "Morvellan Help", {kShowHelp, kAbout}},
};
// clang-format on

// The table keeps its rows as laid out by hand.
// clang-format off
const MenuSpec kBar2[] = {
    {"FileMenu",
     "&File",
     {{Entry::Item, "FilePrint", "Print", "Cmd+P"},
      kPrintHelp,
      {Entry::Item, "UntitledSeparator", "-", ""},
      kQuit}},
    {"EditMenu",
     "&Edit",
     {kCut, kCopy, kPaste, kDelete, kSeparator0, kSelectAll,
      {Entry::Item, "UntitledItem1", "-", ""},
      {Entry::Item, "EditFind", "Find", "Cmd+F"},
      {Entry::Item, "EditFindNext", "Find Next", "Cmd+G"},
      {Entry::Item, "EditFindPrevious", "Find Previous", "Cmd+Shift+G"}}},
    {"CheckforUpdateMenu", "Check for Update", {kCheckNow}},
    {"FontSizeMenu",
     "Font Size",
     {{Entry::Item, "FontSizeSmaller", "Smaller", ""}, {Entry::Item, "FontSizeLarger", "Larger", ""}}},
    {"MorvellanHelpMenu", "Morvellan Help", {kShowHelp, kAbout}},
};
// clang-format on

}  // namespace

std::shared_ptr<MenuBar1> MenuBar1::implicitInstance;
std::shared_ptr<MenuBar2> MenuBar2::implicitInstance;

std::shared_ptr<MenuBar1> MenuBar1::Instance() { return InstanceOf(implicitInstance); }

// Builds exactly five rows, kBar1[0] to kBar1[4], one per call. A sixth table row would be ignored
// until it gets its own UntitledN method and a call here.
void MenuBar1::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void MenuBar1::Untitled0() { BuildMenu(*this, kBar1[0]); }
void MenuBar1::Untitled1() { BuildMenu(*this, kBar1[1]); }
void MenuBar1::Untitled2() { BuildMenu(*this, kBar1[2]); }
void MenuBar1::Untitled3() { BuildMenu(*this, kBar1[3]); }
void MenuBar1::Untitled4() { BuildMenu(*this, kBar1[4]); }

void MenuBar1::Exit() { ReleaseInstance(implicitInstance); }

std::shared_ptr<MenuBar2> MenuBar2::Instance() { return InstanceOf(implicitInstance); }

// Same scheme as MenuBar1, over kBar2.
void MenuBar2::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void MenuBar2::Untitled0() { BuildMenu(*this, kBar2[0]); }
void MenuBar2::Untitled1() { BuildMenu(*this, kBar2[1]); }
void MenuBar2::Untitled2() { BuildMenu(*this, kBar2[2]); }
void MenuBar2::Untitled3() { BuildMenu(*this, kBar2[3]); }
void MenuBar2::Untitled4() { BuildMenu(*this, kBar2[4]); }

void MenuBar2::Exit() { ReleaseInstance(implicitInstance); }
