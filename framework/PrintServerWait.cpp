// The print server's work off the GUI thread (see PrintServerWait.h).
#include "framework/PrintServerWait.h"

#include "framework/Runtime.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <thread>

#include <cups/cups.h>

namespace {

// How often the GUI thread looks whether the work is done.
constexpr int kDoneLookMs = 20;

// Drops the user's input to every window while the print server is waited
// for, as a modal does to the windows it blocks: no key, shortcut, click or close box
// reaches the program, so nothing starts a second print or closes the window
// under the waiting handler. What the program sends itself (a quit's
// closes) passes.
class InputHold : public QObject {
public:
    // The pointer shows that the program is busy, so that input that is
    // dropped for seconds does not look like a program that hangs.
    InputHold() {
        QCoreApplication::instance()->installEventFilter(this);
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~InputHold() override {
        QGuiApplication::restoreOverrideCursor();
        QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        // Qt offers a key to the shortcuts before it delivers it, in events
        // of its own making that do not count as the user's.
        case QEvent::ShortcutOverride:
            // Taken, as by a focus widget that wants the key itself, so
            // that no shortcut runs; the key is dropped next.
            event->accept();
            return true;
        case QEvent::Shortcut: return true;
        default: break;
        }
        if (!event->spontaneous()) return false;
        switch (event->type()) {
        case QEvent::Close: event->ignore(); return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease: return true;
        default: return false;
        }
    }
};

}  // namespace

PrintServerAddress PrintServerAddress::OfThisThread() {
    return PrintServerAddress{cupsServer(), ippPort(), int(cupsEncryption())};
}

http_t* PrintServerAddress::Connect(int* cancel) const {
    return httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, http_encryption_t(encryption), 1, 30000, cancel);
}

bool WaitForPrintServer(const std::shared_ptr<PrintServerTask>& task, std::function<void()> work, int boundMs) {
    if (IsQuitting()) return false;
    std::thread([task, work = std::move(work)] {
        work();
        task->done = true;
    }).detach();

    ModalLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, [&loop] { loop.Exit(); });
    if (boundMs > 0) bound.start(boundMs);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&loop, &task] {
        if (task->done) loop.Exit();
    });
    look.start(kDoneLookMs);
    {
        const InputHold hold;
        loop.Run();
    }
    if (task->done) return true;
    task->abandoned = true;
    __atomic_store_n(&task->cancel, 1, __ATOMIC_RELEASE);
    return false;
}
