// The graph panel: the position list, its graph, clearing and saving.
#include "app/main_window.h"

#include "panels/performance_graph.h"
#include "position/data_log.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>
#include <limits>

namespace {

const QString CsvWithTimeFilter = QStringLiteral("CSV with time (*.csv)");

QString RunSaveDialog(QWidget *parent, SaveDialogRequest &request)
{
    QFileDialog dialog(parent, request.title, request.folder,
                       request.filter + QStringLiteral(";;") + request.extraFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the list replaces the file unasked
    dialog.selectFile(request.fileName);
    // The suffix follows the file type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &f) {
        dialog.setDefaultSuffix(f == CsvWithTimeFilter ? QStringLiteral("csv")
                                                       : QStringLiteral("txt"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    request.selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

// The graph's samples are ints; a unit's 32-bit count always fits, the clamp only guards it.
int GraphSample(std::int64_t count)
{
    return static_cast<int>(std::clamp<std::int64_t>(count, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

void MainWindow::onGraphClicked()
{
    if (graphPanel->isHidden()) {
        // Over the parameter groups, from the device-type group's left edge.
        graphPanel->move(deviceTypeGroup->x(), readParametersGroup->y());
        graphPanel->show();
        graphPanel->raise();
        graphButton->setText(QStringLiteral("close"));
        positionList->clear();
        // The list takes the operator's typing and pastes only while its panel is shown. Lines
        // wrap anywhere: breaking at word boundaries lays a long run without one out in
        // quadratic time (a pasted 1 MB line took minutes); positions have no spaces anyway.
        positionList->setWordWrapMode(QTextOption::WrapAnywhere);
    } else {
        graphPanel->hide();
        graphButton->setText(QStringLiteral("open"));
    }
}

void MainWindow::onPositionListChanged()
{
    // Emptied by the program or the operator: the entries' times go with the lines.
    if (positionList->document()->isEmpty())
        PositionListEntries.clear();
    // The graph plots the raw count of the last position, on every change of the list.
    positionGraph->DataPoint(QColor(255, 0, 0), GraphSample(UnitModel.Position));
    positionGraph->Update();
}

void MainWindow::onSaveDataClicked()
{
    SaveDialogRequest request;
    request.title = QStringLiteral("Save data");
    request.filter = QStringLiteral("Text files:  *.txt (*.txt);;All files (*.*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.extraFilter = CsvWithTimeFilter;
    if (!LastSavedFileName.isEmpty()) {
        request.folder = QFileInfo(LastSavedFileName).absolutePath();
        request.fileName = QFileInfo(LastSavedFileName).fileName();
    } else {
        request.fileName = QStringLiteral("Position_list");
    }
    const QString path = saveDialog ? saveDialog(request) : RunSaveDialog(this, request);
    if (path.isEmpty())
        return; // cancelled

    QString error;
    const bool csv = request.selectedFilter == CsvWithTimeFilter;
    const bool saved = csv ? SavePositionCsv(path, PositionListEntries, &error)
                           : SavePositionList(path, positionList->toPlainText(), &error);
    if (!saved) {
        // The list and the previous file both stay as they were.
        if (ShowErrorBox)
            ShowErrorBox(error);
        else
            QMessageBox::critical(this, QApplication::applicationName(), error);
        return;
    }
    LastSavedFileName = path;
    positionList->clear();
}

void MainWindow::onClearListClicked()
{
    positionList->clear();
}
