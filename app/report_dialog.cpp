#include "app/report_dialog.h"

#include "files/whole_file.h"
#include "report/report_gathering.h"
#include "report/report_pdf.h"
#include "service/device_connection.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *Edit(QWidget *parent, const char *name, const QString &hint)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    return edit;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QHBoxLayout *WithButton(QLineEdit *edit, QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

} // namespace

ReportDialog::ReportDialog(DeviceConnection &connection, QString line, int address,
                           std::optional<HistoryLocation> history, QString historyProblem,
                           QString unavailable, QWidget *parent)
    : QDialog(parent)
    , connection_(connection)
    , line_(std::move(line))
    , history_(std::move(history))
    , historyProblem_(std::move(historyProblem))
{
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(QStringLiteral("Commissioning report"));
    AddressesEdit = Edit(this, "reportAddressesEdit", QStringLiteral("e.g. 0,5,17 or 0-3"));
    AddressesEdit->setText(QString::number(address));
    ProfileEdit = Edit(this, "reportProfileEdit", QStringLiteral("none"));
    ProfileBrowseButton = Button(this, "reportProfileBrowseButton", QStringLiteral("Browse..."));
    PaperBox = new QComboBox(this);
    PaperBox->setObjectName(QStringLiteral("reportPaperBox"));
    PaperBox->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    SiteEdit = Edit(this, "reportSiteEdit", QStringLiteral("blank: a line to fill in by hand"));
    TechnicianEdit =
        Edit(this, "reportTechnicianEdit", QStringLiteral("blank: a line to fill in by hand"));
    FileEdit = Edit(this, "reportFileEdit", QStringLiteral("the PDF to write"));
    FileBrowseButton = Button(this, "reportFileBrowseButton", QStringLiteral("Browse..."));
    Progress = new QProgressBar(this);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("reportStatus"));
    Status->setWordWrap(true);
    MakeButton = Button(this, "reportMakeButton", QStringLiteral("Make report"));
    MakeButton->setDefault(true);
    CloseButton = Button(this, "reportCloseButton", QStringLiteral("Close"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Units (addresses):"), AddressesEdit);
    form->addRow(QStringLiteral("Reference profile:"),
                 WithButton(ProfileEdit, ProfileBrowseButton));
    form->addRow(QStringLiteral("Paper:"), PaperBox);
    form->addRow(QStringLiteral("Site:"), SiteEdit);
    form->addRow(QStringLiteral("Technician:"), TechnicianEdit);
    form->addRow(QStringLiteral("PDF file:"), WithButton(FileEdit, FileBrowseButton));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MakeButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Progress);
    layout->addWidget(Status);
    layout->addLayout(buttons);
    resize(520, 300);

    if (!unavailable.isEmpty()) {
        MakeButton->setEnabled(false);
        Status->setText(unavailable);
    }
    connect(ProfileBrowseButton, &QPushButton::clicked, this, [this] {
        const QString path =
            OpenProfileDialog ? OpenProfileDialog()
                              : QFileDialog::getOpenFileName(this, windowTitle(), {},
                                                             QStringLiteral("Profiles (*.json)"));
        if (!path.isEmpty())
            ProfileEdit->setText(path);
    });
    connect(FileBrowseButton, &QPushButton::clicked, this, [this] {
        const QString path =
            SaveFileDialog
                ? SaveFileDialog()
                : QFileDialog::getSaveFileName(this, windowTitle(), QStringLiteral("report.pdf"),
                                               QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty())
            FileEdit->setText(path);
    });
    connect(MakeButton, &QPushButton::clicked, this, &ReportDialog::MakeReport);
    connect(CloseButton, &QPushButton::clicked, this, &ReportDialog::reject);
}

bool ReportDialog::Fail(const QString &why)
{
    Status->setText(why);
    return false;
}

bool ReportDialog::MakeReport()
{
    if (making_)
        return false;
    QString error;
    const auto addresses = ParseAddressList(AddressesEdit->text(), &error);
    if (!addresses)
        return Fail(QStringLiteral("Units: ") + error);
    const QString path = FileEdit->text().trimmed();
    if (path.isEmpty())
        return Fail(QStringLiteral("Name the PDF file to write."));
    ReportOptions options;
    options.program = QStringLiteral("px550 " PX550_VERSION);
    options.history = history_;
    options.historyProblem = historyProblem_;
    options.cancel = &cancel_;
    if (const QString profile = ProfileEdit->text().trimmed(); !profile.isEmpty()) {
        options.reference = ReadProfileFile(profile, &error);
        if (!options.reference)
            return Fail(error);
        options.referenceName = QFileInfo(profile).fileName();
    }

    making_ = true;
    cancel_ = false;
    MakeButton->setEnabled(false);
    CloseButton->setText(QStringLiteral("Cancel"));
    ReportData data;
    data.cover = NewReportCover(line_, SiteEdit->text().trimmed(), TechnicianEdit->text().trimmed(),
                                options.program, options.referenceName);
    ReportGathering gathering(connection_, options);
    Progress->setRange(0, static_cast<int>(addresses->size()));
    int unread = 0;
    for (std::size_t i = 0; i < addresses->size() && !cancel_; ++i) {
        Progress->setValue(static_cast<int>(i));
        Status->setText(QStringLiteral("Reading the unit at address %1 (%2 of %3)...")
                            .arg(addresses->at(i))
                            .arg(i + 1)
                            .arg(addresses->size()));
        // Between two units the window repaints and a Cancel click is seen.
        QApplication::processEvents();
        if (cancel_)
            break;
        data.units.push_back(gathering.GatherUnit(addresses->at(i), nullptr));
        unread += data.units.back().failure.isEmpty() ? 0 : 1;
    }
    making_ = false;
    MakeButton->setEnabled(true);
    CloseButton->setText(QStringLiteral("Close"));
    if (cancel_)
        return Fail(QStringLiteral("Report cancelled: nothing saved."));
    Progress->setValue(Progress->maximum());

    const ReportPdf pdf =
        DrawReportPdf(data, PaperBox->currentIndex() == 1 ? PaperSize::Letter : PaperSize::A4);
    // Written whole or not at all: an earlier report of that name survives a failed write.
    if (!SaveWholeFile(path, pdf.bytes, &error))
        return Fail(error + QStringLiteral(" (nothing saved)"));
    QString done = QStringLiteral("Saved %1: %2 unit(s), %3 pages.")
                       .arg(path)
                       .arg(data.units.size())
                       .arg(pdf.pages);
    if (unread > 0)
        done += QStringLiteral(" %1 unit(s) did not answer; their pages say so.").arg(unread);
    Status->setText(done);
    return true;
}

void ReportDialog::reject()
{
    if (making_) {
        cancel_ = true;
        return;
    }
    QDialog::reject();
}
