#pragma once
#include <QGroupBox>

// A group box drawn as the design shows it: a thin etched frame whose top edge runs through
// the middle of the title, the title in the group's text colour on the group's background.
class DesignGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    DesignGroupBox(const QString &title, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
