// The save at an end that does not pass Quit (see UnexpectedEnd.h).
#include "framework/UnexpectedEnd.h"

#include "framework/Xcb.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

namespace {

// Never destroyed: the end runs inside exit(), while static objects go.
struct PendingSave {
    std::function<QString()> save;
    QString name;
    bool registered = false;
};

PendingSave& ThePendingSave() {
    static auto* pending = new PendingSave;
    return *pending;
}

// Runs in exit() before every handler and static destructor registered
// before the save was set: the windows, the program's state and the Qt
// objects that the start-up and the loading of the note made, which the
// save works with, are still whole. Qt's X11 platform calls exit() on the
// GUI thread, so the save reads the widgets where they live. Then the
// process ends here: the rest of exit() would destroy static objects under
// living widgets, and a widget going now would talk to a display that is
// gone (a second X error inside exit() is undefined). The system releases
// the lock of the preferences folder with the process.
extern "C" void SaveAtExit() {
    PendingSave& pending = ThePendingSave();
    if (!pending.save) return;
    const std::function<QString()> save = std::move(pending.save);
    pending.save = nullptr;
    QString outcome;
    try {
        outcome = save();
    } catch (const std::exception& e) { outcome = QString::fromStdString(e.what()); } catch (...) {
        outcome = QStringLiteral("An unknown error occurred.");
    }
    const QString cause = Xcb::ConnectionLost() ? QStringLiteral("%1 lost its connection to the display.")
                                                : QStringLiteral("%1 was ended before it could quit.");
    const QByteArray line = (cause.arg(pending.name) + QStringLiteral("  ") + outcome).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

void SaveAtUnexpectedEnd(std::function<QString()> save) {
    PendingSave& pending = ThePendingSave();
    pending.name = QCoreApplication::applicationName();
    pending.save = std::move(save);
    // Registered as late as possible, once there is something to save, so
    // that it runs before what the run set up until then is torn down.
    if (pending.save && !pending.registered) pending.registered = std::atexit(SaveAtExit) == 0;
}

void DisarmUnexpectedEnd() { ThePendingSave().save = nullptr; }
