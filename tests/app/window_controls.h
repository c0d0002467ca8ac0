#pragma once
// Drives the main window as the operator does, for benchmarks and tools: a control found by
// its object name, a click on a button the operator could click.
#include <QAbstractButton>
#include <QWidget>

template<typename Control = QWidget> Control *ControlNamed(const QWidget &window, const char *name)
{
    return window.findChild<Control *>(QString::fromLatin1(name));
}

// False, and nothing clicked, when the window has no such button or it is disabled or hidden.
inline bool ClickNamed(const QWidget &window, const char *name)
{
    auto *button = ControlNamed<QAbstractButton>(window, name);
    if (!button || !button->isEnabled() || !button->isVisibleTo(button->window()))
        return false;
    button->click();
    return true;
}
