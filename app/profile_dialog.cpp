#include "app/profile_dialog.h"

#include "app/profile_editor.h"
#include "files/whole_file.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace {

const QColor DifferenceColour(255, 236, 160);
const QColor VerifiedColour(190, 240, 190);
const QColor FailedColour(250, 180, 180);
const QString ProfileFilter = QStringLiteral("Unit profiles (*.json);;All files (*)");
constexpr int ColumnCount = 5;

QString Tool()
{
    return QStringLiteral("px550 " PX550_VERSION);
}

// A type without a mnemonic is shown as its number, so two unknown types such as 7 and 9 still
// read as different.
QString TypeText(int type)
{
    const char *mnemonic = DeviceTypeMnemonic(type);
    return mnemonic ? QString::fromLatin1(mnemonic) : QString::number(type);
}

QString UnitName(int address)
{
    return QStringLiteral("Unit %1").arg(address, 2, 10, QLatin1Char('0'));
}

// The profile's values by code, as texts.
std::map<std::string, QString> TextsOf(const UnitProfile &profile)
{
    // Values are worded for the profile's own device type, so the file and the unit are each read
    // under their own.
    std::map<std::string, QString> texts;
    for (const ProfileValue &entry : profile.parameters)
        texts[entry.info.code] = ParameterValueText(entry.info, profile.deviceType, entry.value);
    return texts;
}

QString ResultText(const ApplyStep &step)
{
    if (!step.reached)
        return QStringLiteral("NOT set (the unit stopped answering)");
    if (!step.sent)
        return QStringLiteral("equal already");
    if (step.verified)
        return QStringLiteral("set, verified");
    return step.setOk ? QStringLiteral("set, reads back %1").arg(step.readBackText)
                      : QStringLiteral("FAILED");
}

} // namespace

ProfileDialog::ProfileDialog(ParameterClient &client, std::uint8_t address, bool unitReachable,
                             QWidget *parent)
    : QDialog(parent)
    , client_(client)
    , address_(address)
    , unitReachable_(unitReachable)
{
    setObjectName(QStringLiteral("ProfileDialog"));
    setWindowTitle(
        QStringLiteral("Unit profile - address %1").arg(address, 2, 10, QLatin1Char('0')));
    // Made top to bottom, the order of the focus chain.
    MakeJobButtons();
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("profileStatus"));
    Status->setWordWrap(true);
    MakeTable();
    MakeApplyRow();
    LayOut();
    resize(640, 560);

    for (QWidget *unitJob :
         {static_cast<QWidget *>(SaveButton), static_cast<QWidget *>(LoadButton),
          static_cast<QWidget *>(CompareUnitButton), static_cast<QWidget *>(OtherAddressBox)})
        unitJob->setEnabled(unitReachable_);
    Status->setText(unitReachable_
                        ? QStringLiteral("Save this unit's configuration, or compare it with a "
                                         "profile or another unit and apply what you check.")
                        : QStringLiteral("No unit to talk to (the port is closed or a stream "
                                         "runs): profiles can still be created and edited."));

    connect(SaveButton, &QPushButton::clicked, this, &ProfileDialog::SaveUnitClick);
    connect(LoadButton, &QPushButton::clicked, this, &ProfileDialog::LoadFileClick);
    connect(CompareUnitButton, &QPushButton::clicked, this, &ProfileDialog::CompareUnitClick);
    connect(ApplyButton, &QPushButton::clicked, this, &ProfileDialog::ApplyClick);
    connect(NewProfileButton, &QPushButton::clicked, this, &ProfileDialog::NewProfileClick);
    connect(EditFileButton, &QPushButton::clicked, this, &ProfileDialog::EditFileClick);
    connect(CloseButton, &QPushButton::clicked, this, &ProfileDialog::reject);
}

// The jobs on the unit (save it, compare it with a file or another unit) and on files alone.
void ProfileDialog::MakeJobButtons()
{
    SaveButton = new QPushButton(QStringLiteral("Save unit to file..."), this);
    SaveButton->setObjectName(QStringLiteral("saveUnitButton"));
    LoadButton = new QPushButton(QStringLiteral("Compare with file..."), this);
    LoadButton->setObjectName(QStringLiteral("compareFileButton"));
    CompareUnitButton = new QPushButton(QStringLiteral("Compare with unit"), this);
    CompareUnitButton->setObjectName(QStringLiteral("compareUnitButton"));
    OtherAddressBox = new QSpinBox(this);
    OtherAddressBox->setObjectName(QStringLiteral("compareAddressBox"));
    OtherAddressBox->setRange(0, 31);
    OtherAddressBox->setValue(address_ == 0 ? 1 : 0);
    OtherAddressBox->setToolTip(QStringLiteral("The address of the other unit on the line"));
    NewProfileButton = new QPushButton(QStringLiteral("New profile..."), this);
    NewProfileButton->setObjectName(QStringLiteral("newProfileButton"));
    EditFileButton = new QPushButton(QStringLiteral("Edit file..."), this);
    EditFileButton->setObjectName(QStringLiteral("editProfileButton"));
}

void ProfileDialog::MakeTable()
{
    Table = new QTableWidget(0, ColumnCount, this);
    Table->setObjectName(QStringLiteral("profileCompareTable"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Apply"), QStringLiteral("Parameter"),
                                      UnitName(address_), QStringLiteral("File"),
                                      QStringLiteral("Result")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Table->horizontalHeader()->setSectionResizeMode(ApplyColumn, QHeaderView::ResizeToContents);
}

// Under the table: the reason for the change history, Apply and Cancel.
void ProfileDialog::MakeApplyRow()
{
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("applyProfileButton"));
    ApplyButton->setEnabled(false);
    ApplyButton->setToolTip(QStringLiteral("Set the checked parameters on this unit (device type "
                                           "first) and read each one back"));
    CloseButton = new QPushButton(QStringLiteral("Cancel"), this);
    CloseButton->setObjectName(QStringLiteral("closeProfileButton"));
    ReasonEdit = new QLineEdit(this);
    ReasonEdit->setObjectName(QStringLiteral("profileReasonEdit"));
    ReasonEdit->setPlaceholderText(QStringLiteral("Reason (optional, kept in the change history)"));
}

void ProfileDialog::LayOut()
{
    auto *top = new QHBoxLayout;
    top->addWidget(SaveButton);
    top->addWidget(LoadButton);
    top->addWidget(CompareUnitButton);
    top->addWidget(OtherAddressBox);
    top->addStretch();
    auto *files = new QHBoxLayout;
    files->addWidget(NewProfileButton);
    files->addWidget(EditFileButton);
    files->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ReasonEdit, 1);
    bottom->addWidget(ApplyButton);
    bottom->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(files);
    layout->addWidget(Status);
    layout->addWidget(Table);
    layout->addLayout(bottom);
}

void ProfileDialog::ShowError(const QString &text)
{
    // The status line keeps the message after the box has been closed.
    Status->setText(text);
    if (ShowErrorBox)
        ShowErrorBox(text);
    else
        QMessageBox::critical(this, QApplication::applicationName(), text);
}

void ProfileDialog::SaveUnitClick()
{
    UnitFailure failure;
    // The unit is read before a path is asked for: the suggested name needs its type, and a failed
    // read ends here without a file dialog.
    const auto profile = ReadUnitProfile(client_, address_, Tool(), &failure);
    if (!profile) {
        ShowError(failure.message);
        return;
    }
    // The address is padded to two digits, so address 5 gives a name starting with "unit05-".
    const QString suggested = QStringLiteral("unit%1-%2.json")
                                  .arg(address_, 2, 10, QLatin1Char('0'))
                                  .arg(TypeText(profile->deviceType));
    const QString path = SaveFileDialog ? SaveFileDialog()
                                        : QFileDialog::getSaveFileName(this, windowTitle(),
                                                                       suggested, ProfileFilter);
    if (path.isEmpty())
        return;
    const QByteArray json = ProfileToJson(*profile);
    QString error;
    if (!SaveWholeFile(path, json, &error)) {
        ShowError(error);
        return;
    }
    // Type and path go into one arg() call, which fills both places at once; chained calls would
    // also replace a "%3" that happened to stand in the text put in before.
    Status->setText(QStringLiteral("%1 parameters of %2 saved to %3")
                        .arg(profile->parameters.size())
                        .arg(TypeText(profile->deviceType), path));
}

void ProfileDialog::LoadFileClick()
{
    const QString path = OpenFileDialog
                             ? OpenFileDialog()
                             : QFileDialog::getOpenFileName(this, windowTitle(), {}, ProfileFilter);
    if (!path.isEmpty())
        LoadProfile(path);
}

bool ProfileDialog::LoadProfile(const QString &path)
{
    QString error;
    auto profile = ReadProfileFile(path, &error);
    if (!profile) {
        ShowError(error);
        return false;
    }
    UnitFailure failure;
    auto unit = ReadUnitProfile(client_, address_, Tool(), &failure);
    if (!unit) {
        ShowError(failure.message);
        return false;
    }
    source_ = std::move(profile);
    sourceName_ = QStringLiteral("File");
    unit_ = std::move(unit);
    ShowComparison();
    return true;
}

void ProfileDialog::CompareUnitClick()
{
    CompareWithUnit(OtherAddressBox->value());
}

bool ProfileDialog::CompareWithUnit(int otherAddress)
{
    if (otherAddress == address_) {
        ShowError(QStringLiteral("Address %1 is this unit's own: choose the other unit's.")
                      .arg(otherAddress, 2, 10, QLatin1Char('0')));
        return false;
    }
    UnitFailure failure;
    auto other =
        ReadUnitProfile(client_, static_cast<std::uint8_t>(otherAddress), Tool(), &failure);
    if (!other) {
        ShowError(failure.message);
        return false;
    }
    auto unit = ReadUnitProfile(client_, address_, Tool(), &failure);
    if (!unit) {
        ShowError(failure.message);
        return false;
    }
    source_ = std::move(other);
    sourceName_ = UnitName(otherAddress);
    unit_ = std::move(unit);
    ShowComparison();
    return true;
}

void ProfileDialog::ShowComparison()
{
    const std::map<std::string, QString> sourceTexts = TextsOf(*source_);
    const std::map<std::string, QString> unitTexts = TextsOf(*unit_);
    // The view deletes the old boxes later: until then they must be neither found nor heard.
    for (int row = 0; row < Table->rowCount(); ++row)
        if (QCheckBox *box = ApplyBox(row)) {
            box->setObjectName(QString());
            box->disconnect(this);
        }
    Table->setRowCount(0);
    Table->horizontalHeaderItem(FileColumn)->setText(sourceName_);
    int differences = 0;
    const auto addRow = [&](const ParameterInfo &info, const QString &unitText,
                            const QString &sourceText) {
        const int row = Table->rowCount();
        Table->insertRow(row);
        const bool differs = unitText != sourceText;
        differences += differs ? 1 : 0;
        // The code of the files and px550ctl, and the caption the window shows.
        const QString code = QString::fromStdString(info.code);
        const QString texts[ColumnCount] = {
            QString(), code + QStringLiteral("  ") + ParameterCaption(info), unitText, sourceText,
            differs ? QStringLiteral("differs") : QString()};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (differs) {
                item->setBackground(DifferenceColour);
                item->setForeground(Qt::black);
            }
            item->setData(CodeRole, code);
            Table->setItem(row, column, item);
        }
        if (differs) {
            auto *box = new QCheckBox;
            box->setObjectName(QStringLiteral("applyBox") + code);
            box->setChecked(true);
            box->setToolTip(QStringLiteral("Apply sets %1 to %2").arg(code, sourceText));
            connect(box, &QCheckBox::toggled, this, &ProfileDialog::UpdateApplyButton);
            Table->setCellWidget(row, ApplyColumn, box);
        }
    };
    const ParameterInfo typeInfo = *ParameterOfCode(QStringLiteral("DEV"));
    addRow(typeInfo, TypeText(unit_->deviceType), TypeText(source_->deviceType));
    for (const ProfileValue &entry : source_->parameters) {
        const auto unitText = unitTexts.find(entry.info.code);
        addRow(entry.info, unitText == unitTexts.end() ? QStringLiteral("-") : unitText->second,
               sourceTexts.at(entry.info.code));
    }
    UpdateApplyButton();
    CloseButton->setText(QStringLiteral("Cancel"));
    Status->setText(
        differences == 0
            ? QStringLiteral("%1 matches %2.").arg(UnitName(address_), sourceName_.toLower())
            : QStringLiteral("%1 difference(s) marked; Apply sets the checked ones "
                             "on %2.")
                  .arg(differences)
                  .arg(UnitName(address_).toLower()));
}

QCheckBox *ProfileDialog::ApplyBox(int row) const
{
    return qobject_cast<QCheckBox *>(Table->cellWidget(row, ApplyColumn));
}

void ProfileDialog::UpdateApplyButton()
{
    bool any = false;
    for (int row = 0; row < Table->rowCount(); ++row)
        if (const QCheckBox *box = ApplyBox(row); box && box->isEnabled() && box->isChecked())
            any = true;
    ApplyButton->setEnabled(unitReachable_ && any);
}

// Gives -1 for a code with no row; callers must check, because item() returns null for such a row.
int ProfileDialog::RowOf(const std::string &code) const
{
    for (int row = 0; row < Table->rowCount(); ++row)
        if (Table->item(row, ParameterColumn)->data(CodeRole).toString() ==
            QString::fromStdString(code))
            return row;
    return -1;
}

void ProfileDialog::ApplyClick()
{
    if (!source_ || !unit_)
        return;
    std::set<std::string> chosen;
    for (int row = 0; row < Table->rowCount(); ++row)
        if (const QCheckBox *box = ApplyBox(row); box && box->isChecked())
            chosen.insert(
                Table->item(row, ParameterColumn)->data(CodeRole).toString().toStdString());
    if (chosen.empty())
        return;
    if (source_->deviceType != unit_->deviceType && chosen.count("DEV") == 0) {
        ShowError(QStringLiteral("%1 is %2, %3 is for %4: under another type the parameters "
                                 "mean other things. Check DEV too (it is set first).")
                      .arg(UnitName(address_), TypeText(unit_->deviceType), sourceName_,
                           TypeText(source_->deviceType)));
        return;
    }
    ApplyOptions options;
    options.typeToo = true; // only when the operator left DEV checked, as tested above
    options.only = chosen;
    UnitFailure failure;
    const auto report = ApplyProfile(client_, address_, *source_, options, &failure);
    if (!report) {
        ShowError(failure.message);
        return;
    }
    if (report->refused) {
        ShowError(report->refusal);
        return;
    }
    if (Applied)
        Applied(*source_, *report, ReasonEdit->text().trimmed());
    int failed = 0;
    for (const ApplyStep &step : report->steps) {
        const int row = RowOf(step.info.code);
        if (row < 0)
            continue;
        const bool good = step.verified || (step.reached && !step.sent);
        failed += good ? 0 : 1;
        if (step.sent)
            Table->item(row, UnitColumn)
                ->setText(step.readBackText.isEmpty() ? step.unitText : step.readBackText);
        Table->item(row, ResultColumn)->setText(ResultText(step));
        for (int column = 0; column < ColumnCount; ++column)
            Table->item(row, column)->setBackground(good ? VerifiedColour : FailedColour);
    }
    for (int row = 0; row < Table->rowCount(); ++row)
        if (QCheckBox *box = ApplyBox(row)) {
            if (!box->isChecked())
                Table->item(row, ResultColumn)->setText(QStringLiteral("left as it is"));
            box->setEnabled(false);
        }
    UpdateApplyButton();
    CloseButton->setText(QStringLiteral("Close"));
    Status->setText(
        failed == 0 ? QStringLiteral("Applied: every checked parameter reads back as in %1.")
                          .arg(sourceName_.toLower())
                    : QStringLiteral("%1 parameter(s) could not be set; see Result.").arg(failed));
}

void ProfileDialog::NewProfileClick()
{
    const auto type = DeviceTypeDialog ? DeviceTypeDialog() : AskDeviceType(this);
    if (!type)
        return;
    ProfileEditor editor(this);
    editor.NewProfile(*type);
    editor.exec();
}

void ProfileDialog::EditFileClick()
{
    const QString path = OpenFileDialog
                             ? OpenFileDialog()
                             : QFileDialog::getOpenFileName(this, windowTitle(), {}, ProfileFilter);
    if (path.isEmpty())
        return;
    ProfileEditor editor(this);
    editor.ShowErrorBox = ShowErrorBox;
    if (editor.OpenFile(path))
        editor.exec();
}
