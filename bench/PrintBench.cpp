// Printing a note of about 1 MB and 10 MB to PDF: our path (the framework's
// surface and whole-line printer under the program's page layout, as the
// print command runs it once the dialog is answered) beside bare Qt doing the
// same job by hand, in one run.
//
//   morvellan_print_bench [--sizes 1,10] [--reps 5]
//
// Both sides print the same pages: the same printer set-up (PDF, high
// resolution, the default paper), the text laid out paragraph by paragraph
// with QTextLayout at 492 points in the text area's font, as many whole lines
// per page as fit 672 points, and a footer in bold Courier on every page. The
// bare side is one QPainter on a QPrinter with a loop of its own. Before the
// timed runs each side prints once untimed (fonts and glyph caches warm), and
// the two PDFs are checked to hold the same text page for page. The runs
// alternate between the sides; the table gives the median time of each side
// and the ratio ours / bare Qt as the median of the runs' ratios, each with
// its smallest and largest.
//
//   morvellan_print_bench --memory 10
//
// prints the peak memory of printing a note of that many MB, in order and
// last page first, each in a process of its own (the largest resident set,
// getrusage), beside bare Qt's QTextDocument::print of the same text in the
// same orders. The figure that counts is what the print adds to the process
// that holds the note: its peak less its resident set before the print.
#include "bench/BenchSupport.h"
#include "framework/Printing.h"
#include "framework/StyledTextPrinter.h"
#include "print/PageLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using bench::Fail;
using bench::SpreadOf;

namespace {

QString Note(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, again and again.\n").arg(i);
    return text;
}

std::unique_ptr<QPrinter> PdfPrinter(const QString& path, bool lastFirst = false) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    if (lastFirst) printer->setPageOrder(QPrinter::LastPageFirst);
    return printer;
}

// Our path; returns the number of pages.
int PrintOurs(const QPlainTextEdit& area, const QString& path, const QString& stamp, bool lastFirst = false) {
    using namespace PageLayout;
    auto g = std::make_shared<Graphics>(PdfPrinter(path, lastFirst));
    ApplyPageSettings(*g);
    int pages = 0;
    PrintPages(
        *g, [&] { return std::make_shared<StyledTextPrinter>(g, *area.document(), area.font(), kBlockWidth); }, stamp,
        [&](Graphics&) { ++pages; });
    return pages;
}

// Bare Qt, the same pages by hand.
int PrintBare(const QPlainTextEdit& area, const QString& path, const QString& stamp) {
    auto printer = PdfPrinter(path);
    QPainter painter(printer.get());
    const double s = printer->resolution() / 72.0;
    const QRectF printable = printer->pageLayout().paintRectPoints();
    const double fit = std::min({1.0, printable.width() / 540, printable.height() / 720});
    painter.scale(fit, fit);
    QFont footerFont(QStringLiteral("Courier"));
    footerFont.setPointSizeF(10);
    footerFont.setBold(true);
    footerFont = QFont(footerFont, printer.get());
    const QFont body(area.font(), printer.get());
    const double width = 492 * s, room = 672 * s;
    const QPointF origin(36 * s, 36 * s);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    int page = 1;
    double used = 0;
    bool drewAny = false;
    const auto footer = [&] {
        painter.setFont(footerFont);
        painter.drawText(QPointF(40 * s, 720 * s), QStringLiteral("page ") + QString::number(page));
        painter.drawText(QPointF(100 * s, 720 * s), stamp);
    };
    const auto roomFor = [&](double height) {
        if (drewAny && used + height > room) {
            footer();
            printer->newPage();
            ++page;
            used = 0;
            drewAny = false;
        }
    };
    for (QTextBlock block = area.document()->firstBlock(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), body, printer.get());
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (layout.lineCount() == 0) {
            const double h = QFontMetricsF(body, printer.get()).height();
            roomFor(h);
            used += h;
            drewAny = true;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            roomFor(line.height());
            line.draw(&painter, QPointF(origin.x(), origin.y() + used - line.y()));
            used += line.height();
            drewAny = true;
        }
    }
    footer();
    return page;
}

QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        Fail(QStringLiteral("pdftotext failed on %1").arg(path));
    return QString::fromUtf8(process.readAllStandardOutput());
}

double Ms(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

// ---- peak memory --------------------------------------------------------------

// The resident set now and at its largest so far, in MB.
double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One print in this process: prints "MEMORY <before MB> <peak MB> <pages>".
int MemoryChild(int mb, const QString& side, const QString& path) {
    const bool lastFirst = side.endsWith(QLatin1String("-reversed"));
    const QString note = Note(qsizetype(mb) * 1024 * 1024);
    int pages = 0;
    double before = 0;
    if (side.startsWith(QLatin1String("ours"))) {
        QPlainTextEdit area;
        area.setPlainText(note);
        before = ResidentMb();
        pages = PrintOurs(area, path, PageLayout::TimeStamp(), lastFirst);
    } else {
        QTextDocument document;
        document.setPlainText(note);
        before = ResidentMb();
        auto printer = PdfPrinter(path, lastFirst);
        document.print(printer.get());
        pages = -1;  // laid out on the printer's pages inside print()
    }
    std::printf("MEMORY %.1f %.1f %d\n", before, PeakMb(), pages);
    return 0;
}

int MemoryRows(int mb) {
    QTemporaryDir dir;
    std::printf("peak memory printing a %d MB note to PDF, each print in a process of its own (MB)\n\n", mb);
    std::printf("%-28s %8s %8s %8s %6s\n", "", "before", "peak", "added", "pages");
    double added[4] = {}, peaks[4] = {};
    const char* sides[] = {"ours", "ours-reversed", "qt", "qt-reversed"};
    const char* names[] = {"ours, in order", "ours, last page first", "bare Qt QTextDocument::print",
                           "bare Qt, last page first"};
    for (int i = 0; i < 4; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-child"), QString::number(mb), QString::fromLatin1(sides[i]),
                     dir.filePath(QStringLiteral("%1.pdf").arg(i))});
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            Fail(QStringLiteral("the %1 print failed: %2")
                     .arg(sides[i], QString::fromLocal8Bit(child.readAllStandardError())));
        double before = 0, peak = 0;
        int pages = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("MEMORY ")) std::sscanf(line.constData(), "MEMORY %lf %lf %d", &before, &peak, &pages);
        if (peak <= 0) Fail(QStringLiteral("the %1 print gave no figure").arg(sides[i]));
        added[i] = peak - before;
        peaks[i] = peak;
        std::printf("%-28s %8.1f %8.1f %8.1f %6s\n", names[i], before, peak, added[i],
                    pages < 0 ? "-" : qPrintable(QString::number(pages)));
        std::fflush(stdout);
    }
    std::printf(
        "\npeak, last page first / in order: ours %.2fx, bare Qt %.2fx; "
        "ours / bare Qt: in order %.2fx, last page first %.2fx\n",
        peaks[1] / peaks[0], peaks[3] / peaks[2], peaks[0] / peaks[2], peaks[1] / peaks[3]);
    std::printf(
        "added by the print, last page first / in order: ours %.2fx, bare Qt %.2fx; "
        "ours / bare Qt: in order %.2fx, last page first %.2fx\n",
        added[1] / added[0], added[3] / added[2], added[0] / added[2], added[1] / added[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(std::atoi(argv[2]), QString::fromLatin1(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc == 3 && qstrcmp(argv[1], "--memory") == 0) return MemoryRows(std::max(1, std::atoi(argv[2])));
    std::vector<int> sizes{1, 10};
    int reps = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(','))) sizes.push_back(n.toInt());
        } else if (args[i] == QLatin1String("--reps")) {
            reps = std::max(1, args[i + 1].toInt());
        }
    }
    QTemporaryDir dir;
    const QString stamp = PageLayout::TimeStamp();
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")), bare = dir.filePath(QStringLiteral("bare.pdf"));

    std::printf("print to PDF, %d runs a size after one untimed run a side; ms as median [min, max]\n", reps);
    for (int mb : sizes) {
        QPlainTextEdit area;
        area.setPlainText(Note(qsizetype(mb) * 1024 * 1024));
        // Warm both sides, and check that they print the same pages.
        const int pages = PrintOurs(area, ours, stamp);
        if (PrintBare(area, bare, stamp) != pages) Fail(QStringLiteral("the two sides print different page counts"));
        if (PdfText(ours) != PdfText(bare))
            Fail(QStringLiteral("the two sides print different pages at %1 MB").arg(mb));

        std::vector<double> oursMs, bareMs, ratios;
        for (int r = 0; r < reps; ++r) {
            double a = 0, b = 0;
            // Alternate which side goes first.
            if (r % 2 == 0) {
                a = Ms([&] { PrintOurs(area, ours, stamp); });
                b = Ms([&] { PrintBare(area, bare, stamp); });
            } else {
                b = Ms([&] { PrintBare(area, bare, stamp); });
                a = Ms([&] { PrintOurs(area, ours, stamp); });
            }
            oursMs.push_back(a);
            bareMs.push_back(b);
            ratios.push_back(a / b);
        }
        const auto o = SpreadOf(oursMs), q = SpreadOf(bareMs), k = SpreadOf(ratios);
        std::printf("%3d MB, %5d pages: ours %8.0f [%.0f, %.0f]  bare Qt %8.0f [%.0f, %.0f]  ratio %.2f [%.2f, %.2f]\n",
                    mb, pages, o.median, o.min, o.max, q.median, q.min, q.max, k.median, k.min, k.max);
        std::fflush(stdout);
    }
    return 0;
}
