// The exception boundary (see Boundary.h).
#include "framework/Boundary.h"

#include "framework/Dialogs.h"
#include "framework/Runtime.h"

#include <QCoreApplication>

namespace {

// The box shown for an error no handler caught.
void Report(const std::exception& e) {
    const QString name = QCoreApplication::applicationName();
    MsgBox(QStringLiteral("%1 cannot go on and will quit.\n\n%2").arg(name, QString::fromStdString(e.what())),
           kMsgBoxIconStop, name);
}

}  // namespace

bool Invoke(const std::function<void()>& call) {
    if (IsQuitting()) return false;
    try {
        call();
        return true;
    } catch (const QuitInProgress&) {
        // The quit that keeps the call from going on is the run's end.
        return false;
    } catch (const std::exception& e) {
        NoteEscapedError();
        Report(e);
    } catch (...) {
        NoteEscapedError();
        Report(std::runtime_error("An unknown error occurred."));
    }
    // The platform's quit, as Ctrl+Q: the editor saves its note first.
    RequestQuit();
    return false;
}
