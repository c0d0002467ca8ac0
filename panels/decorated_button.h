#pragma once
#include <QPushButton>

// The main window's buttons: a caption in white on a background we paint ourselves
// (a steel gradient with a fine bevel), darker while pressed, grey while disabled.
class DecoratedButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DecoratedButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
