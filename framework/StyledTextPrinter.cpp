// The styled text printer: paragraphs laid out once for the printer, drawn
// in blocks of whole lines, and laid out again for pages kept to come out
// last first (see StyledTextPrinter.h).
#include "framework/StyledTextPrinter.h"

#include "framework/Wrapping.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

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
template <class Take>
void FillBlock(PrintPlace& at, const PrintLines& lines, double room, Take&& take) {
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
            if (at.block.isValid()) at.layout = lines.Lay(at.block);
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
        FillBlock(at, l, clip.height(), [&](const std::shared_ptr<QTextLayout>& layout, int index, double used) {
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
    // True when the current paragraph has lines and every one of them has
    // been drawn. A paragraph laid out without lines is left to the next
    // block, which gives it the height of an empty line.
    bool ParagraphDrawn() const { return at.nextLine >= at.layout->lineCount() && at.layout->lineCount() > 0; }
    // Moves past a paragraph whose lines are all drawn, to the next one laid
    // out: the place a block starts from.
    void SkipDrawnParagraph() {
        if (AtEnd() || !ParagraphDrawn()) return;
        at.block = at.block.next();
        at.layout = at.block.isValid() ? lines->Lay(at.block) : nullptr;
        at.nextLine = 0;
    }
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
    s.SkipDrawnParagraph();
    if (s.AtEnd()) return;
    if (!s.surface->PageWanted()) {
        FillBlock(s.at, lines, clip.height(), [](const std::shared_ptr<QTextLayout>&, int, double) {});
    } else if (s.surface->KeepsPages()) {
        s.surface->Draw(KeptBlock{s.lines, s.at.block.blockNumber(), s.at.nextLine, clip});
        FillBlock(s.at, lines, clip.height(), [](const std::shared_ptr<QTextLayout>&, int, double) {});
    } else {
        FillBlock(s.at, lines, clip.height(), [&](const std::shared_ptr<QTextLayout>& layout, int index, double used) {
            s.surface->Draw([layout, index, clip, at = clip.y() + used](QPainter& painter) {
                DrawLine(painter, *layout, index, clip, at);
            });
        });
    }
}

bool StyledTextPrinter::Eof() const {
    // Lines all drawn, and no paragraph left; or nothing more to draw on.
    const State& s = *state_;
    if (s.surface->Failed() || s.AtEnd()) return true;
    return s.ParagraphDrawn() && !s.at.block.next().isValid();
}
