// Menu items and bars: the tree, its Qt menus and actions, and the choice
// of an item run through the handlers (see Menu.h and MenuNative.h).
#include "framework/Menu.h"

#include "framework/Application.h"
#include "framework/Boundary.h"
#include "framework/MenuNative.h"
#include "framework/Window.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <utility>
#include <vector>

namespace {

// "Cmd" becomes Ctrl (which Qt shows as Cmd on macOS).
QString PortableShortcut(const QString& shortcut) {
    // Only a part that is exactly "Cmd" changes, so "Cmd+Shift+P" becomes "Ctrl+Shift+P" while
    // "cmd+P" is left as it is; the other parts keep their order and the "+" joins are rebuilt.
    QStringList parts = shortcut.split(QLatin1Char('+'));
    for (QString& part : parts)
        if (part == QLatin1String("Cmd")) part = QStringLiteral("Ctrl");
    return parts.join(QLatin1Char('+'));
}

// The framework's own commands, acting on the focused text control.
bool RunBuiltIn(const QString& name) {
    // The quit command is checked before the focus, so it works even when no text control has the
    // focus.
    if (name == QLatin1String("FileQuit")) {
        QuitCommand();
        return true;
    }
    // When the focus is in neither a line edit nor a plain text area, or the name is not one of
    // these commands, the result is false and nothing happens.
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        if (name == QLatin1String("EditCut")) field->cut();
        else if (name == QLatin1String("EditCopy")) field->copy();
        else if (name == QLatin1String("EditPaste")) field->paste();
        // Delete removes the selection only; with none it does nothing,
        // unlike the Delete key.
        else if (name == QLatin1String("EditClear")) {
            if (field->hasSelectedText()) field->del();
        } else if (name == QLatin1String("EditSelectAll")) field->selectAll();
        else if (name == QLatin1String("EditUndo")) field->undo();
        else return false;
        return true;
    }
    if (auto* area = qobject_cast<QPlainTextEdit*>(focus)) {
        if (name == QLatin1String("EditCut")) area->cut();
        else if (name == QLatin1String("EditCopy")) area->copy();
        else if (name == QLatin1String("EditPaste")) area->paste();
        // A cursor edits the document even when the area is read-only.
        else if (name == QLatin1String("EditClear")) {
            // A read-only area is left untouched, and with no selection the cursor removes
            // nothing.
            if (!area->isReadOnly()) area->textCursor().removeSelectedText();
        } else if (name == QLatin1String("EditSelectAll")) area->selectAll();
        else if (name == QLatin1String("EditUndo")) area->undo();
        else return false;
        return true;
    }
    return false;
}

}  // namespace

// Names are not checked for duplicates, so Child and Lookup give the first item of a repeated
// name.
void MenuItem::Append(std::shared_ptr<MenuItem> item) { children_.push_back(std::move(item)); }

std::shared_ptr<MenuItem> MenuItem::Child(const QString& name) const {
    for (const auto& child : children_)
        if (child->Name() == name) return child;
    return nullptr;
}

// The search is depth first: each child is compared before its own subtree, and a whole subtree is
// searched before the next sibling. With File(Open) then Edit(Open), the Open under File is found.
// This item's own name is never compared.
std::shared_ptr<MenuItem> MenuItem::Lookup(const QString& name) const {
    for (const auto& child : children_) {
        if (child->Name() == name) return child;
        if (auto found = child->Lookup(name)) return found;
    }
    return nullptr;
}

// The width a bar needs to show every menu in one row, laid out as QMenuBar
// lays out its items: a panel and a margin on each side, and the item
// spacing before, between and after the items.
int MenuBarWidth(QMenuBar* bar) {
    // For example, with a panel of 1, a margin of 2, a spacing of 3 and two items of 40 and 50,
    // the width is 2*(1+2)+3 = 9, then 9+43+53 = 105.
    QStyle* style = bar->style();
    const int panel = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar);
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
    int width = 2 * (panel + margin) + spacing;
    for (QAction* action : bar->actions()) {
        // A hidden menu takes no room in the bar.
        if (!action->isVisible()) continue;
        QStyleOptionMenuItem option;
        option.initFrom(bar);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.text = action->text();
        option.font = bar->font();
        // The text is measured with its mnemonic shown rather than drawn, so the "&" does not add
        // to the width.
        const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, action->text());
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, bar).width() + spacing;
    }
    return width;
}

void BuildQtMenuBar(QMenuBar& bar, const MenuBar& tree, const std::weak_ptr<Window>& owner) {
    // The window is held weakly, so the bar's actions never keep it alive, and a choice made after
    // the window is gone does nothing.
    auto choose = [owner](const QString& name) {
        if (auto window = owner.lock()) ChooseMenuItem(window, name);
    };
    // Only two levels are built: each item of the bar becomes a menu and that item's children
    // become its actions. Anything deeper is not shown.
    for (int m = 0; m < tree.Count(); ++m) {
        const auto menuItem = tree.Item(m);
        QMenu* menu = bar.addMenu(menuItem->Text());
        menu->setObjectName(menuItem->Name());
        std::vector<std::pair<QAction*, std::shared_ptr<MenuItem>>> actions;
        for (int i = 0; i < menuItem->Count(); ++i) {
            const auto item = menuItem->Item(i);
            if (item->IsSeparator()) {
                menu->addSeparator()->setObjectName(item->Name());
                continue;
            }
            QAction* action = menu->addAction(item->Text());
            action->setObjectName(item->Name());
            const QString shortcut = item->KeyboardShortcut().value_or(QString());
            if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(PortableShortcut(shortcut)));
            // The role follows the item's dynamic type. Every other action gets NoRole explicitly,
            // so Qt does not move it by guessing from its text.
            if (std::dynamic_pointer_cast<QuitMenuItem>(item)) action->setMenuRole(QAction::QuitRole);
            else if (std::dynamic_pointer_cast<AppleMenuItem>(item)) action->setMenuRole(QAction::AboutRole);
            else action->setMenuRole(QAction::NoRole);
            const QString name = item->Name();
            // The item's name is captured by value, and the choice goes through ChooseMenuItem,
            // which raises EnableMenuItems again before any handler runs.
            QObject::connect(action, &QAction::triggered, action, [choose, name] { choose(name); });
            actions.emplace_back(action, item);
        }
        // Bringing the menu up to date: EnableMenuItems, then each action
        // follows its item's state.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [owner, actions] {
            // The application's EnableMenuItems runs even when the window is gone; the window's
            // own runs only while it is open.
            auto window = owner.lock();
            Invoke([&] {
                if (auto app = GetAppObject()) app->Event_EnableMenuItems();
                if (window && window->IsOpen()) window->Event_EnableMenuItems();
            });
            // An AutoEnable item is always enabled; any other item takes the Enabled state the
            // handlers just left on it.
            for (const auto& [action, item] : actions) action->setEnabled(item->AutoEnable() || item->Enabled());
        });
    }
}

// The same two-level walk as the bar, but only items with a shortcut get an action. Each one fires
// while the widget's window is active, whether or not a menu bar shows it.
void AddShortcutActions(QWidget& widget, const MenuBar& tree, const std::weak_ptr<Window>& owner) {
    for (int m = 0; m < tree.Count(); ++m) {
        const auto menu = tree.Item(m);
        for (int i = 0; i < menu->Count(); ++i) {
            const auto item = menu->Item(i);
            const QString shortcut = item->KeyboardShortcut().value_or(QString());
            if (item->IsSeparator() || shortcut.isEmpty()) continue;
            // The widget is the action's parent, so the action is deleted with it.
            auto* action = new QAction(&widget);
            action->setObjectName(item->Name());
            action->setShortcut(QKeySequence(PortableShortcut(shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
            widget.addAction(action);
            QObject::connect(action, &QAction::triggered, action, [owner, item] {
                auto window = owner.lock();
                if (!window || !window->IsOpen()) return;
                // As in a menu: an item its EnableMenuItems leaves disabled
                // does nothing.
                if (!item->AutoEnable()) {
                    // Only the application's EnableMenuItems runs before the check; when Invoke
                    // gives false, the item is not chosen.
                    if (!Invoke([] {
                            if (auto app = GetAppObject()) app->Event_EnableMenuItems();
                        }))
                        return;
                    if (!item->Enabled()) return;
                }
                ChooseMenuItem(window, item->Name());
            });
        }
    }
}

// The window may be null; then only the application's handler or a built-in command can run. A
// handler of a window that is no longer open is still looked up, and the first handler found ends
// the choice.
void ChooseMenuItem(const std::shared_ptr<Window>& window, const QString& itemName) {
    Invoke([&] {
        auto app = GetAppObject();
        if (app) app->Event_EnableMenuItems();
        if (window && window->IsOpen()) window->Event_EnableMenuItems();
        if (window) {
            if (auto handler = window->MenuHandler(itemName)) {
                handler();
                return;
            }
        }
        if (app) {
            if (auto handler = app->MenuHandler(itemName)) {
                handler();
                return;
            }
        }
        // The built-in command's result is not used, so a name that nothing handles does nothing.
        RunBuiltIn(itemName);
    });
}
