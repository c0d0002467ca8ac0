#include "cli/command_line.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <string_view>

namespace {

// One example per command, as a technician would start from it.
const std::map<std::string, const char *> Examples = {
    {"ports", "px550ctl ports --json"},
    {"scan", "px550ctl --port /dev/ttyUSB0 scan --from 0 --to 15"},
    {"info", "px550ctl --port /dev/ttyUSB0 --address 5 info"},
    {"get", "px550ctl --port /dev/ttyUSB0 --address 5 get PPR DIR UNI"},
    {"set", "px550ctl --port /dev/ttyUSB0 --address 5 set PPR=2048 DIR=Down --verify"},
    {"position", "px550ctl --port /dev/ttyUSB0 --address 5 position --json"},
    {"backup", "px550ctl --port /dev/ttyUSB0 --address 5 backup -o unit5.json"},
    {"diff", "px550ctl --port /dev/ttyUSB0 --address 9 diff unit5.json"},
    {"apply", "px550ctl --port /dev/ttyUSB0 --address 9 apply unit5.json"},
    {"stream", "px550ctl --port /dev/ttyUSB0 --address 5 stream --cycle 100 --duration 60 -o "
               "run.csv"},
    {"gateway", "px550ctl --port /dev/ttyUSB0 gateway --addresses 0,5,17 --every 100 --mqtt "
                "mqtt://broker:1883/plant/line1"},
    {"params", "px550ctl params --markdown"},
    {"report", "px550ctl --port /dev/ttyUSB0 report --addresses 0,5,17 --profile line1.json "
               "--site \"Hall B\" -o line1.pdf"},
};

std::string GlobalOptionsText(const CLI::App &cli)
{
    std::string text = "Global options (before or after the command):\n";
    for (const CLI::Option *option : cli.get_options()) {
        if (option->get_name() == "--help" || option->get_name() == "--version")
            continue;
        std::string name = option->get_name(false, true);
        // The type's name without what a check adds to it (":INT in [0 - 31]").
        if (option->get_items_expected_max() > 0) {
            const std::string type = option->get_type_name();
            name += " " + type.substr(0, type.find(':'));
        }
        text += "  " + name;
        // Descriptions start in a common column: a name of 11 characters gets 3 spaces. One of 14
        // or more still gets one space, so the two never run together.
        text += std::string(name.size() < 14 ? 14 - name.size() : 1, ' ');
        text += option->get_description() + "\n";
    }
    return text;
}

std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // Levenshtein distance in a single row: after round i, row[j] is the number of edits between
    // the first i characters of `a` and the first j of `b`. Swapped letters cost two edits, so
    // "gte" is 2 away from "get".
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the next column's diagonal, so it is saved before being
            // overwritten.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

QString Quoted(const std::string &text)
{
    return QLatin1Char('"') + QString::fromStdString(text) + QLatin1Char('"');
}

} // namespace

void FinishCommandLine(CLI::App &cli)
{
    const std::string globals = GlobalOptionsText(cli);
    // An empty filter lists all commands, parsed or not. Fallthrough hands an option the command
    // does not know to the main parser, which is what lets --port follow the command.
    for (CLI::App *command : cli.get_subcommands({})) {
        command->fallthrough();
        std::string footer = globals;
        const auto example = Examples.find(command->get_name());
        if (example != Examples.end())
            footer += std::string("\nExample:\n  ") + example->second + "\n";
        command->footer(footer);
    }
}

std::optional<QString> UnknownCommandMessage(const CLI::App &cli, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            return std::nullopt;
        // A lone "-" is a plain word, not an option.
        if (word.size() > 1 && word[0] == '-') {
            // An option's value is the next word, unless it came with "=".
            const CLI::Option *option =
                word.find('=') == std::string::npos ? cli.get_option_no_throw(word) : nullptr;
            // A flag takes no value, so the word after it is still looked at. In "--port
            // /dev/ttyUSB0 inf" the path is skipped and "inf" is judged.
            if (option && option->get_items_expected_max() > 0)
                ++i;
            continue;
        }
        // Without a filter CLI11 would return the parsed commands alone.
        const auto commands = cli.get_subcommands([](const CLI::App *) { return true; });
        if (std::any_of(commands.begin(), commands.end(),
                        [&word](const CLI::App *command) { return command->check_name(word); }))
            return std::nullopt;
        std::string nearest;
        std::size_t best = std::string::npos;
        QStringList names;
        for (const CLI::App *command : commands) {
            const std::string &name = command->get_name();
            names.append(QString::fromStdString(name));
            // A word that begins a name counts as one edit, however much is missing: "pos" is 5
            // letters short of "position" and would otherwise be too far off. On a tie the earlier
            // command stays.
            const std::size_t distance = name.rfind(word, 0) == 0 ? 1 : EditDistance(word, name);
            if (distance < best) {
                best = distance;
                nearest = name;
            }
        }
        QString message = QStringLiteral("unknown command %1").arg(Quoted(word));
        // Close enough to be a slip of the fingers.
        if (best <= std::max<std::size_t>(2, word.size() / 3))
            message += QStringLiteral(" \u2014 did you mean %1?").arg(Quoted(nearest));
        else
            message += QStringLiteral("; the commands are ") + names.join(QStringLiteral(", "));
        return message;
    }
    return std::nullopt;
}

QString ParseErrorMessage(const CLI::App &cli, const CLI::ParseError &error)
{
    // Other errors, and this one when no leftover words are found, keep CLI11's own text.
    if (dynamic_cast<const CLI::ExtrasError *>(&error)) {
        std::vector<std::string> extras = cli.remaining(true);
        for (const CLI::App *command :
             cli.get_subcommands([](const CLI::App *c) { return c->parsed(); }))
            if (command->parsed()) {
                const std::vector<std::string> more = command->remaining(true);
                extras.insert(extras.end(), more.begin(), more.end());
            }
        if (!extras.empty()) {
            QStringList words;
            for (const std::string &extra : extras)
                words.append(QString::fromStdString(extra));
            return QStringLiteral("not expected here: ") + words.join(QLatin1Char(' '));
        }
    }
    return QString::fromStdString(error.what());
}
