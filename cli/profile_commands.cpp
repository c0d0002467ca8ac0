// px550ctl's commands on a unit's whole configuration, kept in a profile file: backup, diff,
// apply.
#include "cli/profile_commands.h"

#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/unit_output.h"

#include "files/whole_file.h"
#include "service/history/history_rows.h"
#include "service/unit_profile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The version is the one main sets on the application before any command runs.
QString Tool()
{
    return QStringLiteral("px550ctl ") + QCoreApplication::applicationVersion();
}

// Writes exitCode only on failure, so the caller sets it to Ok beforehand.
std::optional<UnitProfile> LoadProfile(const std::string &path, bool force, int &exitCode)
{
    QString error;
    auto profile = ReadProfileFile(QString::fromStdString(path), &error, force);
    if (!profile) {
        PrintError(error);
        exitCode = Exit::Usage;
    }
    return profile;
}

// The whole file is read and checked before the port opens: a bad profile sends nothing.
std::optional<UnitProfile> LoadProfileThenOpen(CliContext &context, const std::string &path,
                                               int &exitCode)
{
    auto profile = LoadProfile(path, context.force, exitCode);
    // An empty result has two causes, told apart by exitCode: Usage from LoadProfile for a bad
    // file, or the code of the failed Open.
    if (profile && (exitCode = context.Open()) != Exit::Ok)
        return std::nullopt;
    return profile;
}

int BackupCommand(CliContext &context, const std::string &outPath)
{
    UnitFailure failure;
    const auto profile = ReadUnitProfile(context.Client(), context.Address(), Tool(), &failure);
    if (!profile)
        return Failed(failure);
    // A stop during the read discards even a complete profile, and a file already at outPath stays
    // as it was.
    if (StopRequested()) {
        PrintError(QStringLiteral("nothing saved"));
        return Exit::Ok; // the run's code says it was interrupted
    }
    const QByteArray json = ProfileToJson(*profile);
    // With the profile on stdout no summary line follows, since it would end up inside the saved
    // JSON.
    if (outPath.empty() || outPath == "-") {
        WriteStdout(json); // a failure decides the run's exit code
        return Exit::Ok;
    }
    // Written whole or not at all: an old backup survives a failed write.
    const QString path = QString::fromStdString(outPath);
    QString error;
    if (!SaveWholeFile(path, json, &error)) {
        PrintError(error + QStringLiteral(" (nothing saved)"));
        return Exit::Write;
    }
    if (!context.json)
        PrintLine(QStringLiteral("%1 parameters of %2 at address %3 saved to %4")
                      .arg(profile->parameters.size())
                      .arg(QString::fromLatin1(DeviceTypeMnemonic(profile->deviceType)))
                      .arg(context.address)
                      .arg(path));
    return Exit::Ok;
}

int DiffCommand(CliContext &context, const std::string &profilePath)
{
    int exitCode = Exit::Ok;
    const auto profile = LoadProfileThenOpen(context, profilePath, exitCode);
    if (!profile)
        return exitCode;
    UnitFailure failure;
    const auto differences = DiffProfile(context.Client(), context.Address(), *profile, &failure);
    if (!differences)
        return Failed(failure);
    // Text lines go out one by one, while JSON is gathered and printed once as a whole array,
    // which is empty when nothing differs.
    QJsonArray list;
    for (const ProfileDifference &difference : *differences) {
        const QString code = QString::fromStdString(difference.info.code);
        if (context.json) {
            QJsonObject entry;
            entry.insert(QStringLiteral("code"), code);
            entry.insert(QStringLiteral("file"), JsonOf(difference.info, difference.fileText));
            entry.insert(QStringLiteral("unit"), JsonOf(difference.info, difference.unitText));
            list.append(entry);
        } else {
            PrintLine(QStringLiteral("%1: file %2, unit %3")
                          .arg(code, difference.fileText, difference.unitText));
        }
    }
    if (context.json)
        PrintJson(list);
    return differences->empty() ? Exit::Ok : Exit::Differences;
}

// "unchanged", "would set" (a dry run), "verified", "differs" (set, read back another value),
// "failed" (the set's echo did not match), "interrupted" (a stop came before it was reached),
// "not reached" (the unit stopped answering before it).
QString ApplyStatus(const ApplyReport &report, const ApplyStep &step)
{
    // The order of the tests matters, since each flag has meaning only once the ones before it are
    // settled. A step that was reached and sent, with setOk true and verified false, passes three
    // tests and ends as "differs".
    if (!step.reached)
        return report.failure ? QStringLiteral("not reached") : QStringLiteral("interrupted");
    // Without a set, verified means the unit already held the file's value.
    if (!step.sent)
        return step.verified ? QStringLiteral("unchanged") : QStringLiteral("would set");
    if (!step.setOk)
        return QStringLiteral("failed");
    return step.verified ? QStringLiteral("verified") : QStringLiteral("differs");
}

// Makes the same tests in the same order as ApplyStatus; a case added to one needs its counterpart
// in the other, or text and JSON output disagree.
QString ApplyOutcomeText(const ApplyReport &report, const ApplyStep &step)
{
    if (!step.reached)
        return report.failure ? QStringLiteral("NOT set (the unit stopped answering)")
                              : QStringLiteral("NOT set (interrupted)");
    if (!step.sent)
        return step.verified ? QStringLiteral("unchanged")
                             : QStringLiteral("would set (was %1)").arg(step.unitText);
    if (!step.setOk)
        return QStringLiteral("set FAILED, unit has %1").arg(step.readBackText);
    if (!step.verified)
        return QStringLiteral("set, but reads back %1").arg(step.readBackText);
    return QStringLiteral("set and verified (was %1)").arg(step.unitText);
}

QJsonObject ApplyStepJson(const ApplyReport &report, const ApplyStep &step)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("code"), QString::fromStdString(step.info.code));
    entry.insert(QStringLiteral("value"), JsonOf(step.info, step.fileText));
    entry.insert(QStringLiteral("before"), JsonOf(step.info, step.unitText));
    entry.insert(QStringLiteral("status"), ApplyStatus(report, step));
    // The value after the run: what was read back if a set went out, else what was there before.
    // With 5 in the file and 3 in the unit, a verified set gives before 3 and unit 5; a dry run
    // gives 3 for both.
    entry.insert(QStringLiteral("unit"), step.sent ? JsonOf(step.info, step.readBackText)
                                                   : JsonOf(step.info, step.unitText));
    entry.insert(QStringLiteral("sent"), step.sent);
    entry.insert(QStringLiteral("setOk"), step.setOk);
    entry.insert(QStringLiteral("verified"), step.verified);
    entry.insert(QStringLiteral("reached"), step.reached);
    return entry;
}

// Every step that did something or was meant to, as text or one JSON array.
void PrintApplySteps(const CliContext &context, const ApplyReport &report,
                     const ApplyOptions &options)
{
    QJsonArray steps;
    for (const ApplyStep &step : report.steps) {
        if (context.json)
            steps.append(ApplyStepJson(report, step));
        else if (step.sent || !step.reached || options.dryRun || options.all || options.only)
            PrintLine(QStringLiteral("%1=%2  %3")
                          .arg(QString::fromStdString(step.info.code), step.fileText,
                               ApplyOutcomeText(report, step)));
    }
    if (context.json)
        PrintJson(steps);
}

// Every parameter the apply sent, as rows of the change history, with the unit's version
// (asked once the apply is over, where the unit now answers).
void RecordApply(CliContext &context, CliHistory &history, const UnitProfile &profile,
                 const ApplyReport &report)
{
    std::uint8_t answersAt = context.Address();
    bool anySent = false;
    for (const ApplyStep &step : report.steps) {
        anySent = anySent || step.sent;
        if (step.sent && step.setOk && step.info.parameter == Parameter::Address)
            answersAt = static_cast<std::uint8_t>(step.fileValue);
    }
    if (!anySent)
        return;
    // A unit that stopped answering is not asked again.
    const VersionReply version =
        report.failure ? VersionReply{} : context.Client().ReadSoftwareVersion(answersAt);
    const HistoryEntry common =
        history.NewEntry(context, TypeBeforeApply(profile, report),
                         version ? QString::fromStdString(version.value) : QString());
    for (HistoryEntry &row : ApplyHistoryRows(common, report))
        history.Record(std::move(row));
}

// The codes of --only as the apply takes them, or none (with the error told) for a code that
// names no parameter, or one the profile does not hold.
std::optional<std::set<std::string>> ChosenCodes(const std::vector<std::string> &words,
                                                 const UnitProfile &profile,
                                                 const ApplyOptions &options)
{
    std::set<std::string> codes;
    for (const std::string &word : words) {
        const QString text = QString::fromStdString(word);
        const auto info = ParameterOfCode(text);
        if (!info) {
            PrintError(QStringLiteral("--only: unknown parameter code \"%1\"").arg(text));
            return std::nullopt;
        }
        const bool held =
            info->parameter == Parameter::DeviceType ||
            std::any_of(profile.parameters.begin(), profile.parameters.end(),
                        [&](const ProfileValue &entry) { return entry.info.code == info->code; });
        if (info->parameter == Parameter::Address && !options.setAddress) {
            PrintError(QStringLiteral("--only: ADR is set only with --set-address"));
            return std::nullopt;
        }
        if (!held && info->parameter != Parameter::Address) {
            PrintError(QStringLiteral("--only: %1 is not in the profile")
                           .arg(QString::fromStdString(info->code)));
            return std::nullopt;
        }
        codes.insert(info->code);
    }
    return codes;
}

int ApplyCommand(CliContext &context, CliHistory &history, const std::string &profilePath,
                 const ApplyOptions &options, const std::vector<std::string> &only)
{
    int exitCode = Exit::Ok;
    if (!options.dryRun && (exitCode = history.Start()) != Exit::Ok)
        return exitCode;
    // Read and checked, --only with it, before the port opens: a bad choice sends nothing.
    const auto profile = LoadProfile(profilePath, context.force, exitCode);
    if (!profile)
        return exitCode;
    ApplyOptions withStops = options;
    if (!only.empty()) {
        withStops.only = ChosenCodes(only, *profile, options);
        if (!withStops.only)
            return Exit::Usage;
        // Naming the type among the codes asks for it to be set.
        withStops.typeToo = withStops.typeToo || withStops.only->count("DEV") > 0;
    }
    if ((exitCode = context.Open()) != Exit::Ok)
        return exitCode;
    UnitFailure failure;
    withStops.force = context.force;
    withStops.cancel = &StopRequested();
    TerminalProgress progress(QStringLiteral("apply"));
    withStops.progress = [&progress](int done, int total) {
        progress.Show(QStringLiteral("parameter"), done, total);
    };
    const auto report =
        ApplyProfile(context.Client(), context.Address(), *profile, withStops, &failure);
    progress.Finish();
    if (!report)
        return Failed(failure);
    RecordApply(context, history, *profile, *report);
    if (report->refused) {
        PrintError(report->refusal);
        return Exit::Usage;
    }
    if (report->addressTaken) {
        PrintError(report->refusal);
        return Exit::Differences;
    }
    PrintApplySteps(context, *report, withStops);
    if (report->interrupted || report->failure) {
        const auto verified =
            std::count_if(report->steps.begin(), report->steps.end(),
                          [](const ApplyStep &s) { return s.sent && s.verified; });
        const auto notReached = std::count_if(report->steps.begin(), report->steps.end(),
                                              [](const ApplyStep &s) { return !s.reached; });
        PrintError(QStringLiteral("apply stopped: %1 set and verified, %2 not set")
                       .arg(verified)
                       .arg(notReached));
    }
    if (report->failure)
        return Failed(*report->failure);
    return report->Succeeded() ? Exit::Ok : Exit::Differences;
}

// The options of the family's commands, kept until the chosen one runs.
struct ProfileCommandLine
{
    std::string outPath;     // backup
    std::string profilePath; // diff, apply
    ApplyOptions apply;
    std::vector<std::string> only; // apply --only
};

void AddApplyCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen, CliHistory &history,
                     const std::shared_ptr<ProfileCommandLine> &line)
{
    CLI::App *apply = cli.add_subcommand(
        "apply", "set the profile's differing parameters, then read every one back");
    apply->add_option("FILE", line->profilePath, "profile file")->required();
    apply->add_flag("--dry-run", line->apply.dryRun, "show what would be set, send no set");
    apply->add_flag("--all", line->apply.all, "set every parameter, not only differing ones");
    apply->add_flag("--set-address", line->apply.setAddress,
                    "also give the unit the profile's address (last), when no other unit "
                    "answers there");
    apply->add_flag("--type-too", line->apply.typeToo,
                    "accept a profile of another device type: set the type first");
    apply
        ->add_option("--only", line->only,
                     "apply only these codes, e.g. --only PPR,DIR (DEV: the type, set first)")
        ->delimiter(',')
        ->type_name("CODE,CODE");
    apply->add_flag("--force", context.force,
                    std::string(ForceHelp) + "; --set-address: even where another unit answers");
    ChooseOnParse(*apply, chosen, {[&context, &history, line] {
        return ApplyCommand(context, history, line->profilePath, line->apply, line->only);
    }});
}

} // namespace

void AddProfileCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                        CliHistory &history)
{
    // One set of options serves all three commands. Both diff and apply bind FILE to profilePath,
    // which does not clash because a run takes exactly one command.
    const auto line = std::make_shared<ProfileCommandLine>();
    CLI::App *backup = cli.add_subcommand("backup", "save the unit's configuration as a profile");
    backup->add_option("-o,--output", line->outPath, "profile file (default: standard output)");
    // Backup has no input file to check first, so the port may be open before the command starts.
    ChooseOnParse(*backup, chosen,
                  {[&context, line] { return BackupCommand(context, line->outPath); },
                   ChosenCommand::Port::OpenedFirst});

    CLI::App *diff =
        cli.add_subcommand("diff", "compare a profile with the unit (exit 1: differs)");
    diff->add_option("FILE", line->profilePath, "profile file")->required();
    diff->add_flag("--force", context.force, "read a profile with values outside their range");
    // Not OpenedFirst, since DiffCommand opens the port once the profile has been read.
    ChooseOnParse(*diff, chosen,
                  {[&context, line] { return DiffCommand(context, line->profilePath); }});

    AddApplyCommand(cli, context, chosen, history, line);
}
