// Readouts: value displays painted together by one board, status panels, and what assistive tools read of both.
#pragma once
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAccessibleEvent;
class QTimer;

namespace zel {

// When change notices to assistive tools may go out: at most one per period, and a change that comes too soon
// waits for the end of the period instead of being dropped. Plain logic; the caller owns time and timer.
class NoticePacer {
public:
    explicit NoticePacer(qint64 period_ms) : period_(period_ms) {}

    // A change at now: true when it is told now; otherwise it is held until due_at().
    bool offer(qint64 now);
    bool held() const { return held_; }
    // When the held change is due, -1 when none is held.
    qint64 due_at() const { return held_ ? last_ + period_ : -1; }
    // The held change is told at now (its timer ran out); true when there was one.
    bool release(qint64 now);

private:
    qint64 period_;
    qint64 last_ = 0;
    bool told_once_ = false;
    bool held_ = false;
};

// Tells assistive tools that a widget's text changed, while they are listening (QAccessible::isActive()),
// paced per widget so a stream of values costs a few notices a second; the newest text is always told last.
class TextNotices : public QObject {
public:
    static constexpr qint64 kPeriodMs = 500;

    TextNotices(QWidget* widget, std::function<QString()> text);

    // Where time comes from; a steady clock unless set.
    std::function<qint64()> now_ms;
    // Whether a tool listens, and where notices go: Qt's accessibility unless a test listens itself.
    std::function<bool()> listening;
    std::function<void(QAccessibleEvent*)> send;

    // The widget shows a new text.
    void changed();
    // Tells the held change now; the timer calls it when the period is over.
    void release();
    bool holding() const { return pacer_.held(); }

private:
    void tell();

    QWidget* widget_;
    std::function<QString()> text_;
    NoticePacer pacer_{kPeriodMs};
    QTimer* timer_ = nullptr; // made at the first held change
    QString told_;            // what tools were last told, the old text of the next notice
};

class ReadoutBoard;

// One display of a ReadoutBoard: a widget of its own for its name, geometry, font, palette, visibility, enabled
// state, tool tip, mouse events and accessibility, that never paints: the board paints its text. Its text is
// the caption the language files know.
class Readout : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    QString text() const { return text_; }
    void setText(const QString& text);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    TextNotices& notices() { return notices_; }

protected:
    bool event(QEvent* event) override;

private:
    friend class ReadoutBoard;
    Readout(ReadoutBoard* board, QWidget* parent);

    ReadoutBoard* board_;
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    TextNotices notices_;
};

// Paints a set of displays as one widget, so a frame of new values is one paint of the changed cells instead
// of a paint per display. Lies below its displays (same parent) and covers their bounding box; between the
// cells it shows the window's background.
class ReadoutBoard : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutBoard(QWidget* parent);

    // A new display at geometry (parent coordinates), above the board.
    Readout* add(const QString& name, const QRect& geometry);
    const QList<Readout*>& cells() const { return cells_; }
    // The cell's look or text changed: repaint its rectangle.
    void cell_changed(const Readout* cell);
    // A cell moved or was resized: the board follows.
    void cells_moved();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect cell_rect(const Readout* cell) const { return cell->geometry().translated(-pos()); }

    QList<Readout*> cells_;
};

// A status-bar panel whose text assistive tools read as its value and text, with paced change notices.
// Set its text through this class: QLabel::setText tells no tool.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent);
    void setText(const QString& text);
    TextNotices& notices() { return notices_; }

private:
    TextNotices notices_;
};

} // namespace zel
