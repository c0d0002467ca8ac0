#pragma once
#include <QColor>
#include <QWidget>
#include <deque>
#include <vector>

// A scrolling line chart: each DataPoint/Update pair adds one sample at the right edge and
// moves the chart StepSize pixels to the left. The vertical axis runs from 0 at the bottom to
// Scale at the top; Scale follows the largest sample still on the chart in steps of Gradient.
class PerformanceGraph : public QWidget
{
    Q_OBJECT
public:
    explicit PerformanceGraph(QWidget *parent = nullptr);

    void DataPoint(const QColor &color, int value);
    void Update();

    QColor BackColor = Qt::white;
    QColor ForeColor = Qt::green; // the grid
    int StepSize = 2;
    int Gradient = 100;
    int GridSize = 15;
    bool Gridlines = true;
    int PenWidth = 100; // per cent of a one-pixel pen

    int Scale() const { return scale_; }
    void SetScale(int scale) { scale_ = scale; }
    // Samples still on the chart, oldest first; one column per Update.
    struct Sample
    {
        QColor color;
        int value;
    };
    using Column = std::vector<Sample>;
    const std::deque<Column> &Columns() const { return columns_; }
    int Capacity() const; // columns that fit across the width

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int ValueToY(int value) const;

    Column pending_;
    std::deque<Column> columns_;
    int scale_ = 100;
    int gridOffset_ = 0; // how far the vertical grid lines have scrolled
};
