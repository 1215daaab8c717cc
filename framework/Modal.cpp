// The modal routine and the link of a modal to its owner (see Modal.h).
#include "framework/Modal.h"

#include "framework/Runtime.h"
#include "framework/Xcb.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

struct ModalState {
    std::vector<const QWidget*> shown;  // the modals shown, outermost first
    ModalHooks hooks;
};

ModalState& TheModalState() {
    static ModalState state;
    return state;
}

std::vector<ModalOwnerCandidate> OpenWindowsFrontToBack() {
    const auto& openWindows = TheModalState().hooks.openWindows;
    return openWindows ? openWindows() : std::vector<ModalOwnerCandidate>{};
}

// The window a modal belongs to: the window the user acted in (the active
// one), else the front visible window of the program, else none. Never the
// modal itself, nor a hidden window (the version window that the update
// window closes as it opens, the password window behind the editor).
ModalOwnerCandidate OwnerOf(const QWidget& modal) {
    const auto usable = [&modal](QWidget* w) { return w && w != &modal && w->isVisible(); };
    const std::vector<ModalOwnerCandidate> windows = OpenWindowsFrontToBack();
    if (QWidget* active = QApplication::activeWindow(); usable(active)) {
        for (const auto& window : windows)
            if (window.widget == active) return window;
        // A modal further out runs below this one and outlives it.
        const auto& shown = TheModalState().shown;
        if (std::find(shown.begin(), shown.end(), active) != shown.end()) return {active, nullptr};
    }
    for (const auto& window : windows)
        if (usable(window.widget)) return window;
    return {};
}

// Links a modal to its owner while it is shown, so that the window manager
// keeps it above the owner and gives the focus back to the owner when it
// goes. A dialog becomes the owner's child window, a dialog still; it lives
// on its caller's stack, so it is let go again before the owner could delete
// it. A window's own widget belongs to its window and is only made transient
// for the owner. One that is already on the screen (a window shown as it
// opens, then run modally) keeps its place there: hidden and shown again at
// once, the window manager could leave it withdrawn, and the user would see
// nothing of a modal that blocks every other window.
class OwnerLink {
public:
    OwnerLink(QWidget& modal, ModalOwnerCandidate owner) : modal_(modal), owner_(std::move(owner)) {
        if (!owner_.widget) return;
        dialog_ = qobject_cast<QDialog*>(&modal) != nullptr;
        if (dialog_) {
            modal.setParent(owner_.widget, modal.windowFlags());
            return;
        }
        modal.winId();
        modal.windowHandle()->setTransientParent(owner_.widget->windowHandle());
        if (modal.isVisible()) Xcb::SetTransientFor(modal, *owner_.widget);
    }
    ~OwnerLink() {
        if (!owner_.widget) return;
        if (dialog_) modal_.setParent(nullptr, modal_.windowFlags());
        else if (QWindow* handle = modal_.windowHandle()) handle->setTransientParent(nullptr);
    }
    OwnerLink(const OwnerLink&) = delete;
    OwnerLink& operator=(const OwnerLink&) = delete;

private:
    QWidget& modal_;
    const ModalOwnerCandidate owner_;
    bool dialog_ = false;
};

}  // namespace

void SetModalHooks(ModalHooks hooks) { TheModalState().hooks = std::move(hooks); }

void RunModal(QWidget& widget, ModalLoop& loop, const std::function<void()>& show) {
    if (IsQuitting()) return;
    {
        const OwnerLink link(widget, OwnerOf(widget));
        widget.setWindowModality(Qt::ApplicationModal);
        auto& shown = TheModalState().shown;
        shown.push_back(&widget);
        if (show) show();
        else widget.show();
        loop.Run();
        shown.erase(std::remove(shown.begin(), shown.end(), &widget), shown.end());
        widget.hide();
    }
    if (const auto& afterModal = TheModalState().hooks.afterModal) afterModal();
}

int RunModalDialog(QDialog& dialog) {
    ModalLoop loop;
    bool answered = false;
    const QMetaObject::Connection finished = QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int) {
        answered = true;
        loop.Exit();
    });
    RunModal(dialog, loop);
    QObject::disconnect(finished);
    // A quit ended it: nothing that was chosen in it runs any more.
    return answered && !IsQuitting() ? dialog.result() : int(QDialog::Rejected);
}
