// The printer of a text area's text: its paragraphs laid out at a fixed width
// and drawn on a page surface in blocks of whole lines.
#pragma once

#include "framework/Printing.h"

#include <memory>

class QFont;
class QTextDocument;

// Draws a text area's text in blocks of whole lines, laid out at a fixed
// width in the area's font. Every block takes at least one line, so a loop
// of DrawBlock until EOF always ends; no line is cut across two blocks.
class StyledTextPrinter {
public:
    StyledTextPrinter(GraphicsRef surface, const QTextDocument& document, const QFont& font, double width);
    ~StyledTextPrinter();
    StyledTextPrinter(const StyledTextPrinter&) = delete;
    StyledTextPrinter& operator=(const StyledTextPrinter&) = delete;

    // Draws the lines that fit the height, from the top left at x, y (points).
    void DrawBlock(double x, double y, double height);
    // True once every line has been drawn, or once the surface's job has
    // failed and nothing more can be drawn. (EOF itself is the C library's
    // macro, so the name cannot be spelled that way in C++.)
    bool Eof() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
using StyledTextPrinterRef = std::shared_ptr<StyledTextPrinter>;
