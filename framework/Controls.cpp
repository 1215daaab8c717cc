// The controls on the Qt side: placing, fonts, events bound by number and
// each control's properties (see Controls.h).
#include "framework/Controls.h"

#include "framework/Boundary.h"
#include "framework/Window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>

namespace {
// Larger sizes would only make the text unreadable and its layout slow.
constexpr double kLargestShownTextSize = 1000.0;
}  // namespace

// ---- Control ---------------------------------------------------------------

Control::Control(::Window& window) : window_(window.weak_from_this()) {}

Control::~Control() = default;

// Handlers are stored under their event number and never replaced: adding a second handler for the
// same number keeps both, and both run when the event is raised, in the order equal_range yields
// them.
void Control::AddEventHandler(int eventNumber, std::function<void()> handler) {
    handlers_.emplace(eventNumber, std::move(handler));
}

// Raises an event from the Qt side and does nothing once the window is gone or closed. Each
// handler runs through Invoke, so an exception from one is reported and leads to the quit instead
// of reaching Qt's signal code.
void Control::RaiseEvent(int eventNumber) {
    auto window = window_.lock();
    if (!window || !window->IsOpen()) return;
    // The shared pointer keeps this control alive until every handler has returned, even if one of
    // them drops the window's last reference to it.
    auto self = shared_from_this();
    for (const auto& handler : HandlersOf(eventNumber)) Invoke(handler);
}

// Makes the same checks as RaiseEvent but calls the handlers bare, so an exception propagates to
// the caller rather than being caught and reported at the exception boundary.
void Control::RunHandlers(int eventNumber) {
    auto window = window_.lock();
    if (!window || !window->IsOpen()) return;
    auto self = shared_from_this();
    for (const auto& handler : HandlersOf(eventNumber)) handler();
}

// Returns a copy, so a handler that adds handlers while the loop runs cannot invalidate the
// iteration in RaiseEvent or RunHandlers.
std::vector<std::function<void()>> Control::HandlersOf(int eventNumber) const {
    std::vector<std::function<void()>> handlers;
    const auto range = handlers_.equal_range(eventNumber);
    for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
    return handlers;
}

// The last stop of every subclass's SetProperty chain: a key that no level took is passed to
// KeyNotApplied.
void Control::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Name")) name_ = value.toString();
    // No control here is one of a control array: every list gives no index.
    else if (IsKey(key, "Index")) {
    } else KeyNotApplied(key, value);
}

// ---- RectControl -----------------------------------------------------------

RectControl::RectControl(::Window& window, QWidget* widget)
    : Control(window), widget_(widget), connections_(std::make_unique<QObject>()) {}

RectControl::~RectControl() = default;

bool RectControl::Enabled() const { return widget_->isEnabled(); }
void RectControl::SetEnabled(bool on) { widget_->setEnabled(on); }

// visible_ keeps the state that was asked for, because Qt's isVisible is also false while a parent
// widget is hidden.
void RectControl::SetVisible(bool on) {
    visible_ = on;
    widget_->setVisible(on);
}

void RectControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// The argument is ignored; update schedules a repaint on the next event loop pass instead of
// painting now.
void RectControl::Refresh(bool) { widget_->update(); }

// Each geometry key is applied as soon as it arrives, so while the four keys are set one by one
// the widget passes through partly updated rectangles.
void RectControl::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Left")) left_ = value.toInt(), ApplyGeometry();
    else if (IsKey(key, "Top")) top_ = value.toInt(), ApplyGeometry();
    else if (IsKey(key, "Width")) width_ = value.toInt(), ApplyGeometry();
    else if (IsKey(key, "Height")) height_ = value.toInt(), ApplyGeometry();
    else if (IsKey(key, "LockLeft")) lockLeft_ = value.toBool();
    else if (IsKey(key, "LockTop")) lockTop_ = value.toBool();
    else if (IsKey(key, "LockRight")) lockRight_ = value.toBool();
    else if (IsKey(key, "LockBottom")) lockBottom_ = value.toBool();
    else if (IsKey(key, "Enabled")) SetEnabled(value.toBool());
    else if (IsKey(key, "Visible")) SetVisible(value.toBool());
    else if (IsKey(key, "TabIndex")) tabIndex_ = value.toInt();
    else if (IsKey(key, "TabStop")) {
        // Turning TabStop off keeps click focus but drops tab focus, and a widget that takes no
        // focus at all is left as it is. Turning it on changes nothing.
        if (!value.toBool() && widget_->focusPolicy() != Qt::NoFocus) widget_->setFocusPolicy(Qt::ClickFocus);
    } else if (IsKey(key, "HelpTag")) widget_->setToolTip(value.toString());
    else if (IsKey(key, "TextFont")) fontName_ = value.toString(), ApplyFont();
    else if (IsKey(key, "TextSize")) textSize_ = value.toInt(), ApplyFont();
    else if (IsKey(key, "Bold")) bold_ = value.toBool(), ApplyFont();
    else if (IsKey(key, "Italic")) italic_ = value.toBool(), ApplyFont();
    else if (IsKey(key, "Underline")) underline_ = value.toBool(), ApplyFont();
    else if (IsKey(key, "TextColor")) {
        // Both roles are set because labels and check boxes draw with WindowText and a line edit
        // draws its text with Text, so one colour covers either kind of widget.
        const Color c = value.toColor();
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
        palette.setColor(QPalette::Text, QColor(c.r, c.g, c.b));
        widget_->setPalette(palette);
    }
    // 0 is the default unit, the one every size here is in.
    else if (IsKey(key, "TextUnit") && value.toInt() == 0) {
    } else Control::SetProperty(key, value);
}

// The window's size at the moment the geometry is set becomes the design size that Relayout
// measures right and bottom margins from. The window therefore needs its size before its controls
// get theirs, and without a window the previous design size stays.
void RectControl::ApplyGeometry() {
    if (auto window = Window()) {
        designContentWidth_ = window->Width();
        designContentHeight_ = window->Height();
    }
    widget_->setGeometry(left_, top_, width_, height_);
}

// For example, with a design width of 600, left 20 and width 200, the right margin is 380. In an
// 800-wide window, locking left and right gives width 800 - 20 - 380 = 400, and locking right only
// gives x = 800 - 380 - 200 = 220. Widths and heights never go below 0.
void RectControl::Relayout(int contentWidth, int contentHeight) {
    int x = left_, y = top_, w = width_, h = height_;
    const int right = designContentWidth_ - (left_ + width_);
    const int bottom = designContentHeight_ - (top_ + height_);
    if (lockRight_) {
        if (lockLeft_) w = std::max(0, contentWidth - left_ - right);
        else x = contentWidth - right - width_;
    }
    if (lockBottom_) {
        if (lockTop_) h = std::max(0, contentHeight - top_ - bottom);
        else y = contentHeight - bottom - height_;
    }
    widget_->setGeometry(x, y, w, h);
}

// The font is rebuilt from the application font on each call, so clearing Bold or the font name
// really returns to the default. An empty name or "System" keeps the default family, and a size of
// 0 or less keeps the default size.
void RectControl::ApplyFont() {
    QFont font = QApplication::font();
    if (!fontName_.isEmpty() && fontName_ != QLatin1String("System")) font.setFamily(fontName_);
    if (textSize_ > 0) {
        double points = std::min(textSize_, kLargestShownTextSize);
        // A layout's positions and sizes are screen pixels, and a text size
        // given with it is in the same unit: 12 points are 12 pixels, as on
        // the 72-dpi screens the layouts were drawn for, so the text fits the
        // box laid out for it at any dpi. Qt's point is 1/72 inch at the
        // screen's logical dpi (96 as a rule), so the size is scaled by 72/dpi.
        if (TextSizeInLayoutUnits()) points = points * 72.0 / std::max(1, widget_->logicalDpiY());
        // For example, a size of 12 on a 96-dpi screen becomes 12 * 72 / 96 = 9 points. The max
        // with 1 guards against a zero dpi.
        font.setPointSizeF(points);
    }
    font.setBold(bold_);
    font.setItalic(italic_);
    font.setUnderline(underline_);
    widget_->setFont(font);
}

// ---- Label -----------------------------------------------------------------

Label::Label(::Window& window) : RectControl(window, new QLabel(window.Content())) {
    // Plain text means a label's text that looks like markup is shown as it is, instead of being
    // taken for rich text.
    static_cast<QLabel*>(NativeWidget())->setTextFormat(Qt::PlainText);
}

void Label::SetText(const QString& text) {
    text_ = text;
    // Qt draws a lone carriage return as a blank, so it becomes a line feed.
    QString shown = text;
    // Pairs are replaced first; replacing lone carriage returns first would turn each CR LF into
    // two line feeds, a blank line. text_ keeps the text as it was given.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static_cast<QLabel*>(NativeWidget())->setText(shown);
}

void Label::SetTextSize(double size) {
    textSize_ = size;
    ApplyFont();
}

void Label::SetProperty(const QString& key, const PropertyValue& value) {
    auto* label = static_cast<QLabel*>(NativeWidget());
    if (IsKey(key, "Text")) SetText(value.toString());
    else if (IsKey(key, "TextAlign")) {
        // 1 is centred and 2 is right; any other value is left. Vertical centring applies in every
        // case.
        const int align = value.toInt();
        const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignVCenter);
    } else if (IsKey(key, "Multiline")) label->setWordWrap(value.toBool());
    else if (IsKey(key, "Selectable"))
        label->setTextInteractionFlags(value.toBool() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    else RectControl::SetProperty(key, value);
}

// ---- TextField -------------------------------------------------------------

TextField::TextField(::Window& window) : RectControl(window, new QLineEdit(window.Content())) {
    auto* field = static_cast<QLineEdit*>(NativeWidget());
    // textChanged fires for SetText as well as for typing, so setting the text in code raises
    // TextChange too. The connection belongs to Connections(), which the control owns, so the
    // lambda cannot run after the control is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, Connections(), [this] { RaiseEvent(kEventTextChange); });
}

QString TextField::Text() const { return static_cast<QLineEdit*>(NativeWidget())->text(); }
void TextField::SetText(const QString& text) { static_cast<QLineEdit*>(NativeWidget())->setText(text); }

void TextField::SetPassword(bool on) {
    static_cast<QLineEdit*>(NativeWidget())->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::SetMask(const QString& mask) {
    auto* field = static_cast<QLineEdit*>(NativeWidget());
    // The old validator is deleted because setValidator does not take ownership, so repeated masks
    // would otherwise leave validators behind on the field.
    delete field->validator();
    if (mask.isEmpty()) {
        field->setValidator(nullptr);
        // 32767 is QLineEdit's default maximum length, which an empty mask restores.
        field->setMaxLength(32767);
        return;
    }
    // Every position of the masks in use takes an ASCII letter or digit; "A"
    // positions are required, which the program checks itself before use.
    const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9]{0,%1}").arg(mask.size()));
    field->setValidator(new QRegularExpressionValidator(pattern, field));
    field->setMaxLength(static_cast<int>(mask.size()));
}

void TextField::SetReadOnly(bool on) { static_cast<QLineEdit*>(NativeWidget())->setReadOnly(on); }

void TextField::SetProperty(const QString& key, const PropertyValue& value) {
    auto* field = static_cast<QLineEdit*>(NativeWidget());
    if (IsKey(key, "Text")) SetText(value.toString());
    else if (IsKey(key, "Mask")) SetMask(value.toString());
    else if (IsKey(key, "Password")) SetPassword(value.toBool());
    else if (IsKey(key, "ReadOnly")) SetReadOnly(value.toBool());
    else if (IsKey(key, "LimitText")) {
        // A limit of 0 or less leaves the current maximum length unchanged.
        if (value.toInt() > 0) field->setMaxLength(value.toInt());
    } else if (IsKey(key, "Alignment")) {
        const int align = value.toInt();
        field->setAlignment(align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft);
    } else if (IsKey(key, "CueText")) field->setPlaceholderText(value.toString());
    // A one-line field never takes a tab: Tab moves the focus.
    else if (IsKey(key, "AcceptTabs") && !value.toBool()) {
    } else if (IsKey(key, "Border")) field->setFrame(value.toBool());
    else RectControl::SetProperty(key, value);
}

// ---- PushButton ------------------------------------------------------------

PushButton::PushButton(::Window& window) : RectControl(window, new QPushButton(window.Content())) {
    auto* button = static_cast<QPushButton*>(NativeWidget());
    // Without auto-default, a button that has focus does not become the default for Enter; only
    // SetDefault makes a button the default.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, Connections(), [this] { RaiseEvent(kEventAction); });
}

QString PushButton::Caption() const { return static_cast<QPushButton*>(NativeWidget())->text(); }
void PushButton::SetCaption(const QString& caption) { static_cast<QPushButton*>(NativeWidget())->setText(caption); }

void PushButton::SetDefault(bool on) {
    default_ = on;
    static_cast<QPushButton*>(NativeWidget())->setDefault(on);
}

// click emits clicked, so Push raises Action just as a user's click does; Qt does nothing here
// when the button is disabled.
void PushButton::Push() { static_cast<QPushButton*>(NativeWidget())->click(); }

void PushButton::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Caption")) SetCaption(value.toString());
    else if (IsKey(key, "Default")) SetDefault(value.toBool());
    else if (IsKey(key, "Cancel")) SetCancel(value.toBool());
    // 0 is the platform's push button.
    else if (IsKey(key, "ButtonStyle") && value.toInt() == 0) {
    } else RectControl::SetProperty(key, value);
}

// ---- CheckBox --------------------------------------------------------------

CheckBox::CheckBox(::Window& window) : RectControl(window, new QCheckBox(window.Content())) {}

QString CheckBox::Caption() const { return static_cast<QCheckBox*>(NativeWidget())->text(); }
void CheckBox::SetCaption(const QString& caption) { static_cast<QCheckBox*>(NativeWidget())->setText(caption); }
bool CheckBox::Value() const { return static_cast<QCheckBox*>(NativeWidget())->isChecked(); }
void CheckBox::SetValue(bool on) { static_cast<QCheckBox*>(NativeWidget())->setChecked(on); }

void CheckBox::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Caption")) SetCaption(value.toString());
    else if (IsKey(key, "Value")) SetValue(value.toBool());
    else if (IsKey(key, "State")) SetValue(value.toInt() == 1);
    else RectControl::SetProperty(key, value);
}

// ---- Timer -----------------------------------------------------------------

Timer::Timer(::Window& window) : Control(window), timer_(std::make_unique<QTimer>()) {
    // Mode 0 is off, 1 is a single shot, and any other value repeats. A single shot resets mode_
    // before the handlers run, so a handler that sets mode 1 again starts a new shot.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        if (mode_ == 1) mode_ = 0;  // a single shot is over once it fires
        RaiseEvent(kEventTimerAction);
    });
    Apply();
}

Timer::~Timer() = default;

void Timer::SetPeriod(int32_t ms) {
    period_ = ms;
    Apply();
}

void Timer::SetMode(int32_t mode) {
    mode_ = mode;
    Apply();
}

// Stopping first means that a change of period or mode restarts the count from now. A negative
// period is clamped to 0, which fires on the next pass of the event loop.
void Timer::Apply() {
    timer_->stop();
    if (mode_ == 0) return;
    timer_->setSingleShot(mode_ == 1);
    timer_->start(std::max(period_, 0));
}

void Timer::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Period")) SetPeriod(value.toInt());
    else if (IsKey(key, "Mode")) SetMode(value.toInt());
    else Control::SetProperty(key, value);
}

// ---- ProgressBar -----------------------------------------------------------

ProgressBar::ProgressBar(::Window& window) : RectControl(window, new QProgressBar(window.Content())) {
    static_cast<QProgressBar*>(NativeWidget())->setTextVisible(false);
    Apply();
}

void ProgressBar::SetMaximum(int32_t maximum) {
    maximum_ = maximum;
    Apply();
}

void ProgressBar::SetValue(int32_t value) {
    value_ = value;
    Apply();
}

void ProgressBar::Apply() {
    auto* bar = static_cast<QProgressBar*>(NativeWidget());
    // A range of 0 to 0 is Qt's busy bar.
    const int32_t maximum = std::max(maximum_, 0);
    bar->setRange(0, maximum);
    bar->setValue(std::clamp(value_, 0, maximum));
}

void ProgressBar::SetProperty(const QString& key, const PropertyValue& value) {
    if (IsKey(key, "Maximum")) SetMaximum(value.toInt());
    else if (IsKey(key, "Value")) SetValue(value.toInt());
    else RectControl::SetProperty(key, value);
}
