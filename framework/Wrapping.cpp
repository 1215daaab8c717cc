// The one wrap rule for every text area and message (see Wrapping.h).
#include "framework/Wrapping.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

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
        connect(document, &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { Changed(position, added); });
        Changed(0, document->characterCount());
    }

private:
    // The paragraphs from the one at the position to the one at the end of
    // what was added are looked at again; a paragraph that was removed or
    // joined to another took its mark with it.
    void Changed(int position, int added) {
        const QTextDocument* document = area_.document();
        QTextBlock last = document->findBlock(position + added);
        if (!last.isValid()) last = document->lastBlock();
        for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
            Check(block);
            if (block == last) break;
        }
        const QTextOption::WrapMode mode = *costly_ > 0 ? QTextOption::WrapAnywhere : ordinary_;
        if (area_.wordWrapMode() != mode) area_.setWordWrapMode(mode);
    }

    void Check(QTextBlock& block) {
        const bool costly = block.length() > kLongestCheap && Costly(block.text());
        const bool marked = dynamic_cast<CostlyMark*>(block.userData()) != nullptr;
        if (costly && !marked) block.setUserData(new CostlyMark(costly_));
        else if (!costly && marked) block.setUserData(nullptr);
    }

    QPlainTextEdit& area_;
    const QTextOption::WrapMode ordinary_;
    const std::shared_ptr<int> costly_;
};

}  // namespace

QTextOption::WrapMode WrapModeFor(QStringView text) {
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0) end = text.size();
        if (Costly(text.mid(from, end - from))) return QTextOption::WrapAnywhere;
        from = end + 1;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void KeepWrapModeFitting(QPlainTextEdit& area) { new WrapKeeper(area); }
