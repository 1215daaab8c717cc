// The print job's hand-over to CUPS: the job's options, the request sent in
// chunks under a bound on the server's silence, and its answer put in words.
#include "framework/CupsJob.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QPrinter>

#include <cups/cups.h>

namespace {

using JobOptions = QList<QPair<QByteArray, QByteArray>>;

// How long the job waits for the print server to say to go on before it
// goes all the same.
constexpr int kGoOnWithoutAnswerMs = 1000;

QString WithoutFullStop(QString text) {
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// No password is asked for on a terminal the user does not see: a print
// server that wants one refuses the job, and says so.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// A print server's reason, or empty where libcups has none to give (its last
// error is then "Success", or nothing).
QString ReasonOf(const char* text) {
    const QString reason = WithoutFullStop(QString::fromUtf8(text ? text : ""));
    return reason == QLatin1String("Success") ? QString() : reason;
}

// Called by libcups when the print server has neither taken a byte nor
// answered for the whole silence: the job is given up.
int GiveUpOnSilence(http_t*, void* silent) {
    *static_cast<bool*>(silent) = true;
    return 0;
}

// The job's options: what the pages do not hold (the paper to take, the
// orientation to print them in, copies, both sides, grey), then the
// dialog's own.
JobOptions OptionsOf(const QPrinter& printer, const QStringList& dialogOptions) {
    JobOptions options;
    const auto option = [&](const char* name, const QByteArray& value) { options.append({QByteArray(name), value}); };
    const QPageLayout layout = printer.pageLayout();
    option("media", layout.pageSize().key().toUtf8());
    if (layout.orientation() == QPageLayout::Landscape) option("landscape", QByteArray());
    if (printer.copyCount() > 1) {
        option("copies", QByteArray::number(printer.copyCount()));
        option("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: option("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        option("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: option("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: option("sides", "two-sided-short-edge"); break;
    }
    if (printer.colorMode() == QPrinter::GrayScale) option("print-color-mode", "monochrome");
    for (int i = 0; i + 1 < dialogOptions.size(); i += 2)
        options.append({dialogOptions[i].toUtf8(), dialogOptions[i + 1].toUtf8()});
    return options;
}

// One job's exchange with the print server, from the connection to the
// answer.
class CupsExchange {
public:
    CupsExchange(const QString& queue, const QString& pdfPath) : queue_(queue), path_(pdfPath) {}
    ~CupsExchange() {
        ippDelete(request_);
        ippDelete(response_);
        if (http_) httpClose(http_);
    }
    CupsExchange(const CupsExchange&) = delete;
    CupsExchange& operator=(const CupsExchange&) = delete;

    std::optional<CupsJobFailure> Connect();
    void NewRequest(const JobOptions& options, const QString& jobName);
    void HandOver();
    std::optional<CupsJobFailure> Answer();

private:
    http_status_t PostHead();
    void SendInChunks();
    QString SilenceFailure() const;
    QString BrokenOffFailure(const QString& reason) const;

    const QString queue_;
    const QString path_;
    QString server_;
    QByteArray resource_;
    http_t* http_ = nullptr;
    ipp_t* request_ = nullptr;
    ipp_t* response_ = nullptr;
    bool silent_ = false;
    bool sent_ = false;  // the whole job is with the print server
};

std::optional<CupsJobFailure> CupsExchange::Connect() {
    cupsSetPasswordCB2(NoPassword, nullptr);
    server_ = PrintServerName();
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (http_) return std::nullopt;
    const QString reason = WithoutFullStop(QString::fromUtf8(cupsLastErrorString()));
    return CupsJobFailure{QStringLiteral("The print server \"%1\" of the printer \"%2\" cannot be reached: %3.")
                              .arg(server_, queue_, reason),
                          QStringLiteral("Nothing was printed.")};
}

void CupsExchange::NewRequest(const JobOptions& options, const QString& jobName) {
    resource_ = "/printers/" + queue_.toUtf8();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue_.toUtf8().constData());
    request_ = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.toUtf8().constData());
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.constData(), value.constData(), count, &cupsOptions);
    cupsEncodeOptions2(request_, count, cupsOptions, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request_, count, cupsOptions, IPP_TAG_JOB);
    cupsFreeOptions(count, cupsOptions);
}

void CupsExchange::HandOver() {
    // Every read and write of the job gives up once the print server has
    // been silent for the whole bound; each byte it takes starts the bound
    // again, so a large job flowing to a slow server goes on.
    httpSetTimeout(http_, kPrintServerSilenceSeconds, GiveUpOnSilence, &silent_);
    const http_status_t status = PostHead();
    if (status == HTTP_STATUS_CONTINUE) {
        SendInChunks();
    } else if (status != HTTP_STATUS_ERROR && !silent_) {
        // The print server answered the head itself (it asks for a password,
        // or turns the request away): libcups's own request, which takes the
        // request, tells why. Whether it got the whole job is its own.
        httpFlush(http_);
        const QByteArray path = QFile::encodeName(path_);
        response_ = cupsDoFileRequest(http_, request_, resource_.constData(), path.constData());
        request_ = nullptr;
        sent_ = true;
    }
    ippDelete(request_);
    request_ = nullptr;
}

// The job goes in chunks once the print server has read the request's head
// and said to go on (the print system always answers a request that expects
// it so), or after a short wait without that answer: a server on the way
// may drop the request's "Expect:" line, and the print server then never
// says it. libcups goes on after the same wait. A job cut off before its
// last chunk is never made.
http_status_t CupsExchange::PostHead() {
    httpClearFields(http_);
    httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetExpect(http_, HTTP_STATUS_CONTINUE);
    httpSetLength(http_, 0);
    http_status_t status = HTTP_STATUS_ERROR;
    if (httpPost(http_, resource_.constData()) == 0)
        status = httpWait(http_, kGoOnWithoutAnswerMs) ? httpUpdate(http_) : HTTP_STATUS_CONTINUE;
    return status;
}

void CupsExchange::SendInChunks() {
    ipp_state_t state;
    while ((state = ippWrite(http_, request_)) != IPP_STATE_DATA && state != IPP_STATE_ERROR) {}
    QFile document(path_);
    bool written = state == IPP_STATE_DATA && document.open(QIODevice::ReadOnly);
    char buffer[32768];
    while (written) {
        const qint64 got = document.read(buffer, sizeof buffer);
        if (got <= 0) {
            written = got == 0;
            break;
        }
        written = cupsWriteRequestData(http_, buffer, size_t(got)) == HTTP_STATUS_CONTINUE;
    }
    // The last chunk ends the job.
    sent_ = written && httpWrite2(http_, "", 0) >= 0;
    if (written) response_ = cupsGetResponse(http_, resource_.constData());
}

std::optional<CupsJobFailure> CupsExchange::Answer() {
    // The job is made when the print system answers with its number; a
    // job it holds (a stopped queue) is its business from then on.
    const bool answered = response_ != nullptr;
    const ipp_status_t answer = answered ? ippGetStatusCode(response_) : IPP_STATUS_OK;
    const bool made =
        answered && answer <= IPP_STATUS_OK_EVENTS_COMPLETE && ippFindAttribute(response_, "job-id", IPP_TAG_INTEGER);
    const QString reason = ReasonOf(cupsLastErrorString());
    ippDelete(response_);
    response_ = nullptr;
    httpClose(http_);
    http_ = nullptr;
    if (made) return std::nullopt;
    const QString unfinished =
        sent_ ? QStringLiteral("The job may still print.") : QStringLiteral("Nothing was printed.");
    if (silent_) return CupsJobFailure{SilenceFailure(), unfinished};
    if (answered && answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // A refusal, with the print server's reason where it gave one.
        return CupsJobFailure{
            reason.isEmpty() ? QStringLiteral("The printer \"%1\" refused the print job without a reason.").arg(queue_)
                             : QStringLiteral("The printer \"%1\" refused the print job: %2.").arg(queue_, reason),
            QStringLiteral("Nothing was printed.")};
    }
    // No answer that makes a job, and no refusal: the exchange itself broke
    // off.
    return CupsJobFailure{BrokenOffFailure(reason), unfinished};
}

QString CupsExchange::SilenceFailure() const {
    return sent_ ? QStringLiteral(
                       "The print server \"%1\" did not answer for %2 seconds after it took the job for "
                       "the printer \"%3\".")
                       .arg(server_)
                       .arg(kPrintServerSilenceSeconds)
                       .arg(queue_)
                 : QStringLiteral(
                       "The print server \"%1\" did not answer for %2 seconds while the job for the "
                       "printer \"%3\" was being handed over.")
                       .arg(server_)
                       .arg(kPrintServerSilenceSeconds)
                       .arg(queue_);
}

QString CupsExchange::BrokenOffFailure(const QString& reason) const {
    return reason.isEmpty()
               ? QStringLiteral(
                     "The print job for the printer \"%1\" failed at the print server \"%2\" without a "
                     "reason.")
                     .arg(queue_, server_)
               : QStringLiteral("The print job for the printer \"%1\" failed at the print server \"%2\": %3.")
                     .arg(queue_, server_, reason);
}

}  // namespace

QString PrintServerName() { return QString::fromUtf8(cupsServer()); }

std::optional<CupsJobFailure> SubmitPdfToCups(const QPrinter& printer, const QStringList& dialogOptions,
                                              const QString& pdfPath, const QString& jobName) {
    // A printer's instance ("name/instance") is a set of options on this
    // machine; the print system knows the queue by its name.
    CupsExchange exchange(printer.printerName().section(QLatin1Char('/'), 0, 0), pdfPath);
    const JobOptions options = OptionsOf(printer, dialogOptions);
    if (std::optional<CupsJobFailure> unreachable = exchange.Connect()) return unreachable;
    exchange.NewRequest(options, jobName);
    exchange.HandOver();
    return exchange.Answer();
}
