// The one routine every modal of the framework runs through: a message box,
// a dialog, the print dialog, a window shown modally.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class ModalLoop;
class QDialog;
class QWidget;

// Every modal of the framework runs here: `show` puts the widget on the
// screen application-modal (the widget's own show() when not given), linked
// to the window it belongs to (the active window, else the front visible
// one), the loop runs until it is exited or the program quits, then the
// widget goes off the screen, is let go by that window, and the front window
// is made active again, so its menu bar and shortcuts answer.
void RunModal(QWidget& widget, ModalLoop& loop, const std::function<void()>& show = nullptr);

// A dialog through RunModal; its result, or QDialog::Rejected when the
// program quit before it was answered.
int RunModalDialog(QDialog& dialog);

// A window of the program a modal may belong to, and what keeps it (and so
// its widgets) alive while a modal is linked to it.
struct ModalOwnerCandidate {
    QWidget* widget = nullptr;
    std::shared_ptr<void> keepAlive;
};

// What the modal routine asks of the window layer: the open windows, front
// to back, and what to do once a modal has gone (make the front window
// active again). Set once by the window layer.
struct ModalHooks {
    std::function<std::vector<ModalOwnerCandidate>()> openWindows;
    std::function<void()> afterModal;
};
void SetModalHooks(ModalHooks hooks);
