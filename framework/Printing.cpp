// The page surface of a print job (page range, copies, last page first, the
// PDF written to a file or for a printer) and the print dialog that starts it.
#include "framework/Printing.h"

#include "framework/CupsJob.h"
#include "framework/Dialogs.h"
#include "framework/FileError.h"
#include "framework/Modal.h"
#include "framework/PrintServerCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageRanges>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

using Page = std::vector<std::function<void(QPainter&)>>;

// The print system's option that holds the dialog's choices for a CUPS
// printer (job sheets, page set, pages per sheet, the printer's own
// settings), as name, value, name, value ... It is the key under which Qt's
// CUPS print engine keeps them (PPK_CupsOptions, in Qt's private qcups
// code): not part of Qt's public API, but the same value through the Qt 6
// releases. Where the print engine has no such property (one without CUPS),
// the list is empty: the job goes with the choices QPrinter itself holds
// (paper, orientation, copies, sides, colour, page range) and without the
// CUPS-only ones.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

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
    Page page;               // the current page, as drawn so far
    std::vector<Page> kept;  // this copy's pages, when the last comes first
    int sheets = 0;

    // What became of a print that stopped: for a file written whole or the
    // printer's, nothing at all, since neither is put out unfinished.
    QString Outcome(const QString& inPlace) const {
        return saveFile || toPrinter ? QStringLiteral("Nothing was printed.") : inPlace;
    }
    QString WriteFailure(const QString& reason) const {
        if (toPrinter)
            return QStringLiteral(
                       "Could not write the print job for the printer \"%1\" to the temporary file \"%2\": %3.")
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

bool Graphics::PageWanted() const { return !failed_ && (out_->ranges.isEmpty() || out_->ranges.contains(page_)); }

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
    if (out.lastFirst) out.kept.push_back(std::move(page));
    else PutOut(page);
}

void Graphics::PutOut(const Page& page) {
    Output& out = *out_;
    if (failed_) return;
    // The first page out opens the PDF; every later one takes a new sheet.
    if (!(out.painter.isActive() ? NewSheet() : OpenPdf())) return;
    for (const auto& paint : page) paint(out.painter);
    ++out.sheets;
}

bool Graphics::OpenPdf() {
    Output& out = *out_;
    if (!OpenFile()) return false;
    out.writer = std::make_unique<QPdfWriter>(out.file.get());
    out.writer->setTitle(job_.name);
    out.writer->setCreator(QCoreApplication::applicationName());
    out.writer->setResolution(printer_->resolution());
    out.writer->setPageLayout(printer_->pageLayout());
    if (!out.painter.begin(out.writer.get())) {
        Fail(out.FileFailure(), QStringLiteral("Nothing was printed."));
        return false;
    }
    return true;
}

bool Graphics::OpenFile() {
    Output& out = *out_;
    if (out.toPrinter) {
        // The folder the user's TMPDIR names, as it is: one that does not
        // exist is told, not swapped for another.
        QString folder = qEnvironmentVariable("TMPDIR");
        if (folder.isEmpty()) folder = QStringLiteral("/tmp");
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        out.path = folder + QStringLiteral("/morvellan-XXXXXX.pdf");
        auto file = std::make_unique<QTemporaryFile>(out.path);  // owner only
        if (!file->open()) {
            Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
            return false;
        }
        out.path = file->fileName();
        out.file = std::move(file);
    } else if (QFileInfo(out.path).exists() && !QFileInfo(out.path).isFile()) {
        // A device or a pipe is written in place: it keeps no bytes to
        // protect, and cannot be replaced. A folder fails to open here, with
        // the system's reason.
        auto file = std::make_unique<QFile>(out.path);
        if (!file->open(QIODevice::WriteOnly)) {
            Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
            return false;
        }
        out.file = std::move(file);
    } else {
        // Written whole beside the chosen file, which it replaces once
        // complete; an existing file stays as it was when the print fails.
        // Readable by its owner only before a byte is written.
        auto file = std::make_unique<QSaveFile>(out.path);
        file->setDirectWriteFallback(false);
        if (!file->open(QIODevice::WriteOnly) ||
            !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            Fail(out.WriteFailure(file->errorString()), QStringLiteral("Nothing was printed."));
            return false;
        }
        out.saveFile = file.get();
        out.file = std::move(file);
    }
    return true;
}

bool Graphics::NewSheet() {
    Output& out = *out_;
    // Each finished page is written as the next begins; a write that fails
    // leaves its reason on the file.
    errno = 0;
    out.writer->newPage();
    if (out.file->error() != QFileDevice::NoError) {
        Fail(out.FileFailure(), out.Outcome(QStringLiteral("Printing stopped before the last page.")));
        return false;
    }
    return true;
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
    const std::optional<CupsJobFailure> failure = SubmitPdfToCups(*printer_, out.cupsOptions, out.path, job_.name);
    out.Discard();
    if (failure) Fail(failure->failure, failure->outcome);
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

GraphicsRef OpenPrinterDialog(const PrintJob& job) {
    // The printer and its dialog ask the print server on this thread, each
    // request waiting on it for a minute: it is asked first, bounded, while
    // the program still serves a quit.
    switch (AskPrintServer()) {
    case PrintServerAnswer::Answered: break;
    case PrintServerAnswer::Quit: return nullptr;
    case PrintServerAnswer::Silent:
        MsgBox(QStringLiteral("The print server \"%1\" did not answer for %2 seconds, so the print dialog was not "
                              "opened.  Nothing was printed.")
                   .arg(PrintServerName())
                   .arg(kPrintServerSilenceSeconds));
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(job.name);
    QPrintDialog dialog(printer.get());
    // Copies always come out collated, one whole print after the other.
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    if (RunModalDialog(dialog) != QDialog::Accepted) return nullptr;
    return std::make_shared<Graphics>(std::move(printer), job);
}
