// The trend's exports: the positions of the visible time range as CSV, the chart as a PNG;
// each file is written whole or not at all.
#include "app/trend_chart_view.h"
#include "app/trend_window.h"

#include "files/whole_file.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <cmath>

QImage TrendWindow::ChartPicture() const
{
    return chartView->grab().toImage();
}

QString TrendWindow::ChooseFile(const QString &title, const QString &filter)
{
    if (SaveFileDialog)
        return SaveFileDialog(title, filter);
    return QFileDialog::getSaveFileName(this, title, QString(), filter);
}

void TrendWindow::ReportError(const QString &error)
{
    if (ShowErrorBox)
        ShowErrorBox(error);
    else
        QMessageBox::critical(this, QApplication::applicationName(), error);
}

void TrendWindow::onExportCsvClicked()
{
    const QString path =
        ChooseFile(QStringLiteral("Export trend as CSV"), QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    const std::size_t begin = series_.LowerBound(viewFromMs_);
    const std::size_t end = series_.UpperBound(viewToMs_);
    // Written in pieces: a day of positions is some 40 MB of text.
    const auto write = [&](const FileByteSink &sink) {
        QByteArray chunk = QByteArrayLiteral("time,count,value,unit\r\n");
        for (std::size_t i = begin; i < end; ++i) {
            const TrendPoint &point = series_.At(i);
            chunk += QDateTime::fromMSecsSinceEpoch(point.timeMs, Qt::UTC)
                         .toString(Qt::ISODateWithMs)
                         .toLatin1();
            chunk += ',';
            chunk += QByteArray::number(point.count);
            chunk += ',';
            if (!std::isnan(point.value))
                chunk += QByteArray::number(point.value, 'g', 15);
            chunk += ',';
            chunk += TrendUnitName(point.unit);
            chunk += "\r\n";
            if (chunk.size() >= 64 * 1024) {
                if (!sink(chunk.constData(), chunk.size()))
                    return false;
                chunk.clear();
            }
        }
        return sink(chunk.constData(), chunk.size());
    };
    QString error;
    if (!SaveWholeFile(path, write, &error))
        ReportError(error);
}

void TrendWindow::onExportPngClicked()
{
    const QString path =
        ChooseFile(QStringLiteral("Export trend as PNG"), QStringLiteral("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ChartPicture().save(&buffer, "PNG");
    QString error;
    if (!SaveWholeFile(path, bytes, &error))
        ReportError(error);
}
