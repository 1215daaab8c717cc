// The print job's hand-over to CUPS: the job's options, the request sent in
// chunks under a bound on the server's silence, and its answer put in words.
#include "framework/CupsJob.h"

#include "framework/PrintServerWait.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QPrinter>

#include <chrono>
#include <memory>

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

// One job as its thread has it: what it hands over, to whom, and what came
// of it.
struct JobTask : PrintServerTask {
    using Clock = std::chrono::steady_clock;
    PrintServerAddress server;
    QString queue;
    QString path;
    QString name;
    JobOptions options;
    std::optional<CupsJobFailure> result;
    // The print server's silence so far, counted by the looks in which it
    // neither took a byte nor answered.
    Clock::time_point silentSince;
    Clock::time_point lastLook;
    bool silent = false;
};

// Called by libcups after each look in which the print server neither took
// a byte nor answered. Looks that follow one another at once make up one
// silence; a longer gap since the last means the server took or gave
// something meanwhile, and the silence starts again. The job is given up once
// the silence has lasted the whole bound, so a large job that still flows to
// a slow server goes on, or at once when the GUI thread no longer waits for
// it (the program quits).
int GoOnUnlessSilent(http_t*, void* task) {
    using namespace std::chrono;
    auto& job = *static_cast<JobTask*>(task);
    if (job.abandoned) return 0;
    const auto look = duration_cast<JobTask::Clock::duration>(duration<double>(kPrintServerLookSeconds));
    const auto now = JobTask::Clock::now();
    if (job.lastLook == JobTask::Clock::time_point() || now - job.lastLook > look + milliseconds(40))
        job.silentSince = now - look;
    job.lastLook = now;
    if (now - job.silentSince < seconds(kPrintServerSilenceSeconds)) return 1;
    job.silent = true;
    return 0;
}

// One job's exchange with the print server, from the connection to the
// answer.
class CupsExchange {
public:
    explicit CupsExchange(JobTask& job) : job_(job), queue_(job.queue), path_(job.path) {}
    ~CupsExchange() {
        ippDelete(request_);
        ippDelete(response_);
        if (http_) httpClose(http_);
    }
    CupsExchange(const CupsExchange&) = delete;
    CupsExchange& operator=(const CupsExchange&) = delete;

    std::optional<CupsJobFailure> Connect();
    void NewRequest();
    void HandOver();
    std::optional<CupsJobFailure> Answer();

private:
    http_status_t PostHead();
    void SendInChunks();
    QString SilenceFailure() const;
    QString BrokenOffFailure(const QString& reason) const;

    JobTask& job_;
    const QString queue_;
    const QString path_;
    QString server_;
    QByteArray resource_;
    http_t* http_ = nullptr;
    ipp_t* request_ = nullptr;
    ipp_t* response_ = nullptr;
    bool sent_ = false;  // the whole job is with the print server
};

std::optional<CupsJobFailure> CupsExchange::Connect() {
    cupsSetPasswordCB2(NoPassword, nullptr);
    server_ = QString::fromStdString(job_.server.host);
    http_ = job_.server.Connect(&job_.cancel);
    if (http_) return std::nullopt;
    const QString reason = WithoutFullStop(QString::fromUtf8(cupsLastErrorString()));
    return CupsJobFailure{QStringLiteral("The print server \"%1\" of the printer \"%2\" cannot be reached: %3.")
                              .arg(server_, queue_, reason),
                          QStringLiteral("Nothing was printed.")};
}

void CupsExchange::NewRequest() {
    resource_ = "/printers/" + queue_.toUtf8();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", job_.server.port,
                     "/printers/%s", queue_.toUtf8().constData());
    request_ = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_.name.toUtf8().constData());
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const auto& [name, value] : job_.options)
        count = cupsAddOption(name.constData(), value.constData(), count, &cupsOptions);
    cupsEncodeOptions2(request_, count, cupsOptions, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request_, count, cupsOptions, IPP_TAG_JOB);
    cupsFreeOptions(count, cupsOptions);
}

void CupsExchange::HandOver() {
    // Every read and write of the job gives up once the print server has
    // been silent for the whole bound (see GoOnUnlessSilent).
    httpSetTimeout(http_, kPrintServerLookSeconds, GoOnUnlessSilent, &job_);
    const http_status_t status = PostHead();
    if (status == HTTP_STATUS_CONTINUE) {
        SendInChunks();
    } else if (status != HTTP_STATUS_ERROR && !job_.silent) {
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
    if (job_.silent) return CupsJobFailure{SilenceFailure(), unfinished};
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
    auto job = std::make_shared<JobTask>();
    job->server = PrintServerAddress::OfThisThread();
    // A printer's instance ("name/instance") is a set of options on this
    // machine; the print system knows the queue by its name.
    job->queue = printer.printerName().section(QLatin1Char('/'), 0, 0);
    job->path = pdfPath;
    job->name = jobName;
    job->options = OptionsOf(printer, dialogOptions);
    // The job's own silence bound ends the wait, and a quit does.
    const bool done = WaitForPrintServer(
        job,
        [job] {
            CupsExchange exchange(*job);
            job->result = exchange.Connect();
            if (job->result) return;
            exchange.NewRequest();
            exchange.HandOver();
            job->result = exchange.Answer();
        },
        0);
    if (done) return job->result;
    return CupsJobFailure{
        QStringLiteral("The program quit while the job for the printer \"%1\" was being handed over.").arg(job->queue),
        QStringLiteral("The job may still print.")};
}
