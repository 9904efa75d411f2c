// The widget that shows a chart bitmap: repaints only what changed, reports mouse presses by column.
#pragma once
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace zel {

// Shows an image it does not own, at 1:1, and paints only the damaged part of it.
class ChartView : public QWidget {
    Q_OBJECT
public:
    ChartView(const QImage& image, QWidget* parent);

    std::function<void(int x)> on_press;
    std::function<void(int x)> on_release;

    // The image's area moved dx columns; the screen follows with the next show_changes(). The columns it brings
    // in are for the caller to name as changed.
    void scrolled(const QRect& area, int dx);
    // Brings the screen up to the image: the pending move, then the changed part (all: the whole image).
    void show_changes(const QRect& changed, bool all = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& image_;
    QRect scroll_area_;
    int scroll_dx_ = 0;
    QRegion painted_while_scrolled_; // painted from the moved image before the screen moved
};

} // namespace zel
