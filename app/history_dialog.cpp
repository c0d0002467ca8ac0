#include "app/history_dialog.h"

#include "files/whole_file.h"
#include "service/history/history_store.h"
#include "service/history/history_texts.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The hint is more than decoration: ShowRows uses the placeholder of the two time fields as the
// field's name in its error text.
QLineEdit *FilterEdit(QWidget *parent, const char *name, const QString &hint, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    edit->setFixedWidth(width);
    return edit;
}

} // namespace

HistoryDialog::HistoryDialog(HistoryLocation location, QWidget *parent)
    : QDialog(parent)
    , location_(std::move(location))
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Change history"));
    AddressFilter = FilterEdit(this, "historyAddressFilter", QStringLiteral("address"), 60);
    CodeFilter = FilterEdit(this, "historyCodeFilter", QStringLiteral("code"), 60);
    SinceFilter = FilterEdit(this, "historySinceFilter", QStringLiteral("since (UTC)"), 150);
    UntilFilter = FilterEdit(this, "historyUntilFilter", QStringLiteral("until (UTC)"), 150);
    ShowButton = new QPushButton(QStringLiteral("Show"), this);
    ShowButton->setObjectName(QStringLiteral("historyShowButton"));
    // Enter in a filter field therefore runs the query.
    ShowButton->setDefault(true);
    ExportButton = new QPushButton(QStringLiteral("Export CSV..."), this);
    ExportButton->setObjectName(QStringLiteral("historyExportButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    Status = new QLabel(this);
    Status->setWordWrap(true);
    Table = new QTableWidget(0, static_cast<int>(HistoryColumnTitles().size()), this);
    Table->setObjectName(QStringLiteral("historyTable"));
    Table->setHorizontalHeaderLabels(HistoryColumnTitles());
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting on, setItem could move a row while ShowRows is still filling it, and the table
    // would no longer follow the order of rows_.
    Table->setSortingEnabled(false);

    auto *filters = new QHBoxLayout;
    // The casts give the braced list one element type; line edits and buttons mixed would not
    // deduce.
    for (QWidget *widget :
         {static_cast<QWidget *>(AddressFilter), static_cast<QWidget *>(CodeFilter),
          static_cast<QWidget *>(SinceFilter), static_cast<QWidget *>(UntilFilter),
          static_cast<QWidget *>(ShowButton)})
        filters->addWidget(widget);
    filters->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Status, 1);
    bottom->addWidget(ExportButton);
    bottom->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(Table);
    layout->addLayout(bottom);
    resize(900, 480);

    connect(ShowButton, &QPushButton::clicked, this, &HistoryDialog::ShowRows);
    connect(ExportButton, &QPushButton::clicked, this, &HistoryDialog::ExportClick);
    connect(CloseButton, &QPushButton::clicked, this, &HistoryDialog::accept);
}

// Works in locals until the query has succeeded, so a bad filter or a store error leaves the
// previous rows and table standing, with only the Status text changed.
bool HistoryDialog::ShowRows()
{
    HistoryFilter filter;
    const auto fail = [this](const QString &why) {
        Status->setText(why);
        return false;
    };
    // A blank field leaves filter.address at its default; text such as "abc" stops here, before
    // the store is opened.
    if (const QString address = AddressFilter->text().trimmed(); !address.isEmpty()) {
        bool number = false;
        filter.address = address.toInt(&number);
        if (!number)
            return fail(QStringLiteral("address: a number 0..31"));
    }
    filter.code = CodeFilter->text().trimmed();
    // Pairs each time field with the filter member it fills, so both bounds share one check; a
    // blank field leaves its bound unset.
    for (auto [edit, time] :
         {std::pair{SinceFilter, &filter.since}, {UntilFilter, &filter.until}}) {
        if (edit->text().trimmed().isEmpty())
            continue;
        *time = ParseHistoryTime(edit->text().trimmed());
        if (!*time)
            return fail(QStringLiteral("%1: a date or a date and time, e.g. 2024-05-01T14:30:00Z")
                            .arg(edit->placeholderText()));
    }
    HistoryStore store;
    QString error;
    // Stays empty if either Open or Query fails, so the single test below covers both, and error
    // holds the text of the step that failed.
    std::optional<std::vector<HistoryEntry>> rows;
    if (store.Open(location_, &error))
        rows = store.Query(filter, &error);
    if (!rows)
        return fail(error);
    rows_ = std::move(*rows);
    Table->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < Table->rowCount(); ++row) {
        const QStringList texts = HistoryRowTexts(rows_[static_cast<std::size_t>(row)]);
        for (int column = 0; column < texts.size(); ++column)
            Table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    Table->resizeColumnsToContents();
    // The count goes in first and the location last, so a "%1" inside the location text is not
    // taken for a placeholder.
    Status->setText(QStringLiteral("%1 change(s) in %2").arg(rows_.size()).arg(location_.shown));
    return true;
}

// Saves the rows of the last successful ShowRows, not what the filters say now: an address typed
// without pressing Show does not change the file. Before the first Show there are no rows to save.
void HistoryDialog::ExportClick()
{
    const QString path =
        SaveFileDialog
            ? SaveFileDialog()
            : QFileDialog::getSaveFileName(this, windowTitle(), QStringLiteral("px550-history.csv"),
                                           QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveWholeFile(path, HistoryCsv(rows_), &error))
        Status->setText(error);
    else
        Status->setText(QStringLiteral("%1 change(s) saved to %2").arg(rows_.size()).arg(path));
}
