// The profile editor's table of values: one row per parameter with its editor (a line edit
// for a number, a list box for a choice) and what it may hold; each value is checked as it is
// typed and a value that cannot be saved is marked and told.
#include "app/profile_editor.h"

#include "params/parameter_catalogue.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>

namespace {

const QString InvalidStyle = QStringLiteral("background-color: rgb(250, 180, 180);");
enum Column { ParameterColumn, ValueColumn, AllowedColumn };

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a value of the parameter may be, as the operator reads it beside the value.
QString AllowedText(const ParameterInfo &info, int deviceType)
{
    if (IsListParameter(info)) {
        QStringList texts;
        for (const ListItem &item : ListItems(info, deviceType))
            texts << item.text;
        return texts.join(QStringLiteral(", "));
    }
    const ParameterLimits &limits = LimitsOf(info.parameter);
    QString text = QStringLiteral("%1 .. %2").arg(limits.meaning.low).arg(limits.meaning.high);
    if (!limits.unit.empty())
        text += QLatin1Char(' ') + Text(limits.unit);
    return text;
}

// The table's own reason, without the command line's advice on --force.
QString Reason(const QString &why)
{
    return why.section(QStringLiteral(" (--force"), 0, 0);
}

} // namespace

QString ProfileEditor::ValueRow::Text() const
{
    return edit ? edit->text() : list->currentText();
}

void ProfileEditor::FillRows(const std::vector<ProfileValue> &values)
{
    filling_ = true;
    const int type = DeviceType();
    // The view deletes the old editors later: until then they must be neither found by name
    // nor heard.
    for (const ValueRow &row : rows_) {
        QWidget *editor = row.edit ? static_cast<QWidget *>(row.edit) : row.list;
        editor->setObjectName(QString());
        editor->disconnect(this);
    }
    table_->setRowCount(0);
    rows_.clear();
    rows_.resize(values.size());
    table_->setRowCount(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        ValueRow &row = rows_[i];
        row.info = values[i].info;
        const int at = static_cast<int>(i);
        const QString code = QString::fromStdString(row.info.code);
        table_->setItem(
            at, ParameterColumn,
            new QTableWidgetItem(code + QStringLiteral("  ") + ParameterCaption(row.info)));
        table_->setCellWidget(at, ValueColumn, MakeValueEditor(row, values[i].value));
        table_->setItem(at, AllowedColumn, new QTableWidgetItem(AllowedText(row.info, type)));
        QString why;
        ValueOf(row, &why);
        MarkRow(row, why);
        if (row.edit)
            connect(row.edit, &QLineEdit::textChanged, this, [this, at] { onValueEdited(at); });
        else
            connect(row.list, &QComboBox::currentIndexChanged, this,
                    [this, at] { onValueEdited(at); });
    }
    filling_ = false;
}

QWidget *ProfileEditor::MakeValueEditor(ValueRow &row, std::int32_t value)
{
    const QString name = QStringLiteral("profileValue") + QString::fromStdString(row.info.code);
    const int type = DeviceType();
    if (!IsListParameter(row.info)) {
        row.edit = new QLineEdit(QString::number(value));
        row.edit->setObjectName(name);
        return row.edit;
    }
    row.list = new QComboBox;
    row.list->setObjectName(name);
    for (const ListItem &item : ListItems(row.info, type))
        row.list->addItem(item.text, item.code);
    int index = row.list->findData(value);
    if (index < 0) { // a code the list lacks: shown as its number, to be chosen anew
        row.list->addItem(QString::number(value), value);
        index = row.list->count() - 1;
    }
    row.list->setCurrentIndex(index);
    return row.list;
}

std::optional<std::int32_t> ProfileEditor::ValueOf(const ValueRow &row, QString *why) const
{
    QString reason;
    const auto value = ParseParameterValue(row.info, DeviceType(), row.Text(), &reason);
    if (!value && why)
        *why = QStringLiteral("%1: \"%2\" %3")
                   .arg(QString::fromStdString(row.info.code), row.Text(), Reason(reason));
    return value;
}

void ProfileEditor::MarkRow(const ValueRow &row, const QString &why)
{
    QWidget *editor = row.edit ? static_cast<QWidget *>(row.edit) : row.list;
    editor->setStyleSheet(why.isEmpty() ? QString() : InvalidStyle);
    editor->setToolTip(why);
}

void ProfileEditor::onValueEdited(int index)
{
    if (filling_)
        return;
    setWindowModified(true);
    const ValueRow &row = rows_[static_cast<std::size_t>(index)];
    QString why;
    const bool valid = ValueOf(row, &why).has_value();
    MarkRow(row, why);
    if (!valid)
        status_->setText(why + QStringLiteral(" - not saved until it is corrected"));
    else if (const QString other = Problem(); !other.isEmpty())
        status_->setText(other + QStringLiteral(" - not saved until it is corrected"));
    else
        status_->setText(QStringLiteral("%1 = %2").arg(QString::fromStdString(row.info.code),
                                                       row.Text().trimmed()));
}

QString ProfileEditor::Problem() const
{
    for (const ValueRow &row : rows_) {
        QString why;
        if (!ValueOf(row, &why))
            return why;
    }
    return {};
}
