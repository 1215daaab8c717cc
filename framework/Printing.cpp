#include "framework/Printing.h"

#include "framework/Dialogs.h"
#include "framework/FileError.h"
#include "framework/Modal.h"
#include "framework/Wrapping.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageRanges>
#include <QPointer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <vector>

// ---- Date ------------------------------------------------------------------

namespace {
std::function<qint64()>& DateClock() {
    static std::function<qint64()> clock;
    return clock;
}
}  // namespace

Date::Date()
    : msecsSinceEpoch_(DateClock() ? DateClock()() : QDateTime::currentMSecsSinceEpoch()) {}

void Date::SetClock(std::function<qint64()> clock) { DateClock() = std::move(clock); }

QString Date::ShortTime() const {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch_).time(), QLocale::ShortFormat);
}

QString Date::ShortDate() const {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch_).date(), QLocale::ShortFormat);
}

// ---- Graphics --------------------------------------------------------------

namespace {

using Page = std::vector<std::function<void(QPainter&)>>;

// The print system's option that holds the dialog's choices for a CUPS
// printer (job sheets, page set, pages per sheet, the printer's own
// settings), as name, value, name, value ...
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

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

}  // namespace

// Where the pages go: the PDF being written, and the file it is written to.
struct Graphics::Output {
    bool toPrinter = false;
    QString path;  // the chosen file, or the temporary file's template
    QString printerName;
    QPageRanges ranges;  // empty: all pages
    bool lastFirst = false;
    QStringList cupsOptions;
    // One of: the chosen file written whole beside it (QSaveFile), the
    // chosen file written in place (a device), the printer's temporary file.
    std::unique_ptr<QFileDevice> file;
    QSaveFile* saveFile = nullptr;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QFont font;
    Page page;                // the current page, as drawn so far
    std::vector<Page> kept;   // this copy's pages, when the last comes first
    int sheets = 0;

    // What became of a print that stopped: for a file written whole or the
    // printer's, nothing at all, since neither is put out unfinished.
    QString Outcome(const QString& inPlace) const {
        return saveFile || toPrinter ? QStringLiteral("Nothing was printed.") : inPlace;
    }
    QString WriteFailure(const QString& reason) const {
        if (toPrinter)
            return QStringLiteral("Could not write the print job for the printer \"%1\" to the temporary file \"%2\": %3.")
                .arg(printerName, path, reason);
        return FileError(QStringLiteral("print to"), path, reason).message();
    }
    // The file's error, in the system's words: a buffered write that fails
    // leaves Qt's generic text on the file, and the reason in errno (set to
    // 0 before each step that writes).
    QString FileFailure() const {
        QString reason = file->errorString();
        if (errno != 0 && (reason.isEmpty() || reason == QFile().errorString())) reason = qt_error_string(errno);
        return WriteFailure(reason);
    }
    // Nothing more is written; what is unfinished is dropped.
    void Discard() {
        if (painter.isActive()) painter.end();
        writer.reset();
        file.reset();  // an uncommitted QSaveFile and a QTemporaryFile remove their file
        saveFile = nullptr;
    }
};

Graphics::Graphics(std::unique_ptr<QPrinter> printer, PrintJob job)
    : printer_(std::move(printer)), job_(std::move(job)), out_(std::make_unique<Output>()) {
    Output& out = *out_;
    // The page's origin is the printable area's top left (the printer is
    // not in full-page mode); drawing happens in device units so that fonts
    // keep their point sizes, and every coordinate is scaled from points.
    printer_->setFullPage(false);
    out.toPrinter = printer_->outputFormat() == QPrinter::NativeFormat;
    out.path = printer_->outputFileName();
    out.printerName = printer_->printerName();
    if (printer_->printRange() == QPrinter::PageRange) out.ranges = printer_->pageRanges();
    out.lastFirst = printer_->pageOrder() == QPrinter::LastPageFirst;
    if (out.toPrinter) {
        out.cupsOptions = printer_->printEngine()->property(kCupsOptions).toStringList();
        // Pages the dialog left to the print system to pick are picked here,
        // so that they are the note's pages by their numbers, whatever order
        // they come out in.
        for (int i = 0; i + 1 < out.cupsOptions.size(); i += 2) {
            if (out.cupsOptions[i] != QLatin1String("page-ranges")) continue;
            out.ranges = QPageRanges::fromString(out.cupsOptions[i + 1]);
            out.cupsOptions.remove(i, 2);
            break;
        }
    }
    // Where the printing system cannot make the copies, the caller draws
    // them, one whole print after the other.
    if (!printer_->supportsMultipleCopies()) {
        copies_ = std::max(1, printer_->copyCount());
        printer_->setCopyCount(1);
    }
    printer_->setCollateCopies(true);
    scale_ = printer_->resolution() / 72.0;
    ApplyFont();
    StartPage();
}

Graphics::~Graphics() { out_->Discard(); }

void Graphics::SetTextFont(const QString& family) {
    textFont_ = family;
    ApplyFont();
}

void Graphics::SetTextSize(double points) {
    textSize_ = points;
    ApplyFont();
}

void Graphics::SetForeColor(const Color& color) {
    color_ = color;
    Draw([c = QColor(color.r, color.g, color.b)](QPainter& p) { p.setPen(c); });
}

void Graphics::SetBold(bool on) {
    bold_ = on;
    ApplyFont();
}

void Graphics::ApplyFont() {
    // "Courier", "Arial" and the like are resolved by the system's font
    // configuration to whatever metric-compatible face it has.
    QFont font;
    if (textFont_ != QLatin1String("System")) font.setFamily(textFont_);
    if (textSize_ > 0) font.setPointSizeF(textSize_);
    font.setBold(bold_);
    out_->font = QFont(font, printer_.get());
    Draw([font = out_->font](QPainter& p) { p.setFont(font); });
}

void Graphics::DrawString(const QString& text, double x, double y, double, bool) {
    Draw([text, at = QPointF(x * scale_, y * scale_)](QPainter& p) { p.drawText(at, text); });
}

void Graphics::Draw(std::function<void(QPainter&)> paint) {
    if (PageWanted()) out_->page.push_back(std::move(paint));
}

bool Graphics::KeepsPages() const { return out_->lastFirst; }

bool Graphics::PageWanted() const {
    return !failed_ && (out_->ranges.isEmpty() || out_->ranges.contains(page_));
}

void Graphics::StartPage() {
    // Each page begins with the surface's settings as they are, whichever
    // page came out before it.
    Draw([font = out_->font, color = QColor(color_.r, color_.g, color_.b), fit = fit_](QPainter& p) {
        p.setFont(font);
        p.setPen(color);
        p.resetTransform();
        p.scale(fit, fit);
    });
}

void Graphics::EndPage() {
    Output& out = *out_;
    Page page = std::move(out.page);
    out.page.clear();
    if (!PageWanted()) return;
    if (out.lastFirst)
        out.kept.push_back(std::move(page));
    else
        PutOut(page);
}

void Graphics::PutOut(const Page& page) {
    Output& out = *out_;
    if (failed_) return;
    // The first page out opens the PDF; every later one takes a new sheet.
    if (!out.painter.isActive()) {
        if (out.toPrinter) {
            // The folder the user's TMPDIR names, as it is: one that does
            // not exist is told, not swapped for another.
            QString folder = qEnvironmentVariable("TMPDIR");
            if (folder.isEmpty()) folder = QStringLiteral("/tmp");
            if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
            out.path = folder + QStringLiteral("/morvellan-XXXXXX.pdf");
            auto file = std::make_unique<QTemporaryFile>(out.path);  // owner only
            if (!file->open()) {
                Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
                return;
            }
            out.path = file->fileName();
            out.file = std::move(file);
        } else if (QFileInfo(out.path).exists() && !QFileInfo(out.path).isFile()) {
            // A device or a pipe is written in place: it keeps no bytes to
            // protect, and cannot be replaced. A folder fails to open here,
            // with the system's reason.
            auto file = std::make_unique<QFile>(out.path);
            if (!file->open(QIODevice::WriteOnly)) {
                Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
                return;
            }
            out.file = std::move(file);
        } else {
            // Written whole beside the chosen file, which it replaces once
            // complete; an existing file stays as it was when the print
            // fails. Readable by its owner only before a byte is written.
            auto file = std::make_unique<QSaveFile>(out.path);
            file->setDirectWriteFallback(false);
            if (!file->open(QIODevice::WriteOnly) ||
                !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
                return;
            }
            out.saveFile = file.get();
            out.file = std::move(file);
        }
        out.writer = std::make_unique<QPdfWriter>(out.file.get());
        out.writer->setTitle(job_.name);
        out.writer->setCreator(QCoreApplication::applicationName());
        out.writer->setResolution(printer_->resolution());
        out.writer->setPageLayout(printer_->pageLayout());
        if (!out.painter.begin(out.writer.get())) {
            Fail(out.FileFailure(), QStringLiteral("Nothing was printed."));
            return;
        }
    } else {
        // Each finished page is written as the next begins; a write that
        // fails leaves its reason on the file.
        errno = 0;
        out.writer->newPage();
        if (out.file->error() != QFileDevice::NoError) {
            Fail(out.FileFailure(), out.Outcome(QStringLiteral("Printing stopped before the last page.")));
            return;
        }
    }
    for (const auto& paint : page) paint(out.painter);
    ++out.sheets;
}

void Graphics::PutOutKept() {
    Output& out = *out_;
    if (!out.lastFirst) return;
    std::vector<Page> kept = std::move(out.kept);
    out.kept.clear();
    for (auto page = kept.rbegin(); page != kept.rend(); ++page) PutOut(*page);
}

void Graphics::NextPage() {
    EndPage();
    ++page_;
    pages_ = std::max(pages_, page_);
    StartPage();
}

void Graphics::NextCopy() {
    EndPage();
    PutOutKept();
    page_ = 1;
    StartPage();
}

void Graphics::Finish() {
    Output& out = *out_;
    EndPage();
    PutOutKept();
    if (failed_) return;
    if (out.sheets == 0) {
        // Only a range after the last page leaves nothing to print.
        MsgBox(QStringLiteral("Nothing was printed: %1 has %2 %3.")
                   .arg(job_.document)
                   .arg(pages_)
                   .arg(pages_ == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
        return;
    }
    // The PDF engine writes the last page and the file's end as the painter
    // ends, and tells nothing of a write that fails; the file does.
    errno = 0;
    out.painter.end();
    out.writer.reset();
    if (!out.file->flush() || out.file->error() != QFileDevice::NoError) {
        Fail(out.FileFailure(), out.Outcome(QStringLiteral("The file is incomplete.")));
        return;
    }
    if (out.saveFile) {
        if (!out.saveFile->commit()) Fail(out.FileFailure(), QStringLiteral("Nothing was printed."));
        out.Discard();
        return;
    }
    if (!out.toPrinter) {
        out.file->close();
        if (out.file->error() != QFileDevice::NoError)
            Fail(out.FileFailure(), QStringLiteral("The file is incomplete."));
        out.Discard();
        return;
    }
    Submit();
}

void Graphics::Submit() {
    Output& out = *out_;
    // A printer's instance ("name/instance") is a set of options on this
    // machine; the print system knows the queue by its name.
    const QString queue = printer_->printerName().section(QLatin1Char('/'), 0, 0);
    QList<QByteArray> names, values;
    const auto option = [&](const char* name, const QByteArray& value) {
        names << QByteArray(name);
        values << value;
    };
    // What the pages do not hold: the paper to take, the orientation to
    // print them in, copies, both sides, grey.
    const QPageLayout layout = printer_->pageLayout();
    option("media", layout.pageSize().key().toUtf8());
    if (layout.orientation() == QPageLayout::Landscape) option("landscape", QByteArray());
    if (printer_->copyCount() > 1) {
        option("copies", QByteArray::number(printer_->copyCount()));
        option("Collate", "True");
    }
    switch (printer_->duplex()) {
    case QPrinter::DuplexNone: option("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        option("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: option("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: option("sides", "two-sided-short-edge"); break;
    }
    if (printer_->colorMode() == QPrinter::GrayScale) option("print-color-mode", "monochrome");
    for (int i = 0; i + 1 < out.cupsOptions.size(); i += 2) {
        names << out.cupsOptions[i].toUtf8();
        values << out.cupsOptions[i + 1].toUtf8();
    }
    cups_option_t* options = nullptr;
    int count = 0;
    for (int i = 0; i < names.size(); ++i)
        count = cupsAddOption(names[i].constData(), values[i].constData(), count, &options);

    cupsSetPasswordCB2(NoPassword, nullptr);
    const QString server = QString::fromUtf8(cupsServer());
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) {
        cupsFreeOptions(count, options);
        const QString reason = WithoutFullStop(QString::fromUtf8(cupsLastErrorString()));
        out.Discard();
        Fail(QStringLiteral("The print server \"%1\" of the printer \"%2\" cannot be reached: %3.")
                 .arg(server, queue, reason),
             QStringLiteral("Nothing was printed."));
        return;
    }
    const QByteArray resource = "/printers/" + queue.toUtf8();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_.name.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);

    // Every read and write of the job gives up once the print server has
    // been silent for the whole bound; each byte it takes starts the bound
    // again, so a large job flowing to a slow server goes on.
    bool silent = false;
    httpSetTimeout(http, kPrintServerSilenceSeconds, GiveUpOnSilence, &silent);
    // The job goes in chunks, and only once the print server has read the
    // request's head and said to go on (the print system always answers a
    // request that expects it so): a server silent until then never gets
    // the job, and a job cut off before its last chunk is never made.
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetExpect(http, HTTP_STATUS_CONTINUE);
    httpSetLength(http, 0);
    bool sent = false;  // the whole job is with the print server
    ipp_t* response = nullptr;
    http_status_t status = HTTP_STATUS_ERROR;
    if (httpPost(http, resource.constData()) == 0) {
        if (httpWait(http, kPrintServerSilenceSeconds * 1000)) status = httpUpdate(http);
        else silent = true;
    }
    const QByteArray path = QFile::encodeName(out.path);
    if (status == HTTP_STATUS_CONTINUE) {
        ipp_state_t state;
        while ((state = ippWrite(http, request)) != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
        }
        QFile document(out.path);
        bool written = state == IPP_STATE_DATA && document.open(QIODevice::ReadOnly);
        char buffer[32768];
        while (written) {
            const qint64 got = document.read(buffer, sizeof buffer);
            if (got <= 0) {
                written = got == 0;
                break;
            }
            written = cupsWriteRequestData(http, buffer, size_t(got)) == HTTP_STATUS_CONTINUE;
        }
        // The last chunk ends the job.
        sent = written && httpWrite2(http, "", 0) >= 0;
        if (written) response = cupsGetResponse(http, resource.constData());
    } else if (status != HTTP_STATUS_ERROR && !silent) {
        // The print server answered the head itself (it asks for a password,
        // or turns the request away): libcups's own request, which takes the
        // request, tells why. Whether it got the whole job is its own.
        httpFlush(http);
        response = cupsDoFileRequest(http, request, resource.constData(), path.constData());
        request = nullptr;
        sent = true;
    }
    ippDelete(request);
    // The job is made when the print system answers with its number; a
    // job it holds (a stopped queue) is its business from then on.
    const ipp_status_t answer = response ? ippGetStatusCode(response) : IPP_STATUS_OK;
    const bool made = response && answer <= IPP_STATUS_OK_EVENTS_COMPLETE &&
                      ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    const QString reason = ReasonOf(cupsLastErrorString());
    ippDelete(response);
    httpClose(http);
    out.Discard();
    if (made) return;
    const QString unfinished = sent ? QStringLiteral("The job may still print.") : QStringLiteral("Nothing was printed.");
    if (silent) {
        Fail(sent ? QStringLiteral("The print server \"%1\" did not answer for %2 seconds after it took the job for "
                                   "the printer \"%3\".")
                        .arg(server)
                        .arg(kPrintServerSilenceSeconds)
                        .arg(queue)
                  : QStringLiteral("The print server \"%1\" did not answer for %2 seconds while the job for the "
                                   "printer \"%3\" was being handed over.")
                        .arg(server)
                        .arg(kPrintServerSilenceSeconds)
                        .arg(queue),
             unfinished);
    } else if (response && answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // A refusal, with the print server's reason where it gave one.
        Fail(reason.isEmpty() ? QStringLiteral("The printer \"%1\" refused the print job without a reason.").arg(queue)
                              : QStringLiteral("The printer \"%1\" refused the print job: %2.").arg(queue, reason),
             QStringLiteral("Nothing was printed."));
    } else {
        // No answer that makes a job, and no refusal: the exchange itself
        // broke off.
        Fail(reason.isEmpty()
                 ? QStringLiteral("The print job for the printer \"%1\" failed at the print server \"%2\" without a "
                                  "reason.")
                       .arg(queue, server)
                 : QStringLiteral("The print job for the printer \"%1\" failed at the print server \"%2\": %3.")
                       .arg(queue, server, reason),
             unfinished);
    }
}

void Graphics::Fail(const QString& failure, const QString& outcome) {
    failed_ = true;
    // Nothing more is written: a file written in place keeps what it got,
    // any other is dropped. The box shows once the job is over.
    out_->Discard();
    MsgBox(failure + QStringLiteral("  ") + outcome);
}

void Graphics::SetPageBox(double width, double height) {
    const QRectF printable = printer_->pageLayout().paintRectPoints();
    fit_ = std::min({1.0, printable.width() / width, printable.height() / height});
    Draw([fit = fit_](QPainter& p) {
        p.resetTransform();
        p.scale(fit, fit);
    });
}

// ---- OpenPrinterDialog -----------------------------------------------------

GraphicsRef OpenPrinterDialog(const PrintJob& job, std::nullptr_t, std::nullptr_t) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(job.name);
    QPrintDialog dialog(printer.get());
    // Copies always come out collated, one whole print after the other.
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    if (RunModalDialog(dialog) != QDialog::Accepted) return nullptr;
    return std::make_shared<Graphics>(std::move(printer), job);
}

// ---- StyledTextPrinter -----------------------------------------------------

namespace {

// What the printer lays the paragraphs out with, shared with the pages it
// keeps: a page kept until its copy ends (last page first) holds only where
// it starts and lays its paragraphs out again as it comes out, so a copy
// never holds every paragraph's layout at once.
struct PrintLines {
    QPointer<const QTextDocument> document;
    QFont font;
    QPaintDevice* device = nullptr;
    double width = 0;  // device units
    // The first paragraph of the kept page that came out last: it is the
    // last paragraph of the page that comes out next, when it runs on.
    int keptBlock = -1;
    std::shared_ptr<QTextLayout> keptLayout;

    std::shared_ptr<QTextLayout> Lay(const QTextBlock& block) const {
        const QString text = block.text();
        auto layout = std::make_shared<QTextLayout>(text, font, device);
        QTextOption option;
        option.setWrapMode(WrapModeFor(text));
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        return layout;
    }
    double EmptyLineHeight() const { return QFontMetricsF(font, device).height(); }
};

// Where printing stands: the paragraph, laid out, and its next line.
struct PrintPlace {
    QTextBlock block;
    std::shared_ptr<QTextLayout> layout;
    int nextLine = 0;
};

// Takes the lines that fit the room from the place on, moving it past them:
// `take(layout, line, height above it)`. Every block takes at least one
// line; a line taller than the whole block is taken alone. A kept page
// replays this walk from its start and so draws the very same lines.
template <class Lay, class Take>
void FillBlock(PrintPlace& at, const PrintLines& lines, double room, Lay&& lay, Take&& take) {
    double used = 0;
    bool drewAny = false;
    while (at.block.isValid()) {
        if (at.nextLine >= at.layout->lineCount()) {
            // An empty paragraph still takes one line of the font's height.
            if (at.layout->lineCount() == 0) {
                const double h = lines.EmptyLineHeight();
                if (drewAny && used + h > room) return;
                used += h;
                drewAny = true;
            }
            at.layout.reset();
            at.block = at.block.next();
            if (at.block.isValid()) at.layout = lay(at.block);
            at.nextLine = 0;
            continue;
        }
        const QTextLine line = at.layout->lineAt(at.nextLine);
        if (drewAny && used + line.height() > room) return;
        take(at.layout, at.nextLine, used);
        used += line.height();
        drewAny = true;
        ++at.nextLine;
    }
}

void DrawLine(QPainter& painter, const QTextLayout& layout, int index, const QRectF& clip, double y) {
    painter.save();
    painter.setClipRect(clip);
    const QTextLine line = layout.lineAt(index);
    line.draw(&painter, QPointF(clip.x(), y - line.y()));
    painter.restore();
}

// A kept page's block: where it starts, laid out and drawn again as the page
// comes out.
struct KeptBlock {
    std::shared_ptr<PrintLines> lines;
    int block = 0, line = 0;
    QRectF clip;

    void operator()(QPainter& painter) const {
        PrintLines& l = *lines;
        if (!l.document) return;
        PrintPlace at;
        at.block = l.document->findBlockByNumber(block);
        if (!at.block.isValid()) return;
        at.layout = l.keptBlock == block ? l.keptLayout : l.Lay(at.block);
        at.nextLine = line;
        const std::shared_ptr<QTextLayout> first = at.layout;
        l.keptBlock = -1;
        l.keptLayout.reset();
        FillBlock(at, l, clip.height(), [&](const QTextBlock& b) { return l.Lay(b); },
                  [&](const std::shared_ptr<QTextLayout>& layout, int index, double used) {
                      DrawLine(painter, *layout, index, clip, clip.y() + used);
                  });
        l.keptBlock = block;
        l.keptLayout = first;
    }
};

}  // namespace

struct StyledTextPrinter::State {
    GraphicsRef surface;
    std::shared_ptr<PrintLines> lines = std::make_shared<PrintLines>();
    // The current paragraph laid out, and its next line to draw. On a page
    // that comes out as soon as it is drawn, its lines hold their layout
    // until then, which may be after the printer has moved on.
    PrintPlace at;

    bool AtEnd() const { return !at.block.isValid(); }
};

StyledTextPrinter::StyledTextPrinter(GraphicsRef surface, const QTextDocument& document, const QFont& font,
                                     double width)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.surface = std::move(surface);
    PrintLines& lines = *s.lines;
    lines.document = &document;
    lines.device = &s.surface->Printer();
    lines.font = QFont(font, lines.device);
    lines.width = width * s.surface->Scale();
    s.at.block = document.firstBlock();
    if (s.at.block.isValid()) s.at.layout = lines.Lay(s.at.block);
}

StyledTextPrinter::~StyledTextPrinter() = default;

void StyledTextPrinter::DrawBlock(double x, double y, double height) {
    State& s = *state_;
    const double scale = s.surface->Scale();
    const PrintLines& lines = *s.lines;
    const QRectF clip(x * scale, y * scale, lines.width, height * scale);
    const auto lay = [&](const QTextBlock& b) { return lines.Lay(b); };
    if (s.AtEnd()) return;
    if (!s.surface->PageWanted()) {
        FillBlock(s.at, lines, clip.height(), lay, [](const std::shared_ptr<QTextLayout>&, int, double) {});
    } else if (s.surface->KeepsPages()) {
        s.surface->Draw(KeptBlock{s.lines, s.at.block.blockNumber(), s.at.nextLine, clip});
        FillBlock(s.at, lines, clip.height(), lay, [](const std::shared_ptr<QTextLayout>&, int, double) {});
    } else {
        FillBlock(s.at, lines, clip.height(), lay,
                  [&](const std::shared_ptr<QTextLayout>& layout, int index, double used) {
                      s.surface->Draw([layout, index, clip, at = clip.y() + used](QPainter& painter) {
                          DrawLine(painter, *layout, index, clip, at);
                      });
                  });
    }
}

bool StyledTextPrinter::Eof() const {
    // Lines all drawn, and no paragraph left; or nothing more to draw on.
    State& s = *state_;
    if (s.surface->Failed()) return true;
    while (!s.AtEnd() && s.at.nextLine >= s.at.layout->lineCount() && s.at.layout->lineCount() > 0) {
        s.at.block = s.at.block.next();
        s.at.layout = s.at.block.isValid() ? s.lines->Lay(s.at.block) : nullptr;
        s.at.nextLine = 0;
    }
    return s.AtEnd();
}
