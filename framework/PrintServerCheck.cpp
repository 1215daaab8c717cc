// The print server asked once, bounded, before Qt's printing asks it (see
// PrintServerCheck.h).
#include "framework/PrintServerCheck.h"

#include "framework/CupsJob.h"
#include "framework/PrintServerWait.h"
#include "framework/Runtime.h"

#include <memory>

#include <cups/cups.h>

namespace {

// The question and whether it was answered; the task's done says that.
struct Question : PrintServerTask {
    PrintServerAddress server;
};

// Called by libcups after each look without a byte from the server: go on
// waiting unless the question was given up. The bound itself is the GUI
// thread's.
int WaitOn(http_t*, void* question) { return static_cast<Question*>(question)->abandoned ? 0 : 1; }

// The question's thread: CUPS-Get-Default, the first thing Qt's printer asks,
// on a connection of its own. Any answer at all, or a connection that fails
// or breaks, ends it: none of those makes Qt's printing wait.
void Ask(Question& q) {
    http_t* http = q.server.Connect(&q.cancel);
    if (!http) return;
    httpSetTimeout(http, kPrintServerLookSeconds, WaitOn, &q);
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

}  // namespace

PrintServerAnswer AskPrintServer() {
    auto question = std::make_shared<Question>();
    question->server = PrintServerAddress::OfThisThread();
    const bool answered = WaitForPrintServer(
        question, [question] { Ask(*question); }, kPrintServerSilenceSeconds * 1000);
    if (IsQuitting()) return PrintServerAnswer::Quit;
    return answered ? PrintServerAnswer::Answered : PrintServerAnswer::Silent;
}
