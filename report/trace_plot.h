#pragma once
#include "report/report_data.h"

#include <QRectF>
#include <vector>

class QPainter;

// The position trace of a report page, drawn with QPainter as vectors (a PDF stays sharp and
// its labels stay text): a frame, round ticks on both axes with their values, the positions
// joined by a line and marked, the axis titles. `area` holds it all, labels included.
void DrawTracePlot(QPainter &painter, const QRectF &area, const ReportTrace &trace);

// Round tick values covering low..high, about `wanted` of them (1, 2 or 5 times a power of
// ten apart). An empty range is widened around its value.
std::vector<double> RoundTicks(double low, double high, int wanted);
