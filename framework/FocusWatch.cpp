// The front window made active again once a modal has gone, and the watch
// that mends a focus Qt leaves on a hidden window of ours (see
// ActivateFrontWindow in Window.h).
#include "framework/Runtime.h"
#include "framework/Window.h"
#include "framework/Xcb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Asks for the modal still shown, or else the front visible window, to be
// the active window, and gives that window, or null.
QWidget* MakeFrontWindowActive() {
    if (IsQuitting()) return nullptr;
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        for (const auto& window : OpenWindows()) {
            if (window->Visible()) {
                target = window->NativeWindow();
                break;
            }
        }
    }
    if (!target) return nullptr;
    // A closed modal leaves no active window until the system's focus comes
    // back: shortcuts and mnemonics match only in the active window. Asking
    // the window manager for it brings the word that makes it active.
    target->activateWindow();
    return target;
}

// How long after a modal the window manager may still be moving the focus.
constexpr int kSettlingMs = 1000;

}  // namespace

void ActivateFrontWindow() {
    QWidget* made = MakeFrontWindowActive();
    // The system's word on a modal's focus can reach Qt after the front
    // window was asked for here: that the modal, now gone, gained the focus,
    // or that a window of ours lost it. Qt then leaves the focus with the
    // hidden modal or with no window, while the system has given it to the
    // front window, and shortcuts and menus go dead. Linking the modal to its
    // owner does not prevent it: a modal that comes and goes at once (an
    // update check whose server closes at once) is given the focus by the
    // window manager as it goes, that word arrives late, and no word that the
    // owner has the focus again follows. While the focus settles, such a
    // focus is mended, but only while the system's focus is in a window of
    // ours: no focus is also what Qt reports when the user turns to another
    // program, and a focus there is the user's and left alone. Once the
    // focus reaches a shown window other than the front one, it has moved on
    // and the watch ends.
    static QMetaObject::Connection settling;
    QObject::disconnect(settling);
    if (!made) return;
    const QPointer<QWidget> target(made);
    const QDeadlineTimer settled(kSettlingMs);
    settling = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [target, settled](QWindow* focus) {
        const bool onTarget = target && focus && focus == target->windowHandle();
        const bool left = !focus || !focus->isVisible();
        if (settled.hasExpired() || !target || (!left && !onTarget)) {
            QObject::disconnect(settling);
            return;
        }
        if (left)
            QTimer::singleShot(0, qApp, [] {
                if (Xcb::FocusIsInOurWindows()) MakeFrontWindowActive();
            });
    });
}
