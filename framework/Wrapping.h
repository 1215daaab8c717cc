// How a text wraps: at word boundaries, unless its words are long enough to
// make that slow. One rule for every place that lays a text out in lines:
// the text areas, the message dialog and the styled-text printer.
#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QTextOption>

class QPlainTextEdit;

// The parts of a text between the places where a line may break: the units
// that wrapping at word boundaries never splits, line ends included.
// `each(from, length)` returns whether to go on.
template <class Each>
void ForEachBreakUnit(QStringView text, Each&& each) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        if (at > from && !each(from, at - from)) return;
        from = at;
    }
}

// Wrapping at word boundaries, and anywhere only where a word is longer than
// a line, looks for each line's break through the rest of the word: laying
// out a paragraph costs about the sum of the squares of its words' lengths
// (a word of a megabyte takes most of a minute). A text with a paragraph
// whose words cost more than a budget wraps anywhere; every other text wraps
// at word boundaries.
QTextOption::WrapMode WrapModeFor(QStringView text);

// Keeps the area's word-wrap mode by that rule as its text changes, starting
// from the text it holds now. Only paragraphs long enough to exceed the
// budget are ever looked through, and of those only the ones an edit
// touched, so typing into a large note costs nothing extra.
void KeepWrapModeFitting(QPlainTextEdit& area);

// Sets the area's whole text (setPlainText) with the mode that rule gives
// the new text in place before Qt lays any of it out: Qt lays out the
// paragraphs that show inside setPlainText, before the change is told to
// anyone, and a word of half a megabyte laid out at word boundaries there
// holds the program for seconds. The old text is not laid out again at
// word boundaries either. Every whole text of a text area is set through
// this, each long paragraph looked through once; the area is kept fitting
// from then on.
void SetPlainTextFitting(QPlainTextEdit& area, const QString& text);
