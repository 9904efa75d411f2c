// The widget that shows a chart bitmap: repaints only what changed, reports mouse presses by column.
#pragma once
#include <QImage>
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& image_;
};

} // namespace zel
