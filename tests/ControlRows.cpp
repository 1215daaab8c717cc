/*
 * Turns a window's controls into comparable rows and prints one row readably, so a failed table
 * comparison shows every field. ControlRowsOf reads each control's native Qt widget for geometry
 * and font, so the rows reflect what Qt laid out. For labels and push buttons it adds their
 * kind-specific fields.
 */
#include "tests/ControlRows.h"

#include "framework/Controls.h"
#include "framework/Window.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

namespace harness {

// gtest finds this overload by argument-dependent lookup in namespace harness and uses it instead
// of a byte dump when an assertion on rows fails.
void PrintTo(const ControlRow& r, std::ostream* os) {
    *os << r.name.toStdString() << " " << r.kind.toStdString() << " (" << r.geometry.x() << "," << r.geometry.y() << " "
        << r.geometry.width() << "x" << r.geometry.height() << ") \"" << r.text.toStdString() << "\" "
        << r.family.toStdString() << " " << r.pixelSize << "px" << (r.bold ? " bold" : "") << " align " << r.align
        << (r.wrap ? " wrap" : "") << (r.isDefault ? " default" : "") << (r.isCancel ? " cancel" : "");
}

std::vector<ControlRow> ControlRowsOf(const Window& window) {
    std::vector<ControlRow> rows;
    for (const auto& control : window.Controls()) {
        ControlRow row;
        row.name = control->Name();
        // Controls that are not a RectControl have no native widget; they are skipped, and the
        // name already set goes with them.
        auto rect = std::dynamic_pointer_cast<RectControl>(control);
        if (!rect) continue;
        QWidget* widget = rect->NativeWidget();
        row.geometry = widget->geometry();
        row.family = widget->font().family();
        // QFontInfo reports the pixel size the font resolved to, which exists even for a font set
        // in points, where font().pixelSize() gives -1.
        row.pixelSize = QFontInfo(widget->font()).pixelSize();
        row.bold = widget->font().bold();
        if (auto label = std::dynamic_pointer_cast<Label>(control)) {
            auto* qlabel = static_cast<QLabel*>(widget);
            row.kind = QStringLiteral("Label");
            row.text = label->Text();
            // Only the horizontal bits are kept: AlignRight|AlignVCenter gives the value of
            // AlignRight, so vertical placement never affects the row.
            row.align = static_cast<int>(qlabel->alignment() & Qt::AlignHorizontal_Mask);
            row.wrap = qlabel->wordWrap();
        } else if (auto button = std::dynamic_pointer_cast<PushButton>(control)) {
            row.kind = QStringLiteral("PushButton");
            row.text = static_cast<QPushButton*>(widget)->text();
            row.isDefault = button->Default();
            row.isCancel = button->Cancel();
        }
        // Other RectControls keep an empty kind and text and align -1.
        rows.push_back(row);
    }
    return rows;
}

}  // namespace harness
