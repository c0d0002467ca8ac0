// The profile editor: the dialog, its device type and address, a new profile or one from a
// file, and saving it; the table of values is in profile_editor_rows.cpp.
#include "app/profile_editor.h"

#include "files/whole_file.h"
#include "params/device_parameters.h"
#include "params/parameter_catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString ProfileFilter = QStringLiteral("Unit profiles (*.json);;All files (*)");

QString TypeText(int type)
{
    const char *mnemonic = DeviceTypeMnemonic(type);
    return mnemonic ? QString::fromLatin1(mnemonic) : QString::number(type);
}

// The value a unit of `deviceType` leaves the factory with: the program's record starts as a
// new unit does.
std::int32_t FactoryValue(const ParameterInfo &info, int deviceType)
{
    DeviceParameterRecord record;
    record.Type = deviceType;
    const std::int32_t stored = ParameterOf(info.parameter).field.load(record);
    // The record keeps some choices by their text (the pitch "50"): read it as written.
    if (const auto value = ParseParameterValue(
            info, deviceType, ParameterValueText(info, deviceType, stored), nullptr))
        return *value;
    const std::vector<ListItem> items = ListItems(info, deviceType);
    return items.empty() ? static_cast<std::int32_t>(LimitsOf(info.parameter).meaning.low)
                         : items.front().code;
}

} // namespace

ProfileEditor::ProfileEditor(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProfileEditor"));
    typeBox_ = new QComboBox(this);
    typeBox_->setObjectName(QStringLiteral("profileTypeBox"));
    for (int type = M_Sens; type <= E_SSI; ++type)
        typeBox_->addItem(TypeText(type), type);
    addressBox_ = new QSpinBox(this);
    addressBox_->setObjectName(QStringLiteral("profileAddressBox"));
    addressBox_->setRange(0, 31);
    addressBox_->setToolTip(QStringLiteral("Given to a unit only by px550ctl apply --set-address"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("profileEditorStatus"));
    status_->setWordWrap(true);
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("profileValueTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Allowed")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    saveButton_->setObjectName(QStringLiteral("saveProfileButton"));
    saveAsButton_ = new QPushButton(QStringLiteral("Save as..."), this);
    saveAsButton_->setObjectName(QStringLiteral("saveProfileAsButton"));
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setObjectName(QStringLiteral("closeProfileEditorButton"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Device type:"), this));
    top->addWidget(typeBox_);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("Address:"), this));
    top->addWidget(addressBox_);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(saveButton_);
    bottom->addWidget(saveAsButton_);
    bottom->addWidget(closeButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(table_);
    layout->addLayout(bottom);
    resize(560, 560);

    connect(typeBox_, &QComboBox::currentIndexChanged, this, &ProfileEditor::onTypeChosen);
    connect(addressBox_, &QSpinBox::valueChanged, this, [this] {
        if (!filling_)
            setWindowModified(true);
    });
    connect(saveButton_, &QPushButton::clicked, this, &ProfileEditor::Save);
    connect(saveAsButton_, &QPushButton::clicked, this, &ProfileEditor::SaveAs);
    connect(closeButton_, &QPushButton::clicked, this, &ProfileEditor::reject);
    NewProfile(E_Incr);
}

int ProfileEditor::DeviceType() const
{
    return typeBox_->currentData().toInt();
}

void ProfileEditor::UpdateTitle()
{
    const QString name =
        path_.isEmpty() ? QStringLiteral("new profile") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("Profile editor - %1[*]").arg(name));
}

void ProfileEditor::NewProfile(int deviceType, const QString &path)
{
    UnitProfile profile;
    profile.deviceType = deviceType;
    for (const ParameterInfo &info : ProfileParameters(deviceType))
        profile.parameters.push_back({info, FactoryValue(info, deviceType)});
    path_ = path;
    ShowProfile(profile);
    setWindowModified(true); // nothing on disk yet
    status_->setText(QStringLiteral("A new %1 profile with the values of a new unit. Each value "
                                    "is checked as it is typed.")
                         .arg(TypeText(deviceType)));
}

bool ProfileEditor::OpenFile(const QString &path)
{
    QString error;
    const auto profile = ReadProfileFile(path, &error, true);
    if (!profile) {
        ShowError(error);
        return false;
    }
    path_ = path;
    ShowProfile(*profile);
    setWindowModified(false);
    const QString problem = Problem();
    status_->setText(problem.isEmpty()
                         ? QStringLiteral("%1 parameters of %2 from %3")
                               .arg(profile->parameters.size())
                               .arg(TypeText(profile->deviceType), path)
                         : problem + QStringLiteral(": correct it to save the profile"));
    return true;
}

void ProfileEditor::ShowProfile(const UnitProfile &profile)
{
    filling_ = true;
    softwareVersion_ = profile.softwareVersion;
    typeBox_->setCurrentIndex(typeBox_->findData(profile.deviceType));
    addressBox_->setValue(profile.address);
    filling_ = false;
    FillRows(profile.parameters);
    UpdateTitle();
}

void ProfileEditor::onTypeChosen()
{
    if (filling_)
        return;
    // What the new type also has and can hold stays; the rest starts as on a new unit.
    const int type = DeviceType();
    std::vector<ProfileValue> values;
    for (const ParameterInfo &info : ProfileParameters(type)) {
        std::int32_t value = FactoryValue(info, type);
        for (const ValueRow &row : rows_)
            if (row.info.code == info.code)
                if (const auto kept = ParseParameterValue(info, type, row.Text(), nullptr))
                    value = *kept;
        values.push_back({info, value});
    }
    FillRows(values);
    setWindowModified(true);
    status_->setText(QStringLiteral("The profile is now for %1.").arg(TypeText(type)));
}

std::optional<UnitProfile> ProfileEditor::EditedProfile() const
{
    UnitProfile profile;
    profile.tool = QStringLiteral("px550 " PX550_VERSION);
    profile.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    profile.address = addressBox_->value();
    profile.deviceType = DeviceType();
    profile.softwareVersion = softwareVersion_;
    for (const ValueRow &row : rows_) {
        const auto value = ValueOf(row, nullptr);
        if (!value)
            return std::nullopt;
        profile.parameters.push_back({row.info, *value});
    }
    return profile;
}

bool ProfileEditor::Save()
{
    if (path_.isEmpty())
        return SaveAs();
    const auto profile = EditedProfile();
    if (!profile) {
        ShowError(Problem() + QStringLiteral(" - the profile was not saved"));
        return false;
    }
    QString error;
    if (!SaveWholeFile(path_, ProfileToJson(*profile), &error)) {
        ShowError(error);
        return false;
    }
    setWindowModified(false);
    UpdateTitle();
    status_->setText(QStringLiteral("%1 parameters of %2 saved to %3")
                         .arg(profile->parameters.size())
                         .arg(TypeText(profile->deviceType), path_));
    return true;
}

bool ProfileEditor::SaveAs()
{
    // Refused before a name is asked: nothing would be written under it.
    if (const QString problem = Problem(); !problem.isEmpty()) {
        ShowError(problem + QStringLiteral(" - the profile was not saved"));
        return false;
    }
    const QString suggested =
        path_.isEmpty() ? QStringLiteral("%1.json").arg(TypeText(DeviceType())) : path_;
    const QString path = SaveFileDialog ? SaveFileDialog()
                                        : QFileDialog::getSaveFileName(this, windowTitle(),
                                                                       suggested, ProfileFilter);
    if (path.isEmpty())
        return false;
    const QString before = path_;
    path_ = path;
    if (!Save()) {
        path_ = before;
        return false;
    }
    return true;
}

void ProfileEditor::ShowError(const QString &text)
{
    status_->setText(text);
    if (ShowErrorBox)
        ShowErrorBox(text);
    else
        QMessageBox::critical(this, QApplication::applicationName(), text);
}

void ProfileEditor::reject()
{
    if (isWindowModified()) {
        const bool discard =
            DiscardChangesDialog
                ? DiscardChangesDialog()
                : QMessageBox::question(this, windowTitle(),
                                        QStringLiteral("The profile has unsaved changes. Close "
                                                       "it without saving?")) == QMessageBox::Yes;
        if (!discard)
            return;
    }
    QDialog::reject();
}

std::optional<int> AskDeviceType(QWidget *parent)
{
    QStringList types;
    for (int type = M_Sens; type <= E_SSI; ++type)
        types << TypeText(type);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QStringLiteral("New profile"),
                                                 QStringLiteral("Device type of the new profile:"),
                                                 types, E_Incr, false, &ok);
    if (!ok)
        return std::nullopt;
    return DeviceTypeOfText(chosen);
}

std::unique_ptr<ProfileEditor> OpenProfileEditor(const QString &path,
                                                 const std::function<std::optional<int>()> &askType,
                                                 QString *error)
{
    auto editor = std::make_unique<ProfileEditor>();
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        QString why;
        editor->ShowErrorBox = [&why](const QString &text) { why = text; };
        const bool opened = editor->OpenFile(path);
        editor->ShowErrorBox = nullptr;
        if (!opened) {
            if (error)
                *error = why;
            return nullptr;
        }
        return editor;
    }
    const auto type = askType();
    if (!type) {
        if (error)
            error->clear();
        return nullptr;
    }
    editor->NewProfile(*type, path);
    return editor;
}
