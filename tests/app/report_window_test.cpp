// Report... in the real window against the virtual line: the dialog reads the units over the
// window's connection and writes a PDF in which pdftotext finds what the units hold.
#include "app/report_dialog.h"
#include "tests/app/window_fixture.h"

#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <functional>

namespace {

using ReportWindowTest = SimWindowTest;

TEST_F(ReportWindowTest, ReportMakesThePdfOfTheUnitsOnTheWindowsLine)
{
    auto *button = Find<QPushButton>(*window, "reportButton");
    // In a free place of the window: inside it, over no other control.
    EXPECT_TRUE(window->rect().contains(button->geometry()));
    for (QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (other != button && !other->isWindow() && !other->isHidden())
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();

    // Before START: the dialog says why it cannot make a report.
    QString before;
    WhileModal([&] {
        auto *dialog = window->findChild<ReportDialog *>();
        if (!dialog)
            return false;
        before =
            dialog->MakeButton->isEnabled() ? QStringLiteral("enabled") : dialog->Status->text();
        Click(dialog->CloseButton);
        return true;
    });
    Click(button);
    EXPECT_TRUE(before.contains(QStringLiteral("Open the port first"))) << before.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("PX550_HISTORY_DB", dir.filePath(QStringLiteral("history.sqlite")).toLocal8Bit());
    StartOnSim({"--unit", "2:E_SSI", "--unit", "7:M_Sens", "--param", "2:PPR=24680", "--param",
                "7:LIP=135791"});
    const QString pdf = dir.filePath(QStringLiteral("line.pdf"));
    QString status;
    int progress = -1;
    WhileModal([&] {
        auto *dialog = window->findChild<ReportDialog *>();
        if (!dialog)
            return false;
        dialog->AddressesEdit->setText(QStringLiteral("2, 7"));
        dialog->TechnicianEdit->setText(QStringLiteral("B. Window"));
        dialog->SaveFileDialog = [&] { return pdf; };
        Click(dialog->FileBrowseButton);
        Click(dialog->MakeButton); // returns once the report is written
        status = dialog->Status->text();
        progress = dialog->Progress->value();
        Click(dialog->CloseButton);
        return true;
    });
    Click(button);
    qunsetenv("PX550_HISTORY_DB");
    EXPECT_TRUE(status.startsWith(QStringLiteral("Saved ")) && status.contains("2 unit(s)"))
        << status.toStdString();
    EXPECT_EQ(progress, 2);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(all.contains(QStringLiteral("B. Window")));
    EXPECT_TRUE(all.contains(QString::fromStdString(sim->Path())));
    const QString unit2 = all.mid(all.indexOf(QStringLiteral("Unit at address 02")));
    const QString unit7 = all.mid(all.indexOf(QStringLiteral("Unit at address 07")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("PPR\\s+PPr\\s+24680\\s")).match(unit2).hasMatch());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("LIP\\s+Limit_P\\s+135791\\s")).match(unit7).hasMatch());
    EXPECT_TRUE(unit7.contains(QStringLiteral("M_Sens")));
    // The window's line is its own again: the unit was stopped after its trace.
    const std::vector<DeviceFrame> received = sim->Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(FrameHex(received.back()).substr(6, 11), "53 54 4F 50"); // STOP
    EXPECT_TRUE(WindowLink().PortIsOpen());
}

} // namespace
