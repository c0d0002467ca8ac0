#pragma once
#include <QColor>
#include <QWidget>

// A row's status circle: white before any set, lime after a successful one, red after a
// failed or refused one. Filled with its brush colour, outlined in black.
class StatusShape : public QWidget
{
    Q_OBJECT
public:
    explicit StatusShape(QWidget *parent = nullptr);

    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor brushColor_ = Qt::white;
};
