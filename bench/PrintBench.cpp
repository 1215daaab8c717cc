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
// prints the peak memory of printing a note of that many MB, each print in a
// process of its own (the largest resident set, getrusage): ours in order and
// last page first, the bare side's loop of the timed runs (the peer that does
// the same work, and the one the ratio is taken against), and Qt's
// QTextDocument::print. The figure that counts is what the print adds to the
// process that holds the note: its peak less its resident set before the
// print. Each row's PDF is read back for its page count and the note's lines
// it holds, since QTextDocument::print lays the text out on margins of its
// own and, on a note of more than about 10 MB, silently writes only some of
// the pages: a row that lost lines is marked SHORT, and its memory is no
// figure to compare.
#include "bench/BenchSupport.h"
#include "framework/Printing.h"
#include "framework/StyledTextPrinter.h"
#include "print/PageLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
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

// One print in this process: prints "MEMORY <before MB> <peak MB>".
int MemoryChild(int mb, const QString& side, const QString& path) {
    const QString note = Note(qsizetype(mb) * 1024 * 1024);
    double before = 0;
    if (side == QLatin1String("qt")) {
        QTextDocument document;
        document.setPlainText(note);
        before = ResidentMb();
        auto printer = PdfPrinter(path);
        document.print(printer.get());
    } else {
        QPlainTextEdit area;
        area.setPlainText(note);
        before = ResidentMb();
        if (side == QLatin1String("bare")) PrintBare(area, path, PageLayout::TimeStamp());
        else PrintOurs(area, path, PageLayout::TimeStamp(), side == QLatin1String("ours-reversed"));
    }
    std::printf("MEMORY %.1f %.1f\n", before, PeakMb());
    return 0;
}

// The page count of a PDF, as its reader sees it.
int PdfPages(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        Fail(QStringLiteral("pdfinfo failed on %1").arg(path));
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    Fail(QStringLiteral("pdfinfo gave no page count for %1").arg(path));
}

// How many of the note's lines (numbered 0 to lines - 1) a PDF holds, each
// counted once, and how many it holds more than once.
struct Held {
    qsizetype lines = 0, repeated = 0;
};

Held NoteLinesIn(const QString& path, qsizetype lines) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        Fail(QStringLiteral("pdftotext failed on %1").arg(path));
    const QByteArray text = process.readAllStandardOutput();
    std::vector<bool> seen(size_t(lines), false);
    Held held;
    const QByteArray mark("Line ");
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + 1)) {
        qsizetype end = at + mark.size();
        qsizetype number = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') number = number * 10 + (text[end++] - '0');
        if (end == at + mark.size() || end >= text.size() || text[end] != ':' || number >= lines) continue;
        if (seen[size_t(number)]) ++held.repeated;
        else ++held.lines, seen[size_t(number)] = true;
    }
    return held;
}

QString Count(qsizetype n) { return QLocale(QLocale::English).toString(n); }

int MemoryRows(int mb) {
    QTemporaryDir dir;
    const qsizetype lines = Note(qsizetype(mb) * 1024 * 1024).count(QLatin1Char('\n'));
    std::printf(
        "peak memory printing a %d MB note (%s lines) to PDF, each print in a process of its own (MB);\n"
        "added = peak less the resident set before the print; the ratio is added against the bare drawing loop,\n"
        "which lays out and draws the same lines as ours on the same pages; pages and lines are read back from each "
        "PDF\n\n",
        mb, qPrintable(Count(lines)));
    std::printf("%-30s %8s %8s %8s %8s %7s  %s\n", "", "before", "peak", "added", "ratio", "pages", "note lines");
    struct Row {
        const char* side;
        const char* name;
    };
    const Row rows[] = {{"ours", "ours, in order"},
                        {"ours-reversed", "ours, last page first"},
                        {"bare", "bare QTextLayout/QPainter loop"},
                        {"qt", "QTextDocument::print"}};
    struct Measured {
        double before = 0, peak = 0;
        int pages = 0;
        Held held;
    };
    Measured measured[4];
    const Measured& loop = measured[2];
    for (int i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        Measured& m = measured[i];
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(row.side)));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-child"), QString::number(mb), QString::fromLatin1(row.side), pdf});
        if (!child.waitForFinished(1800000) || child.exitCode() != 0)
            Fail(QStringLiteral("the %1 print failed: %2")
                     .arg(QString::fromLatin1(row.side), QString::fromLocal8Bit(child.readAllStandardError())));
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("MEMORY ")) std::sscanf(line.constData(), "MEMORY %lf %lf", &m.before, &m.peak);
        if (m.peak <= 0) Fail(QStringLiteral("the %1 print gave no figure").arg(QString::fromLatin1(row.side)));
        m.pages = PdfPages(pdf);
        m.held = NoteLinesIn(pdf, lines);
        QFile::remove(pdf);
    }
    for (int i = 0; i < 4; ++i) {
        const Measured& m = measured[i];
        const double added = m.peak - m.before;
        QString what = m.held.lines == lines ? QStringLiteral("all") : Count(m.held.lines);
        if (m.held.lines < lines)
            what += QStringLiteral("   SHORT: %1 of %2 lines, on %3 %4 where the loop prints %5")
                        .arg(Count(m.held.lines), Count(lines), Count(m.pages),
                             m.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"), Count(loop.pages));
        if (m.held.repeated > 0) what += QStringLiteral("   REPEATED: %1 lines twice").arg(Count(m.held.repeated));
        std::printf("%-30s %8.1f %8.1f %8.1f %7.2fx %7s  %s\n", rows[i].name, m.before, m.peak, added,
                    added / (loop.peak - loop.before), qPrintable(Count(m.pages)), qPrintable(what));
    }
    const Measured &ours = measured[0], &reversed = measured[1], &qt = measured[3];
    if (qt.held.lines == lines && qt.pages != loop.pages)
        std::printf("\nQTextDocument::print lays the note out on margins of its own: %s pages against the loop's %s\n",
                    qPrintable(Count(qt.pages)), qPrintable(Count(loop.pages)));
    std::printf("\npeak, ours / bare loop: in order %.2fx, last page first %.2fx; last page first / in order %.2fx\n",
                ours.peak / loop.peak, reversed.peak / loop.peak, reversed.peak / ours.peak);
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
