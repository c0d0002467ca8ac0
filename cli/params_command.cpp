/*
 * Prints the parameter sheet as JSON, as Markdown or as a text table with aligned columns.
 * AddParamsCommand only registers the flag and a callback; the callback runs after parsing and
 * needs no port.
 */
#include "cli/params_command.h"

#include "service/parameter_sheet.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

int ParamsCommand(const CliContext &context, bool markdown)
{
    // Tested first, so --json wins when --markdown is given too.
    if (context.json) {
        PrintLine(QString::fromUtf8(QJsonDocument(ParameterSheetJson()).toJson()).trimmed());
        return Exit::Ok;
    }
    if (markdown) {
        WriteStdout(ParameterSheetMarkdown().toUtf8()); // a failure decides the run's exit code
        return Exit::Ok;
    }

    // Every column but the last is padded to its widest cell.
    std::vector<QStringList> cells{{QStringLiteral("Code"), QStringLiteral("Caption"),
                                    QStringLiteral("Kind"), QStringLiteral("Unit"),
                                    QStringLiteral("Device types"), QStringLiteral("Values")}};
    // The cells must follow the order of the header row above, whose size also sets the column
    // count.
    for (const ParameterSheetLine &line : ParameterSheetLines())
        cells.push_back({line.code, line.caption, line.kind, line.unit, line.types, line.values});
    const qsizetype columnCount = cells[0].size();
    for (const QStringList &line : cells) {
        QString text;
        for (qsizetype c = 0; c < columnCount; ++c) {
            qsizetype width = 0;
            for (const QStringList &other : cells)
                width = std::max(width, other[c].size());
            // Two blanks separate the columns: if the widest cell has 7 characters, each cell of
            // that column is filled to 9.
            text += c + 1 < columnCount ? line[c].leftJustified(width + 2) : line[c];
        }
        PrintLine(text.trimmed());
    }
    return Exit::Ok;
}

} // namespace

void AddParamsCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    // Shared with the callback because parsing fills the flag after this function has returned; a
    // local bool would be gone by then.
    const auto markdown = std::make_shared<bool>(false);
    CLI::App *params = cli.add_subcommand("params", "every parameter: caption, kind, unit, range "
                                                    "or list entries, device types");
    params->add_flag("--markdown", *markdown, "the table of docs/parameters.md");
    ChooseOnParse(*params, chosen,
                  {[&context, markdown] { return ParamsCommand(context, *markdown); },
                   ChosenCommand::Port::Unused});
}
