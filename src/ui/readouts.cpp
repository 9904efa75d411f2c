// Readouts: the board that paints the value displays, the status panels, and their accessibility.
#include "ui/readouts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <chrono>

namespace zel {
namespace {

// A Readout is a plain QWidget, not a QLabel, so it is tried first; any other object shows an
// empty text.
QString shown_text(const QObject* o) {
    if (const auto* r = qobject_cast<const Readout*>(o)) return r->text();
    if (const auto* l = qobject_cast<const QLabel*>(o)) return l->text();
    return {};
}

// What a tool reads of a display or panel: its fixed name, and the text it shows as value and as text.
class ShownTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ShownTextAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    // Handing out the text interface lets tools ask for characters, ranges and positions; every
    // other interface comes from the widget base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // An accessible name set on the widget wins; without one, the name, like the value, is the
    // text currently shown.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return shown();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // Text interface: read-only, no selection, no cursor.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are clamped to the text and a negative end means its end: for "12.345", start 3 and
    // end -1 give "345", and start 9 gives an empty text.
    QString text(int start, int end) const override {
        const QString s = shown();
        start = std::clamp(start, 0, int(s.size()));
        end = end < 0 ? int(s.size()) : std::clamp(end, start, int(s.size()));
        return s.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    // The whole text's box is placed inside the widget by its alignment, and a character starts
    // after the width of the text before it, in screen coordinates.
    QRect characterRect(int offset) const override {
        const QString s = shown();
        if (offset < 0 || offset >= s.size()) return {};
        const QFontMetrics fm(widget()->font());
        const QRect box = QStyle::alignedRect(Qt::LeftToRight, alignment(), QSize(fm.horizontalAdvance(s), fm.height()),
                                              widget()->rect());
        const int x = box.left() + fm.horizontalAdvance(s.left(offset));
        return QRect(widget()->mapToGlobal(QPoint(x, box.top())),
                     QSize(fm.horizontalAdvance(s.at(offset)), box.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QString s = shown();
        for (int i = 0; i < s.size(); ++i)
            if (characterRect(i).contains(point)) return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString shown() const { return shown_text(object()); }
    // The factory makes this class only for Readout and StatusPanel, and a StatusPanel is a
    // QLabel, so the cast holds.
    Qt::Alignment alignment() const {
        if (const auto* r = qobject_cast<const Readout*>(object())) return r->alignment();
        return static_cast<const QLabel*>(object())->alignment();
    }
};

// Classes are matched by their qualified name; other classes get nullptr, which leaves them to
// Qt's other factories.
QAccessibleInterface* readout_accessible(const QString& class_name, QObject* o) {
    if (class_name == QLatin1String("zel::Readout") || class_name == QLatin1String("zel::StatusPanel"))
        return new ShownTextAccessible(static_cast<QWidget*>(o));
    return nullptr;
}

void install_accessible_factory() {
    // The static initialiser runs the installation once, however many displays and panels are
    // built.
    static const bool installed = (QAccessible::installFactory(readout_accessible), true);
    (void)installed;
}

qint64 steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// With a period of 500: a change at 1000 is told, one at 1200 is held until 1500, and further
// changes before then return false without moving that time.
bool NoticePacer::offer(qint64 now) {
    if (held_) return false; // the newest text goes out with the held notice
    // A clock set back must not hold notices for the length of the jump.
    if (!told_once_ || now - last_ >= period_ || now < last_) {
        told_once_ = true;
        last_ = now;
        return true;
    }
    held_ = true;
    return false;
}

bool NoticePacer::release(qint64 now) {
    if (!held_) return false;
    held_ = false;
    told_once_ = true;
    last_ = now;
    return true;
}

TextNotices::TextNotices(QWidget* widget, std::function<QString()> text)
    : now_ms(steady_ms), listening(QAccessible::isActive), send(QAccessible::updateAccessibility), widget_(widget),
      text_(std::move(text)) {}

void TextNotices::changed() {
    if (!listening()) {
        // No tool listens: remember the text as told, so a later notice carries the right old text.
        if (!pacer_.held()) told_ = text_();
        return;
    }
    const qint64 now = now_ms();
    if (pacer_.offer(now)) {
        tell();
        return;
    }
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, &TextNotices::release);
    }
    // The timer is started only once per held change, so a stream of values does not push the
    // notice back: last told at 1000, a change at 1200 waits 300 ms.
    if (!timer_->isActive()) timer_->start(int(std::clamp<qint64>(pacer_.due_at() - now, 1, kPeriodMs)));
}

// Also callable directly; the timer is stopped so no stale timeout remains, and nothing is told
// unless a change was held.
void TextNotices::release() {
    if (timer_) timer_->stop();
    if (pacer_.release(now_ms())) tell();
}

// The text is read when the notice goes out, not when it was held, so the newest value is the one
// told; an unchanged text or no listener only updates told_.
void TextNotices::tell() {
    const QString text = text_();
    if (text == told_ || !listening()) {
        told_ = text;
        return;
    }
    QAccessibleTextUpdateEvent event(widget_, 0, told_, text);
    told_ = text;
    send(&event);
}

Readout::Readout(ReadoutBoard* board, QWidget* parent)
    : QWidget(parent), board_(board), notices_(this, [this] { return text_; }) {
    install_accessible_factory();
    // The board paints this display; the widget itself never does, so it costs no paint of its own.
    setUpdatesEnabled(false);
}

// An equal text returns before repainting or notifying, so repeated identical values cost nothing.
void Readout::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    board_->cell_changed(this);
    notices_.changed();
}

void Readout::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    board_->cell_changed(this);
}

// Changes to look or visibility repaint only this cell; a move or resize refits the board's box,
// which repaints all of it.
bool Readout::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        board_->cell_changed(this);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        board_->cells_moved();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

ReadoutBoard::ReadoutBoard(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here, cells and the background between them: nothing below needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Readout* ReadoutBoard::add(const QString& name, const QRect& geometry) {
    // The cell is a sibling of the board, not its child, so it is positioned in the parent's
    // coordinates and, made after the board, lies above it.
    auto* cell = new Readout(this, parentWidget());
    cell->setObjectName(name);
    cell->setGeometry(geometry);
    cells_.append(cell);
    cells_moved();
    return cell;
}

void ReadoutBoard::cell_changed(const Readout* cell) {
    // Cell geometry is in parent coordinates; with the board at (100,50), a cell at (120,60) size
    // 80x20 repaints board rectangle (20,10) size 80x20.
    update(cell_rect(cell));
}

void ReadoutBoard::cells_moved() {
    // Starts empty and grows by every cell, hidden ones included, to their bounding box.
    QRect box;
    for (const Readout* c : std::as_const(cells_))
        box |= c->geometry();
    if (box != geometry()) setGeometry(box);
    update();
}

void ReadoutBoard::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The dirty region minus each painted cell is left for the background, which must be filled
    // here because the opaque attribute stops anything else from filling it.
    QRegion background = event->region();
    for (const Readout* c : std::as_const(cells_)) {
        const QRect r = cell_rect(c);
        if (c->isHidden() || !event->region().intersects(r)) continue;
        background -= r;
        // As a label with a filled background draws itself.
        QStyleOption opt;
        opt.initFrom(c);
        p.fillRect(r, opt.palette.brush(QPalette::Window));
        p.setFont(c->font());
        c->style()->drawItemText(
            &p, r, int(QStyle::visualAlignment(Qt::LeftToRight, c->alignment())) | Qt::TextForceLeftToRight,
            opt.palette, c->isEnabled(), c->text(), QPalette::WindowText);
    }
    // Hidden cells stay in this region, so their area shows the board's background.
    for (const QRect& r : background)
        p.fillRect(r, palette().brush(backgroundRole()));
}

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent), notices_(this, [this] { return text(); }) {
    install_accessible_factory();
}

// Unchanged text returns early; otherwise the label is updated first, so the notices read the new
// text back through text().
void StatusPanel::setText(const QString& text) {
    if (text == QLabel::text()) return;
    QLabel::setText(text);
    notices_.changed();
}

} // namespace zel
