/*
 * Saves a unit's configuration to a file, or compares a file with the unit and applies it. Loading
 * reads the file into file_ and the unit into unit_, and ShowComparison() builds the table from
 * the two. ApplyClick() then sends file_ and writes each result into the row that showed the
 * difference, found again by the parameter code stored in the cells. Saving is a separate path
 * that leaves both members alone. An apply needs a successful load first, and its report also goes
 * out through the Applied callback.
 */
#include "app/profile_dialog.h"

#include "files/whole_file.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"
#include "params/row_rules.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QColor DifferenceColour(255, 236, 160);
const QString ProfileFilter = QStringLiteral("Unit profiles (*.json);;All files (*)");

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

} // namespace

// The address is fixed for the dialog's life, so the title and every exchange mean the same unit.
// The client is held by reference and must outlive the dialog.
ProfileDialog::ProfileDialog(ParameterClient &client, std::uint8_t address, QWidget *parent)
    : QDialog(parent)
    , client_(client)
    , address_(address)
{
    setObjectName(QStringLiteral("ProfileDialog"));
    setWindowTitle(
        QStringLiteral("Unit profile - address %1").arg(address, 2, 10, QLatin1Char('0')));
    SaveButton = new QPushButton(QStringLiteral("Save unit to file..."), this);
    LoadButton = new QPushButton(QStringLiteral("Load file..."), this);
    Status = new QLabel(QStringLiteral("Save this unit's configuration, or load a profile to "
                                       "compare and apply."),
                        this);
    Status->setWordWrap(true);
    Table = new QTableWidget(0, 4, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Unit"),
                                      QStringLiteral("File"), QStringLiteral("Result")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    // Only ShowComparison() enables this, and only when it found a difference.
    ApplyButton->setEnabled(false);
    ApplyButton->setToolTip(QStringLiteral("Set the marked parameters (device type first) and "
                                           "read each one back"));
    CloseButton = new QPushButton(QStringLiteral("Cancel"), this);
    ReasonEdit = new QLineEdit(this);
    ReasonEdit->setObjectName(QStringLiteral("profileReasonEdit"));
    ReasonEdit->setPlaceholderText(QStringLiteral("Reason (optional, kept in the change history)"));

    auto *top = new QHBoxLayout;
    top->addWidget(SaveButton);
    top->addWidget(LoadButton);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ReasonEdit, 1);
    bottom->addWidget(ApplyButton);
    bottom->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Status);
    layout->addWidget(Table);
    layout->addLayout(bottom);
    resize(520, 520);

    connect(SaveButton, &QPushButton::clicked, this, &ProfileDialog::SaveUnitClick);
    connect(LoadButton, &QPushButton::clicked, this, &ProfileDialog::LoadFileClick);
    connect(ApplyButton, &QPushButton::clicked, this, &ProfileDialog::ApplyClick);
    connect(CloseButton, &QPushButton::clicked, this, &ProfileDialog::reject);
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
    // The file is read first, so an unreadable one costs no exchange with the unit.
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
    // Both members change only after both reads succeeded. A failed load therefore leaves the
    // earlier comparison, its table and the Apply button as they were, and file_ and unit_ always
    // belong together.
    file_ = std::move(profile);
    unit_ = std::move(unit);
    ShowComparison();
    return true;
}

// Needs file_ and unit_ to be set. Rows follow the file: the device type first, then the file's
// parameters in their order. A parameter that only the unit has gets no row.
void ProfileDialog::ShowComparison()
{
    const std::map<std::string, QString> fileTexts = TextsOf(*file_);
    const std::map<std::string, QString> unitTexts = TextsOf(*unit_);
    Table->setRowCount(0);
    int differences = 0;
    const auto addRow = [&](const ParameterInfo &info, const QString &unitText,
                            const QString &fileText) {
        const int row = Table->rowCount();
        Table->insertRow(row);
        // Compared as shown texts and not as raw numbers, so a row is marked exactly when the
        // operator can see a difference.
        const bool differs = unitText != fileText;
        differences += differs ? 1 : 0;
        // The code of the files and px550ctl, and the caption the window shows.
        const QString code = QString::fromStdString(info.code);
        const QString caption =
            info.row ? QString::fromLatin1(RuleOf(*info.row).caption) : QString();
        const QString texts[] = {caption.isEmpty() ? code : code + QStringLiteral("  ") + caption,
                                 unitText, fileText,
                                 differs ? QStringLiteral("differs") : QString()};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (differs) {
                item->setBackground(DifferenceColour);
                // The marking is a light colour, so the text is set to black to stay readable
                // where the desktop's own text is light.
                item->setForeground(Qt::black);
            }
            // The visible text may have a caption after the code, so the bare code is stored for
            // RowOf() to search by.
            item->setData(CodeRole, code);
            Table->setItem(row, column, item);
        }
    };
    // The type is not among the compared parameters and gets its row by hand. The lookup is
    // dereferenced unchecked, so "DEV" must remain a known code.
    addRow(*ParameterOfCode(QStringLiteral("DEV")), TypeText(unit_->deviceType),
           TypeText(file_->deviceType));
    for (const ProfileValue &entry : file_->parameters) {
        // A parameter the unit's profile lacks shows "-" in the Unit column, which marks the row
        // when the file holds a value text. The at() below cannot fail, as fileTexts was built
        // from this same list.
        const auto unitText = unitTexts.find(entry.info.code);
        addRow(entry.info, unitText == unitTexts.end() ? QStringLiteral("-") : unitText->second,
               fileTexts.at(entry.info.code));
    }
    // The device type counts like any other row: a differing type and two differing parameters
    // make 3.
    ApplyButton->setEnabled(differences > 0);
    Status->setText(
        differences == 0
            ? QStringLiteral("The unit matches the profile.")
            : QStringLiteral("%1 difference(s) marked; Apply sets them.").arg(differences));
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
    // The button is disabled until a load, but this function can also be called directly.
    if (!file_)
        return;
    ApplyOptions options;
    options.typeToo = true; // the operator saw the type row marked and asked for it
    UnitFailure failure;
    // The whole profile is handed over, not the marked rows; the report tells which steps were
    // sent. Without a report the table stays as it was and Apply stays enabled, so the operator
    // can try again.
    const auto report = ApplyProfile(client_, address_, *file_, options, &failure);
    if (!report) {
        ShowError(failure.message);
        return;
    }
    // Called for every report, failed steps included, so that the history also learns of writes
    // that didn't take.
    if (Applied)
        Applied(*file_, *report, ReasonEdit->text().trimmed());
    int failed = 0;
    for (const ApplyStep &step : report->steps) {
        // Steps that were not sent keep their row from the comparison.
        if (!step.sent)
            continue;
        const int row = RowOf(step.info.code);
        if (row < 0)
            continue;
        // Three results, best first: the value read back matches, the set was accepted but
        // something else reads back, or the set failed.
        QString result = step.verified ? QStringLiteral("set, verified")
                         : step.setOk  ? QStringLiteral("set, reads back %1").arg(step.readBackText)
                                       : QStringLiteral("FAILED");
        // Everything short of verified counts: with 5 rows sent, 3 verified, 1 reading back
        // another value and 1 failed, this ends at 2.
        failed += step.verified ? 0 : 1;
        // When nothing was read back, the cell takes the report's unitText instead.
        Table->item(row, UnitColumn)
            ->setText(step.readBackText.isEmpty() ? step.unitText : step.readBackText);
        Table->item(row, ResultColumn)->setText(result);
        const QColor colour = step.verified ? QColor(190, 240, 190) : QColor(250, 180, 180);
        for (int column = 0; column < 4; ++column)
            Table->item(row, column)->setBackground(colour);
    }
    // unit_ still holds the values from before the apply, so the comparison is out of date.
    // Another apply needs a new load, which reads the unit again and rebuilds the table.
    ApplyButton->setEnabled(false);
    // The writes are done and can't be cancelled any more; the button still closes through
    // reject().
    CloseButton->setText(QStringLiteral("Close"));
    Status->setText(
        failed == 0 ? QStringLiteral("Applied: every parameter set reads back as in "
                                     "the file.")
                    : QStringLiteral("%1 parameter(s) could not be set; see Result.").arg(failed));
}
