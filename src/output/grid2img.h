// The grid image window: a selected range of one channel's history as a line diagram with a value grid.
#pragma once
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QFrame;
class QPushButton;
class QTableWidget;

namespace zel {

// Points and ranges of the diagram, kept from one showing to the next.
struct GridDiagram {
    static constexpr int kMaxPoints = 5001;
    std::vector<double> x;
    std::vector<double> y;
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    int n() const { return static_cast<int>(y.size()); }
};

// Where the y range comes from when the window reads its values.
struct GridScale {
    bool zoom_autoscale = true;
    double lower_limit = -1.0; // UT
    double upper_limit = 1.0;  // OT
};

// Reads value texts (the first 5001; commas and blanks as typed) as the points 0, 1, 2, ... and derives both
// ranges. A text that is not a number within the reals ("nan", "inf", "1e400", "----") becomes a gap (NaN):
// no point, no line to it and no part in the range. With autoscale the top keeps a fifth of the largest value's size as
// headroom and the bottom lies 0.1 below the smallest value, so the curve stays inside the frame whatever
// the sign of the data.
void read_grid_values(GridDiagram& diagram, const QStringList& texts, const GridScale& scale);
// The labels of the 21 y levels, bottom first: numbers with three decimals, with fewer or with an exponent
// where that is what ends them before the frame.
QStringList grid_y_labels(const GridDiagram& diagram);
// Draws frame, axes, curve and background text on image; picture_width is the width of the picture control,
// which places the background text.
// With text_on_top the background text is written once more over the curve, as on showing; a resize leaves
// the curve on top.
void draw_grid_diagram(QImage& image, const GridDiagram& diagram, int picture_width, bool text_on_top = true);

class Tgrid_image : public QDialog {
    Q_OBJECT
public:
    // scale is asked for autoscale and UT/OT each time the window is shown.
    explicit Tgrid_image(std::function<GridScale()> scale, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* Button1 = nullptr; // "ZW-Ablage"
    QPushButton* BitBtn1 = nullptr; // OK
    QTableWidget* sg1 = nullptr;
    // -1: the x values are the point numbers.
    int position_marker = -1;
    QString title_text;

    GridDiagram diagram;
    QImage bitmap; // the picture of Image1

    void FormShow();
    void FormResize();
    void Panel1DblClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout_controls();
    void resize_bitmap();
    void redraw(bool text_on_top);

    std::function<GridScale()> scale_;
};

} // namespace zel
