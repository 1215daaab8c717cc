// The one wrap rule for every text area and message (see Wrapping.h).
#include "framework/Wrapping.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace {

// What wrapping one paragraph at word boundaries may cost, counted in
// characters squared: a word of 32,000 characters takes some 50 ms.
constexpr double kWordWrapBudget = 1e9;

// A paragraph's cost is at most its length squared: one this short never
// exceeds the budget and is not looked through.
constexpr qsizetype kLongestCheap = 31622;
static_assert(double(kLongestCheap) * kLongestCheap <= kWordWrapBudget, "a short paragraph is cheap");

// True when the parts of the paragraph between the places where a line may
// break cost more than the budget.
bool Costly(QStringView paragraph) {
    if (paragraph.size() <= kLongestCheap) return false;
    double cost = 0;
    ForEachBreakUnit(paragraph, [&](qsizetype, qsizetype length) {
        cost += double(length) * double(length);
        return cost <= kWordWrapBudget;
    });
    return cost > kWordWrapBudget;
}

// Besides the line feed, what ends a paragraph when a text is put into a
// document: a carriage return (alone, or with the line feed after it), the
// paragraph separator and the marks Qt keeps for the edges of its frames.
bool EndsAParagraphInADocument(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1;
}

// The paragraphs of a text longer than a cheap one, in order, split where a
// document splits it into blocks. `each(paragraph)` returns whether to go
// on. A line that starts in a stretch as long as a cheap paragraph and ends
// within it is short, and so are the lines after it up to the stretch's
// last line feed: each step reads back from the stretch's end to that line
// feed only, and goes on after it, so an ordinary text is hardly read at
// all. Only a line longer than a cheap paragraph is looked through for the
// other ends of a paragraph.
template <class Each>
void ForEachLongParagraph(QStringView text, Each&& each) {
    qsizetype from = 0;  // where a line starts
    while (text.size() - from > kLongestCheap) {
        const qsizetype lastEnd = text.mid(from, kLongestCheap + 1).lastIndexOf(QLatin1Char('\n'));
        if (lastEnd >= 0) {
            from += lastEnd + 1;
            continue;
        }
        qsizetype end = text.indexOf(QLatin1Char('\n'), from + kLongestCheap + 1);
        if (end < 0) end = text.size();
        qsizetype start = from;
        for (qsizetype at = from; at <= end; ++at) {
            if (at < end && !EndsAParagraphInADocument(text[at])) continue;
            // A carriage return before the line feed leaves an empty
            // paragraph here, which is never long.
            if (at - start > kLongestCheap && !each(text.mid(start, at - start))) return;
            start = at + 1;
        }
        from = end + 1;
    }
}

// Marks a costly paragraph of a document while it stands. The document owns
// its blocks' data and deletes it with the block (an edit that removes or
// joins paragraphs, a new text), so the count of costly paragraphs stays
// right without looking at the paragraphs that are gone.
class CostlyMark : public QTextBlockUserData {
public:
    explicit CostlyMark(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~CostlyMark() override { --*count_; }

private:
    std::shared_ptr<int> count_;
};

class WrapKeeper : public QObject {
public:
    explicit WrapKeeper(QPlainTextEdit& area)
        : QObject(&area), area_(area), ordinary_(area.wordWrapMode()), costly_(std::make_shared<int>(0)) {
        QTextDocument* document = area.document();
        connect(document, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
            if (!replacing_) Changed(position, added);
        });
        Changed(0, document->characterCount());
    }

    // A new text in place of the old one. The mode it needs is set before
    // Qt lays any of it out: setPlainText lays out the paragraphs that show
    // inside the one edit block that holds the change, before
    // contentsChange tells of it. A mode that wraps the new text anywhere is
    // set before the text, one that wraps at word boundaries after it, so
    // neither text is ever laid out at word boundaries when it needs
    // wrapping anywhere. Each long paragraph is looked through once.
    void Replace(const QString& text) {
        std::vector<LongParagraph> verdicts;
        bool anyCostly = false;
        ForEachLongParagraph(text, [&](QStringView paragraph) {
            verdicts.push_back({paragraph.size(), Costly(paragraph)});
            anyCostly = anyCostly || verdicts.back().costly;
            return true;
        });
        if (anyCostly && area_.wordWrapMode() != QTextOption::WrapAnywhere)
            area_.setWordWrapMode(QTextOption::WrapAnywhere);
        {
            const QScopedValueRollback<bool> replacing(replacing_, true);
            area_.setPlainText(text);
        }
        MarkAll(verdicts);
    }

private:
    struct LongParagraph {
        qsizetype length;
        bool costly;
    };

    // The paragraphs from the one at the position to the one at the end of
    // what was added are looked at again; a paragraph that was removed or
    // joined to another took its mark with it.
    void Changed(int position, int added) {
        const QTextDocument* document = area_.document();
        QTextBlock last = document->findBlock(position + added);
        if (!last.isValid()) last = document->lastBlock();
        for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
            Mark(block, block.length() > kLongestCheap && Costly(block.text()));
            if (block == last) break;
        }
        Apply();
    }

    // Every paragraph of a new text, with the verdicts on its long ones
    // given in order. The paragraphs are split as the document splits them;
    // should a long one not be the next one given, it and the rest are
    // looked through after all.
    void MarkAll(const std::vector<LongParagraph>& verdicts) {
        size_t next = 0;
        for (QTextBlock block = area_.document()->begin(); block.isValid(); block = block.next()) {
            const qsizetype length = block.length() - 1;  // without its paragraph end
            if (length <= kLongestCheap) {
                Mark(block, false);
                continue;
            }
            bool costly;
            if (next < verdicts.size() && verdicts[next].length == length) {
                costly = verdicts[next++].costly;
            } else {
                next = verdicts.size();
                costly = Costly(block.text());
            }
            Mark(block, costly);
        }
        Apply();
    }

    void Mark(QTextBlock block, bool costly) {
        const bool marked = dynamic_cast<CostlyMark*>(block.userData()) != nullptr;
        if (costly && !marked) block.setUserData(new CostlyMark(costly_));
        else if (!costly && marked) block.setUserData(nullptr);
    }

    void Apply() {
        const QTextOption::WrapMode mode = *costly_ > 0 ? QTextOption::WrapAnywhere : ordinary_;
        if (area_.wordWrapMode() != mode) area_.setWordWrapMode(mode);
    }

    QPlainTextEdit& area_;
    const QTextOption::WrapMode ordinary_;
    const std::shared_ptr<int> costly_;
    bool replacing_ = false;
};

}  // namespace

QTextOption::WrapMode WrapModeFor(QStringView text) {
    bool costly = false;
    ForEachLongParagraph(text, [&](QStringView paragraph) { return !(costly = Costly(paragraph)); });
    return costly ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

namespace {

WrapKeeper& KeeperOf(QPlainTextEdit& area) {
    for (QObject* child : area.children())
        if (auto* keeper = dynamic_cast<WrapKeeper*>(child)) return *keeper;
    return *new WrapKeeper(area);
}

}  // namespace

void KeepWrapModeFitting(QPlainTextEdit& area) { KeeperOf(area); }

void SetPlainTextFitting(QPlainTextEdit& area, const QString& text) { KeeperOf(area).Replace(text); }
