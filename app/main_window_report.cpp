// Our addition: "Report..." makes the commissioning report of units on the window's line, over
// the window's own connection, in ReportDialog (app/report_dialog.h).
#include "app/main_window.h"

#include "app/report_dialog.h"
#include "panels/design_controls.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

void MainWindow::CreateReportControls()
{
    // Below "Trend...", the last free place at the foot of the left column.
    reportButton = MakeButton(this, "reportButton", {8, 704, 105, 25}, QStringLiteral("Report..."));
    reportButton->setToolTip(QStringLiteral("The commissioning report of units on the line as "
                                            "one PDF"));
    connect(reportButton, &QPushButton::clicked, this, &MainWindow::onReportClicked);
}

void MainWindow::onReportClicked()
{
    if (reportDialog)
        return;
    QString unavailable;
    if (!Connection.Link.PortIsOpen())
        unavailable = QStringLiteral("Open the port first (START Serial Communication).");
    else if (acquisitionTimer->isActive())
        unavailable = QStringLiteral("Stop the cyclic reading first: the report streams each "
                                     "unit's position itself.");
    // What this window wrote a moment ago is in the report's history.
    FlushHistory();
    QString historyProblem;
    auto history = ChosenHistoryLocation({}, &historyProblem);
    ReportDialog dialog(Connection, portBox->currentText(), FrameAddress(), std::move(history),
                        historyProblem, unavailable, this);
    reportDialog = &dialog;
    dialog.exec();
    reportDialog = nullptr;
}
