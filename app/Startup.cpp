/*
 * Starts and ends the program. Main creates the Runtime, then Run takes a lock so only one copy
 * runs, executes EarlyStartup through Invoke and enters the App's loop. Afterwards Main shuts the
 * Runtime down, runs Finalize and passes the exit code to End. EarlyStartup must register the App
 * before it adds menu handlers, because adding them goes through App::Instance.
 */
#include "app/Startup.h"

#include "app/App.h"
#include "app/MenuBars.h"
#include "framework/Boundary.h"
#include "framework/Dialogs.h"
#include "framework/Files.h"
#include "framework/Runtime.h"
#include "store/Module1.h"
#include "windows/help/Help.h"

namespace Startup {

namespace {
// The program has no document types and opens no files given by the system.
void InitFileTypes() {}
}  // namespace

ApplicationIdentity Identity() {
    return {QStringLiteral("Morvellan"), QStringLiteral(":/icons/morvellan.svg"), QStringLiteral("morvellan")};
}

// The App starts with MenuBar1, the bar that has Reset All and no Find or Font Size items.
void NewAppInstance() {
    auto app = std::make_shared<App>();
    app->Constructor();
    app->SetMenuBar(MenuBar1::Instance());
    RegisterAppObject(app);
}

void ApplicationAddMenuHandlers() {
    auto app = App::Instance();
    // Each name must match a menu entry name in the menu tables for its handler to be reached.
    const std::pair<const char*, bool (App::*)()> handlers[] = {
        {"CheckforUpdateCheckNow", &App::CheckforUpdateCheckNow_Action},
        {"EditFind", &App::EditFind_Action},
        {"EditFindNext", &App::EditFindNext_Action},
        {"EditFindPrevious", &App::EditFindPrevious_Action},
        {"FontSizeLarger", &App::FontSizeLarger_Action},
        {"FontSizeSmaller", &App::FontSizeSmaller_Action},
        {"TindrelHelpAboutMorvellan", &App::TindrelHelpAboutMorvellan_Action},
        {"TindrelHelpShowMorvellanHelp", &App::TindrelHelpShowMorvellanHelp_Action},
    };
    for (const auto& [name, method] : handlers) {
        // Only the member pointer is captured. The App is fetched again on each call, so the
        // handler uses whatever App is registered at that time.
        app->AddMenuHandler(QString::fromLatin1(name), [method = method] { return ((*App::Instance()).*method)(); });
    }
}

void EarlyStartup() {
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
}

void Finalize() {
    Module1::Finalize();
    MenuBar1::Exit();
    MenuBar2::Exit();
    MenuBar3::Exit();
}

int Run() {
    // A second copy on the same files would overwrite the first one's note
    // with its own when it closes.
    PreferencesLock lock(QStringLiteral("tindrel.lock"));
    // When another copy holds the lock, the user sees a message and the program returns 1 without
    // building any App.
    if (!lock.TryLock()) {
        MsgBox(QStringLiteral("Morvellan is already running.  Only one copy can be open at a time."));
        return 1;
    }
    int code = 1;
    // Stays 1 if EarlyStartup fails inside Invoke.
    if (Invoke(EarlyStartup)) code = App::Instance()->Run();
    return code;
}

int Main(int argc, char** argv) {
    Runtime runtime(argc, argv, Identity());
    const int code = Run();
    runtime.Shutdown();
    Finalize();
    return runtime.End(code);
}

}  // namespace Startup
