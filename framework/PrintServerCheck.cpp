// The print server asked once, bounded, before Qt's printing asks it (see
// PrintServerCheck.h).
#include "framework/PrintServerCheck.h"

#include "framework/CupsJob.h"
#include "framework/Runtime.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <cups/cups.h>

namespace {

// How often a wait of the question's thread looks whether it was given up.
constexpr double kLookSeconds = 0.25;
// How often the GUI thread looks whether the answer came.
constexpr int kAnswerLookMs = 20;

// What the question's thread shares with the GUI thread.
struct Question {
    std::string host;
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    // Set by the GUI thread once it no longer waits for the answer.
    std::atomic<bool> abandoned{false};
    // Set by the question's thread as it ends.
    std::atomic<bool> done{false};
    // The same, for libcups' connect, which reads a plain int between its
    // waits; written atomically here.
    int cancel = 0;
};

// Called by libcups after each kLookSeconds without a byte from the server:
// go on waiting unless the GUI thread has given the question up. The bound
// itself is the GUI thread's.
int WaitOn(http_t*, void* question) { return static_cast<Question*>(question)->abandoned ? 0 : 1; }

// The question's thread: CUPS-Get-Default, the first thing Qt's printer asks,
// on a connection of its own. Any answer at all, or a connection that fails
// or breaks, ends it: none of those makes Qt's printing wait.
void Ask(Question& q) {
    http_t* http = httpConnect2(q.host.c_str(), q.port, nullptr, AF_UNSPEC, q.encryption, 1, 30000, &q.cancel);
    if (!http) return;
    httpSetTimeout(http, kLookSeconds, WaitOn, &q);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    if (httpPost(http, "/") == 0) {
        ipp_state_t state;
        while ((state = ippWrite(http, request)) != IPP_STATE_DATA && state != IPP_STATE_ERROR && !q.abandoned) {}
        if (state == IPP_STATE_DATA)
            while (!q.abandoned && httpUpdate(http) == HTTP_STATUS_CONTINUE) {}
    }
    ippDelete(request);
    httpClose(http);
}

// Drops the user's input to every window while the question is out, as a
// modal does to the windows it blocks: no key, shortcut, click or close box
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

PrintServerAnswer AskPrintServer() {
    if (IsQuitting()) return PrintServerAnswer::Quit;
    // The server, port and encryption of this thread's libcups, which Qt's
    // printing uses: libcups keeps them per thread.
    auto question = std::make_shared<Question>();
    question->host = cupsServer();
    question->port = ippPort();
    question->encryption = cupsEncryption();
    // The question's thread shares nothing with this one but the question:
    // it is never waited for. Once given up it ends within one look, or,
    // where it is held in a look-up of the server's name that nothing can
    // cut short, when the system's resolver gives up; neither the bound nor
    // a quit waits on that.
    std::thread([question] {
        Ask(*question);
        question->done = true;
    }).detach();

    ModalLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setTimerType(Qt::PreciseTimer);
    QObject::connect(&silence, &QTimer::timeout, [&loop] { loop.Exit(); });
    silence.start(kPrintServerSilenceSeconds * 1000);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&loop, &question] {
        if (question->done) loop.Exit();
    });
    look.start(kAnswerLookMs);
    {
        const InputHold hold;
        loop.Run();
    }
    question->abandoned = true;
    __atomic_store_n(&question->cancel, 1, __ATOMIC_RELEASE);
    if (IsQuitting()) return PrintServerAnswer::Quit;
    return question->done ? PrintServerAnswer::Answered : PrintServerAnswer::Silent;
}
