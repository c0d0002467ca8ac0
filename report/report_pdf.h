#pragma once
#include "report/report_data.h"

#include <QByteArray>

// The commissioning report as a PDF, drawn from plain data (nothing here talks to a unit): a
// cover with the line, the date, the site and the technician (a line to fill in by hand where
// one is not given) and a list of the units, then a page (or more) per unit: its identity,
// every parameter with value, unit and allowed range, the differences from the reference
// profile, its recent history, the position trace and the signature lines.
struct ReportPdf
{
    QByteArray bytes;
    int pages = 0;
};

ReportPdf DrawReportPdf(const ReportData &data, PaperSize paper);
