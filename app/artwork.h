#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>

// The banner across the top of the main window and the program icon, drawn in code.
QPixmap BannerPixmap(QSize size);
QIcon ProgramIcon();
