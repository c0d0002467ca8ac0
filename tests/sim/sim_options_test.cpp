// px550-sim's command line: what each option reads into SimOptions, in which order, and the
// message for each malformed line. The messages are the ones the unit has always printed.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

namespace {

// Carries the parser's verdict together with both of its output arguments, so one value holds all
// that a test checks.
struct Parsed
{
    bool ok = false;
    SimOptions options;
    std::string error;
};

// Runs the parser on a command line given as plain words. The list is taken by value because it
// gets the program name put in front and lends out writable pointers to its own strings.
Parsed Parse(std::vector<std::string> arguments)
{
    // This must come before the pointers are collected, since inserting moves the strings and
    // would leave earlier pointers dangling.
    arguments.insert(arguments.begin(), "px550-sim");
    // No null pointer closes this list, so the count passed along is its only bound.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    Parsed parsed;
    parsed.ok =
        ParseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

// Builds the label that names a failing case, putting a space before each word but the first:
// "--address" and "300" become "--address 300".
std::string Join(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return line;
}

TEST(SimOptions, MalformedLinesAreRefusedWithTheirMessage)
{
    // Each case pins the full message, so any change of wording fails here. Some also pin a rule
    // of the scan: --help does not end it, as a later --bogus is still refused, and an empty value
    // is told apart from a missing one, as "--link=" needs a path while "--link" needs a value.
    const struct
    {
        // The words as a shell would pass them, without the program name, which Parse adds.
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--unit", "5:E_BAD"},
         "--unit: unknown device type 'E_BAD' (M_Sens M_Incr M_1Vpp M_SSI E_Incr E_1Vpp E_SSI, "
         "or 0..6)"},
        {{"--unit", "5:E_SSI:X1"},
         "--unit takes ADDRESS:TYPE[:VERSION] (e.g. 5:E_SSI:H1-S5), not '5:E_SSI:X1'"},
        {{"--unit=300:E_SSI"},
         "--unit takes ADDRESS:TYPE[:VERSION] (e.g. 5:E_SSI:H1-S5), not '300:E_SSI'"},
        {{"--unit", "5:E_SSI", "--unit", "5:M_Sens"}, "--unit: two units at address 5"},
        {{"--address", "3", "--unit", "5:E_SSI"},
         "--address and --unit do not mix: give each unit's address with --unit"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=3"}, "unknown option '--bogus=3'"},
        {{"-x"}, "unknown option '-x'"},
        {{"foo"}, "unknown option 'foo'"},
        {{"--"}, "unknown option '--'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        // The first fault on the line is the one named.
        {{"--bogus", "--address", "300"}, "unknown option '--bogus'"},
        {{"--address", "300", "--bogus"}, "--address takes 0..255, not '300'"},
        {{"--link"}, "--link needs a value"},
        {{"--unit", "5:0", "--fault"}, "--fault needs a value"},
        {{"--link="}, "--link needs a path"},
        {{"--port=", "--still"}, "--port needs a path"},
        {{"--address="}, "--address takes 0..255, not ''"},
        {{"--still=1"}, "--still takes no value"},
        {{"--pace=true"}, "--pace takes no value"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--control", "/dev/stdin"}, "--control takes '-' (standard input), not '/dev/stdin'"},
        {{"--control"}, "--control needs a value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--noise", "-1"}, "--noise takes a count of stream frames, not '-1'"},
        {{"--noise=abc"}, "--noise takes a count of stream frames, not 'abc'"},
        {{"--reply-delay", "70000"},
         "--reply-delay takes [ADDRESS:]MS with MS 0..60000, not '70000'"},
        {{"--reply-delay", "5:abc"},
         "--reply-delay takes [ADDRESS:]MS with MS 0..60000, not '5:abc'"},
        {{"--reply-delay", "x:5"}, "a unit prefix is an address 0..255 and ':', not 'x:'"},
        {{"--param", "UNI"}, "--param takes [ADDRESS:]CODE=VALUE, not 'UNI'"},
        {{"--param", "300:UNI=1"}, "a unit prefix is an address 0..255 and ':', not '300:'"},
        {{"--fault", "bogus"},
         "unknown fault kind 'bogus' (kinds: silent, bad-checksum, wrong-address, "
         "wrong-command, bad-echo, chaos)"},
        {{"--fault", "silent=XX"},
         "fault target must be a four-character command or 'stream', not 'XX'"},
        {{"--fault=chaos=abc"}, "chaos takes a seed 0 or above, not 'abc'"},
        {{"--hw", "300"}, "--hw takes -128..255, not '300'"},
        {{"--sw", "-129"}, "--sw takes -128..255, not '-129'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Join(c.arguments));
        const Parsed parsed = Parse(c.arguments);
        // These checks do not stop the test, so one run reports all the cases that went wrong,
        // each under its own trace.
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(SimOptions, EachOptionIsReadInBothSpellingsAndListsKeepCommandLineOrder)
{
    // Only the first '=' ends the option's name: "--param=PPR=2048" is the option --param with the
    // value "PPR=2048". A unit prefix such as "1:" belongs to the value too, in either spelling.
    const Parsed parsed = Parse({"--address",
                                 "1",
                                 "--param",
                                 "1:UNI=1",
                                 "--address=2",
                                 "--param=PPR=2048",
                                 "--fault",
                                 "silent=TPOS",
                                 "--fault=1:bad-echo",
                                 "--fault",
                                 "chaos=7",
                                 "--reply-delay",
                                 "2:150",
                                 "--reply-delay=60000",
                                 "--noise=3",
                                 "--hw",
                                 "-1",
                                 "--sw=200",
                                 "--still",
                                 "--pace",
                                 "--exit-with-parent",
                                 "--control",
                                 "-",
                                 "-v",
                                 "--link",
                                 "/tmp/unit",
                                 "--port=/dev/ttyUSB0"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const SimOptions &o = parsed.options;

    // --address and --param feed one list, as they came.
    ASSERT_EQ(o.presets.size(), 4u);
    // The entries expected in the preset list. An --address comes out as a preset of the code ADR,
    // so "--address 1" is the same entry as ADR with the value 1.
    const struct
    {
        // Empty when the option had no address prefix, which is not the same as naming unit 0.
        std::optional<std::uint8_t> unit;
        const char *code;
        std::int64_t value;
    } presets[] = {{std::nullopt, "ADR", 1},
                   {1, "UNI", 1},
                   {std::nullopt, "ADR", 2},
                   {std::nullopt, "PPR", 2048}};
    // The size was asserted to be four above, so the same index is valid in both lists.
    for (std::size_t i = 0; i < o.presets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o.presets[i].unit, presets[i].unit);
        EXPECT_EQ(o.presets[i].code, presets[i].code);
        EXPECT_EQ(o.presets[i].value, presets[i].value);
    }
    // The preset list keeps both addresses, 1 and then 2, while this single field holds just one.
    EXPECT_EQ(o.address, std::optional<std::uint8_t>(2)) << "the last --address";
    EXPECT_TRUE(o.units.empty());

    // Asserted rather than expected, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(o.faults.size(), 3u);
    EXPECT_EQ(o.faults[0].unit, std::nullopt);
    EXPECT_EQ(o.faults[0].fault.kind, FaultKind::Silent);
    // What follows '=' narrows the fault to one command, here TPOS. Without it, as in
    // "1:bad-echo", the scope is all replies.
    EXPECT_EQ(o.faults[0].fault.scope, Fault::Scope::Command);
    EXPECT_EQ(o.faults[0].fault.command, MakeCommand("TPOS"));
    EXPECT_EQ(o.faults[1].unit, std::optional<std::uint8_t>(1));
    EXPECT_EQ(o.faults[1].fault.kind, FaultKind::BadEcho);
    EXPECT_EQ(o.faults[1].fault.scope, Fault::Scope::AllReplies);
    EXPECT_EQ(o.faults[2].fault.kind, FaultKind::Chaos);
    // For chaos the part after '=' is a seed and not a command, so "chaos=7" reads as the number
    // 7.
    EXPECT_EQ(o.faults[2].fault.seed, std::optional<std::uint64_t>(7));

    ASSERT_EQ(o.replyDelays.size(), 2u);
    EXPECT_EQ(o.replyDelays[0].unit, std::optional<std::uint8_t>(2));
    EXPECT_EQ(o.replyDelays[0].milliseconds, 150);
    EXPECT_EQ(o.replyDelays[1].unit, std::nullopt);
    // 60000 is the upper end of the accepted range and has to pass, where 70000 is refused above.
    EXPECT_EQ(o.replyDelays[1].milliseconds, 60000);

    EXPECT_EQ(o.noiseEvery, 3);
    EXPECT_EQ(o.hardwareVersion, 255) << "-1 is the byte 255";
    EXPECT_EQ(o.softwareVersion, 200);
    EXPECT_TRUE(o.still);
    EXPECT_TRUE(o.pace);
    EXPECT_TRUE(o.exitWithParent);
    EXPECT_TRUE(o.controlFromStdin);
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.linkPath, "/tmp/unit");
    EXPECT_EQ(o.portDevice, "/dev/ttyUSB0");
}

TEST(SimOptions, UnitsKeepTheirOrderTypeAndVersion)
{
    // In "H-1-S200" the first minus is the sign of the hardware number and the second separates
    // the two halves, giving 255 (the byte for -1) and 200. The type may be a number or a name,
    // and neither names nor version letters depend on case.
    const Parsed parsed =
        Parse({"--unit", "17:4:H-1-S200", "--unit=0:E_SSI", "--unit", "5:m_sens:h2-s7"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const std::vector<UnitOption> &units = parsed.options.units;
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].address, 17);
    EXPECT_EQ(units[0].type, 4);
    EXPECT_EQ(units[0].hardware, std::optional<std::uint8_t>(255));
    EXPECT_EQ(units[0].software, std::optional<std::uint8_t>(200));
    EXPECT_EQ(units[1].address, 0);
    // A name stands for its place in the list that the refusal message prints, counted from 0:
    // M_Sens is 0, E_Incr 4 and E_SSI 6.
    EXPECT_EQ(units[1].type, 6) << "E_SSI";
    // A unit without a version stays empty instead of getting a number, so it can be told apart
    // from one that was given a version.
    EXPECT_EQ(units[1].hardware, std::nullopt) << "no version: --hw/--sw";
    EXPECT_EQ(units[2].address, 5);
    EXPECT_EQ(units[2].type, 0) << "M_Sens, in any case";
    EXPECT_EQ(units[2].hardware, std::optional<std::uint8_t>(2));
    EXPECT_EQ(units[2].software, std::optional<std::uint8_t>(7));
    // Units named with --unit leave the single address unset, even when one of them is at address
    // 0.
    EXPECT_FALSE(parsed.options.address);
}

TEST(SimOptions, HelpAndValuesThatLookLikeOptions)
{
    for (const char *help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // Asking for help counts as a successful parse, so a caller has to look at the help flag
        // even when the result is good.
        const Parsed parsed = Parse({help});
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_TRUE(parsed.options.help);
    }

    // A value option takes the next word whatever it looks like.
    const Parsed parsed = Parse({"--link", "--still", "--reply-delay", "-0", "--param", "POS=-5"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.linkPath, "--still");
    // The word --still was used up as the link path, so it must not be read a second time as an
    // option.
    EXPECT_FALSE(parsed.options.still);
    ASSERT_EQ(parsed.options.replyDelays.size(), 1u);
    // "-0" shows that a leading minus is no fault in itself: the number it gives, 0, lies within
    // the range.
    EXPECT_EQ(parsed.options.replyDelays[0].milliseconds, 0);
    ASSERT_EQ(parsed.options.presets.size(), 1u);
    EXPECT_EQ(parsed.options.presets[0].code, "POS");
    EXPECT_EQ(parsed.options.presets[0].value, -5);
}

} // namespace
