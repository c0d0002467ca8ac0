/*
 * Runs the parameter commands against a fake unit and checks the request frame, the value read or
 * echoed, and the lines in the status log. A test installs the unit's behaviour in
 * link.driver.respond or through a helper, issues a command, then inspects the last written frame,
 * DeviceParameters and the log. The frame address comes from the address box, while the data of a
 * set come from the record. These are shared by all steps of a test, so the history is cleared
 * before a new exchange is judged.
 */
#include "tests/params/params_fake_fixture.h"

#include <climits>

namespace {

// A field's store and load as two plain functions, for the case tables below.
#define FIELD_ACCESS(field)                                                                        \
    [](DeviceParameterRecord &record, std::int32_t v) {                                            \
        record.field = static_cast<decltype(record.field)>(v);                                     \
    },                                                                                             \
        [](const DeviceParameterRecord &record) {                                                  \
            return static_cast<std::int32_t>(record.field);                                        \
        }

// Derives the failure text from the success text by replacing its last two characters, so the
// argument must end in OK. An ending of "...   OK" becomes "...   FAIL", with tabs and blanks
// before it unchanged.
QString FailText(const char *okText)
{
    QString text = QString::fromLatin1(okText);
    text.chop(2);
    return text + QStringLiteral("FAIL");
}

// Every member: the set of a distinctive value and its request DATA, then a read and what it
// stores. Texts as the operator sees them; the FAIL texts differ only in the last word.
struct MemberCase
{
    const char *name;
    Parameter run;
    const char *readCommand;
    const char *setCommand;
    // FIELD_ACCESS fills this slot and the next one with a pair of lambdas. They capture nothing,
    // so they convert to plain function pointers and the table can stay a simple aggregate. The
    // store casts to the field's own type, so a value too wide for the field is narrowed before
    // the command runs.
    void (*store)(DeviceParameterRecord &, std::int32_t);
    std::int32_t (*load)(const DeviceParameterRecord &);
    std::int32_t setValue;
    // DATA of the set request, highest byte first: 2048 is 0x0800 and goes out as 00 00 08 00.
    FrameData sent;
    FrameData readReply;
    // Differs from setValue in each row, so a read that leaves the field untouched cannot pass.
    std::int32_t readValue;
    const char *readOk;
    const char *setOk;
};

// Members with an 8-bit layout travel in DATA[3] with zeros before it, so Address 31 is 00 00 00
// 1F. The 32-bit ones use all four bytes in two's complement, so Preset -250 is FF FF FF 06.
const MemberCase memberCases[] = {
    {"Address", Parameter::Address, "TADR", "RADR", FIELD_ACCESS(Address), 31, Data(0, 0, 0, 0x1F),
     Data(0, 0, 0, 0x05), 5, "Reading Address\t...   OK", "Setting Address\t...   OK"},
    {"Type", Parameter::DeviceType, "TDEV", "RDEV", FIELD_ACCESS(Type), 6, Data(0, 0, 0, 6),
     Data(0, 0, 0, 3), 3, "Reading Device type...   OK", "Setting Device type\t...   OK"},
    {"Unit", Parameter::Unit, "TUNI", "RUNI", FIELD_ACCESS(Unit), 2, Data(0, 0, 0, 2),
     Data(0, 0, 0, 1), 1, "Reading Unit\t...   OK", "Setting Unit\t...   OK"},
    // 2048 is the worked PPr set of the operator's road through a set.
    {"PPr", Parameter::PulsesPerRev, "TPPR", "RPPR", FIELD_ACCESS(PulsesPerRev), 2048,
     Data(0, 0, 0x08, 0), Data(0, 0, 0x10, 0), 4096, "Reading PPR\t...   OK",
     "Setting PPR\t...   OK"},
    {"Dist_r", Parameter::DistancePerRev, "TDST", "RDST", FIELD_ACCESS(DistancePerRev), 1000,
     Data(0, 0, 0x03, 0xE8), Data(0, 0x01, 0, 0), 65536, "Reading Dist_r\t...   OK",
     "Setting Dist_r\t...   OK"},
    {"Mod 360", Parameter::Modulo360, "T360", "R360", FIELD_ACCESS(Modulo360), 1, Data(0, 0, 0, 1),
     Data(0, 0, 0, 0), 0, "Reading Mod 360\t...   OK", "Setting Mod 360\t...   OK"},
    // Any non-zero Direction travels as 1.
    {"Dir", Parameter::Direction, "TDIR", "RDIR", FIELD_ACCESS(Direction), 5, Data(0, 0, 0, 1),
     Data(0, 0, 0, 0), 0, "Reading Dir\t...   OK", "Setting Dir\t...   OK"},
    // Only the low 8 bits of 300 travel.
    {"Decimals", Parameter::Decimals, "TDEC", "RDEC", FIELD_ACCESS(Decimals), 300,
     Data(0, 0, 0, 0x2C), Data(0, 0, 0, 3), 3, "Reading Decimals\t...   OK",
     "Setting Decimals\t...   OK"},
    {"Preset", Parameter::Preset, "TREF", "RREF", FIELD_ACCESS(Preset), -250,
     Data(0xFF, 0xFF, 0xFF, 0x06), Data(0, 0, 0x01, 0x2C), 300, "Reading Preset\t...   OK",
     "Setting Preset\t...   OK"},
    {"Limit_P", Parameter::LimitPlus, "TLIP", "RLIP", FIELD_ACCESS(LimitPlus), 123456,
     Data(0, 0x01, 0xE2, 0x40), Data(0x7F, 0xFF, 0xFF, 0xFF), INT32_MAX,
     "Reading Limit_p\t...   OK", "Setting Limit_p\t...   OK"},
    {"Limit_N", Parameter::LimitMinus, "TLIM", "RLIM", FIELD_ACCESS(LimitMinus), -1,
     Data(0xFF, 0xFF, 0xFF, 0xFF), Data(0xFF, 0xFF, 0xFF, 0xFE), -2, "Reading Limit_n\t...   OK",
     "Setting Limit_n\t...   OK"},
    {"Offset", Parameter::Offset, "TOFF", "ROFF", FIELD_ACCESS(Offset), 0x01020304,
     Data(0x01, 0x02, 0x03, 0x04), Data(0, 0, 0, 0), 0, "Reading Offset\t...   OK",
     "Setting Offset\t...   OK"},
    {"Enable 0", Parameter::EnableZero, "TETZ", "RETZ", FIELD_ACCESS(EnableZero), 1,
     Data(0, 0, 0, 1), Data(0, 0, 0, 0), 0, "Reading Enable 0\t...   OK",
     "Setting Enable 0\t...   OK"},
    {"Enable IN", Parameter::EnablePresetInput, "TEIN", "REIN", FIELD_ACCESS(EnablePresetInput), 0,
     Data(0, 0, 0, 0), Data(0, 0, 0, 1), 1, "Reading Enable IN\t...   OK",
     "Setting Enable IN\t...   OK"},
    {"Format", Parameter::SsiFormat, "TFOR", "RFOR", FIELD_ACCESS(SsiFormat), 1, Data(0, 0, 0, 1),
     Data(0, 0, 0, 0), 0, "Reading Format\t...   OK", "Setting Format\t...   OK"},
    {"N_turns", Parameter::Turns, "TREV", "RREV", FIELD_ACCESS(Turns), 4096, Data(0, 0, 0x10, 0),
     Data(0, 0, 0x20, 0), 8192, "Reading N_turns\t...   OK", "Setting N_turns\t...   OK"},
    {"Prtcl", Parameter::SsiProtocol, "TPRO", "RPRO", FIELD_ACCESS(SsiProtocol), 0,
     Data(0, 0, 0, 0), Data(0, 0, 0, 1), 1, "Reading Prtcl\t...   OK", "Setting Prtcl\t...   OK"},
    {"Code", Parameter::OutputCode, "TCOD", "RCOD", FIELD_ACCESS(OutputCode), 1, Data(0, 0, 0, 1),
     Data(0, 0, 0, 0), 0, "Reading Code\t...   OK", "Setting Code\t...   OK"},
    // The start value 50 is no pitch code, and goes out as it is.
    {"Pitch", Parameter::Pitch, "TPIT", "RPIT", FIELD_ACCESS(Pitch), 50, Data(0, 0, 0, 0x32),
     Data(0, 0, 0, 5), 5, "Reading Pitch\t...   OK", "Setting Pitch\t...   OK"},
    {"Res", Parameter::Resolution, "TRES", "RRES", FIELD_ACCESS(Resolution), 10,
     Data(0, 0, 0, 0x0A), Data(0, 0, 0, 9), 9, "Reading Res\t...   OK", "Setting Res\t...   OK"},
    {"Steps", Parameter::MaxSteps, "TSTE", "RSTE", FIELD_ACCESS(MaxSteps), 524288,
     Data(0, 0x08, 0, 0), Data(0, 0x10, 0, 0), 1048576, "Reading Steps\t...   OK",
     "Setting Steps\t...   OK"},
};

using ParameterCommandTest = FakeUnitTest;

// Takes each member through a set, a read and then both directions against a silent unit. The
// order matters: the successful read leaves readValue in the field, and the failed read after it
// is checked against that same value.
TEST_F(ParameterCommandTest, EveryMemberSendsItsRequestsAndReportsItsTexts)
{
    for (const MemberCase &c : memberCases) {
        SCOPED_TRACE(c.name);

        // Set: the field goes out and the unit echoes it.
        ForgetHistory();
        c.store(DeviceParameters, c.setValue);
        // A set succeeds only if the reply repeats the data sent, so an echoing unit is the
        // simplest one that accepts any value.
        link.driver.respond = EchoResponder();
        EXPECT_TRUE(Run(c.run, true));
        ASSERT_EQ(link.driver.writtenFrames.size(), 1u);
        // The frame goes to unit 7 even in the Address row, where the record holds 31: a new
        // address is data for the unit, not the destination of the frame.
        EXPECT_EQ(FrameHex(LastRequest()), RequestHex(7, c.setCommand, c.sent));
        EXPECT_EQ(StatusLog().Lines(), QStringList{QString::fromLatin1(c.setOk)});

        // Read: zero data out, the reply's value into the field.
        ForgetHistory();
        AnswerWith(c.readReply);
        EXPECT_TRUE(Run(c.run, false));
        ASSERT_EQ(link.driver.writtenFrames.size(), 1u);
        EXPECT_EQ(FrameHex(LastRequest()), RequestHex(7, c.readCommand, Data(0, 0, 0, 0)));
        EXPECT_EQ(c.load(DeviceParameters), c.readValue);
        EXPECT_EQ(StatusLog().Lines(), QStringList{QString::fromLatin1(c.readOk)});

        // A silent unit: both directions fail and the field keeps its value.
        Silence();
        ForgetHistory();
        EXPECT_FALSE(Run(c.run, false));
        EXPECT_EQ(c.load(DeviceParameters), c.readValue);
        // The link logs lines of its own for the failed attempts, so only the last two lines are
        // compared here. The size check comes first because mid() would otherwise be given a
        // negative start.
        ASSERT_GE(StatusLog().Lines().size(), 2);
        EXPECT_EQ(StatusLog().Lines().mid(StatusLog().Lines().size() - 2),
                  (QStringList{"Serial Communication Error", FailText(c.readOk)}));
        ForgetHistory();
        EXPECT_FALSE(Run(c.run, true));
        ASSERT_GE(StatusLog().Lines().size(), 2);
        EXPECT_EQ(StatusLog().Lines().mid(StatusLog().Lines().size() - 2),
                  (QStringList{"Serial Communication Error", FailText(c.setOk)}));
    }
}

// Decoding of read replies: the layout, the field's width and the member's check.
struct ReadCase
{
    const char *name;
    Parameter run;
    void (*store)(DeviceParameterRecord &, std::int32_t);
    std::int32_t (*load)(const DeviceParameterRecord &);
    // Value in the field before the read. In the accepted rows it differs from the result, so a
    // missing store shows; in the refused rows it must still be there afterwards.
    std::int32_t before;
    FrameData reply;
    bool succeeds;
    std::int32_t after;
    QStringList lines;
};

// One data byte is treated in three ways. Dir, Format, Prtcl and Code accept only 0 or 1 and
// refuse the rest; Enable 0 and Enable IN turn any non-zero byte into 1; Unit, Decimals, Type and
// Address take DATA[3] as it is. Address is signed, so 200 becomes 200 - 256 = -56, while Decimals
// keeps 0xFF as 255.
const ReadCase readCases[] = {
    {"Dir 2 is refused",
     Parameter::Direction,
     FIELD_ACCESS(Direction),
     1,
     Data(0, 0, 0, 2),
     false,
     1,
     {"Data bytes Error", "Reading Dir\t...   FAIL"}},
    {"Format 0x80 is refused",
     Parameter::SsiFormat,
     FIELD_ACCESS(SsiFormat),
     1,
     Data(0, 0, 0, 0x80),
     false,
     1,
     {"Data bytes Error", "Reading Format\t...   FAIL"}},
    {"Prtcl 0xFF is refused",
     Parameter::SsiProtocol,
     FIELD_ACCESS(SsiProtocol),
     0,
     Data(0, 0, 0, 0xFF),
     false,
     0,
     {"Data bytes Error", "Reading Prtcl\t...   FAIL"}},
    {"Code 2 is refused",
     Parameter::OutputCode,
     FIELD_ACCESS(OutputCode),
     1,
     Data(0, 0, 0, 2),
     false,
     1,
     {"Data bytes Error", "Reading Code\t...   FAIL"}},
    {"Dir looks at DATA[3] only",
     Parameter::Direction,
     FIELD_ACCESS(Direction),
     1,
     Data(0x01, 0x02, 0x03, 0x00),
     true,
     0,
     {"Reading Dir\t...   OK"}},
    {"Enable 0 of 0x80 is 1",
     Parameter::EnableZero,
     FIELD_ACCESS(EnableZero),
     0,
     Data(0, 0, 0, 0x80),
     true,
     1,
     {"Reading Enable 0\t...   OK"}},
    {"Enable IN looks at DATA[3] only",
     Parameter::EnablePresetInput,
     FIELD_ACCESS(EnablePresetInput),
     1,
     Data(0xFF, 0, 0, 0),
     true,
     0,
     {"Reading Enable IN\t...   OK"}},
    {"Unit ignores the upper bytes",
     Parameter::Unit,
     FIELD_ACCESS(Unit),
     0,
     Data(0x00, 0x00, 0x01, 0x02),
     true,
     2,
     {"Reading Unit\t...   OK"}},
    {"Decimals 0xFF is 255",
     Parameter::Decimals,
     FIELD_ACCESS(Decimals),
     0,
     Data(0xFF, 0xFF, 0xFF, 0xFF),
     true,
     255,
     {"Reading Decimals\t...   OK"}},
    {"Type above 6 is stored",
     Parameter::DeviceType,
     FIELD_ACCESS(Type),
     4,
     Data(0, 0, 0x01, 0x07),
     true,
     7,
     {"Reading Device type...   OK"}},
    {"Address 200 is -56",
     Parameter::Address,
     FIELD_ACCESS(Address),
     0,
     Data(0, 0, 0, 200),
     true,
     -56,
     {"Reading Address\t...   OK"}},
    {"Preset FF FF FF 9C is -100",
     Parameter::Preset,
     FIELD_ACCESS(Preset),
     0,
     Data(0xFF, 0xFF, 0xFF, 0x9C),
     true,
     -100,
     {"Reading Preset\t...   OK"}},
    {"PPr 0x80000000 is the lowest",
     Parameter::PulsesPerRev,
     FIELD_ACCESS(PulsesPerRev),
     0,
     Data(0x80, 0, 0, 0),
     true,
     INT32_MIN,
     {"Reading PPR\t...   OK"}},
};

// A refused value is a data error, not a communication error: the frame itself was valid, so the
// log holds one "Data bytes Error" line and the member's FAIL line, without the lines of repeated
// attempts.
TEST_F(ParameterCommandTest, ReadRepliesAreCheckedAndDecodedPerMember)
{
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(c.name);
        ForgetHistory();
        c.store(DeviceParameters, c.before);
        AnswerWith(c.reply);
        EXPECT_EQ(Run(c.run, false).ok, c.succeeds);
        EXPECT_EQ(c.load(DeviceParameters), c.after);
        EXPECT_EQ(StatusLog().Lines(), c.lines);
    }
}

// The echo of a set is compared in all four bytes, whatever the layout.
struct EchoCase
{
    const char *name;
    Parameter run;
    void (*store)(DeviceParameterRecord &, std::int32_t);
    std::int32_t (*load)(const DeviceParameterRecord &);
    std::int32_t value;
    // Index of the DATA byte whose lowest bit the fake unit flips. With 2048 sent as 00 00 08 00,
    // flipping in DATA[3] gives 00 00 08 01, which is 2049.
    int alteredByte; // -1: a faithful echo
    bool succeeds;
    std::int32_t echoed; // what the unit's echo says, as the field carries it
    QStringList lines;
};

// The echo is compared with the bytes that went out, not with the number given. Decimals 300 is
// 0x12C and travels as 2C, so an echo of 2C is a success and hands back 44. Flipping DATA[0] or
// DATA[1] of an 8-bit member fails the set although the member's own byte is right.
const EchoCase echoCases[] = {
    {"8-bit Unit, DATA[0] differs",
     Parameter::Unit,
     FIELD_ACCESS(Unit),
     2,
     0,
     false,
     2, // DATA[0] is not the Unit's
     {"Data bytes Error", "Setting Unit\t...   FAIL"}},
    {"8-bit Dir, DATA[1] differs",
     Parameter::Direction,
     FIELD_ACCESS(Direction),
     1,
     1,
     false,
     1,
     {"Data bytes Error", "Setting Dir\t...   FAIL"}},
    {"32-bit PPr, DATA[3] differs",
     Parameter::PulsesPerRev,
     FIELD_ACCESS(PulsesPerRev),
     2048,
     3,
     false,
     2049,
     {"Data bytes Error", "Setting PPR\t...   FAIL"}},
    {"Decimals 300 echoed as 0x2C",
     Parameter::Decimals,
     FIELD_ACCESS(Decimals),
     300,
     -1,
     true,
     0x2C,
     {"Setting Decimals\t...   OK"}},
    {"Address -56 echoed as 0xC8",
     Parameter::Address,
     FIELD_ACCESS(Address),
     -56,
     -1,
     true,
     -56,
     {"Setting Address\t...   OK"}},
};

// The reply carries the echoed value even when the set fails, so a caller can see what the unit
// answered. That is why value is checked in both outcomes, while failure is null after a success
// and the data error text otherwise.
TEST_F(ParameterCommandTest, SetsCompareAllFourEchoedBytesAndHandBackTheEcho)
{
    for (const EchoCase &c : echoCases) {
        SCOPED_TRACE(c.name);
        ForgetHistory();
        c.store(DeviceParameters, c.value);
        // Copied into a local so that the lambda can capture it by value. The driver keeps the
        // responder after this iteration, when a reference to the local would dangle.
        const int altered = c.alteredByte;
        link.driver.respond = [altered](const DeviceFrame &request) {
            FrameData data = FrameDataOf(request);
            if (altered >= 0)
                data[altered] ^= 0x01;
            // Address and command are taken from the request and the frame is built anew, so the
            // checksum fits and the data bytes are the only thing that can be refused.
            return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request), data,
                                    FrameByte::ReplyAck));
        };
        const ParameterReply set = Run(c.run, true);
        EXPECT_EQ(set.ok, c.succeeds);
        EXPECT_EQ(set.value, c.echoed);
        if (c.succeeds)
            EXPECT_EQ(set.failure, nullptr);
        else
            EXPECT_STREQ(set.failure, DataFailureText);
        EXPECT_EQ(StatusLog().Lines(), c.lines);
    }
}

// What a failed transaction leaves in the status log, in order.
TEST_F(ParameterCommandTest, FailedTransactionsLeaveTheLinkLinesThenTheirOwn)
{
    const QString cause = "Serial Communication Error";
    const QString fail = "Reading PPR\t...   FAIL";

    // Silence is met with three attempts in all, each leaving one "Invalid frame length" line. The
    // general cause and the command's own FAIL line then follow once, which makes five lines for
    // three written frames.
    Silence();
    EXPECT_FALSE(Run(Parameter::PulsesPerRev, false));
    EXPECT_EQ(StatusLog().Lines(), (QStringList{"Invalid frame length", "Invalid frame length",
                                                "Invalid frame length", cause, fail}));
    EXPECT_EQ(link.driver.writtenFrames.size(), 3u);

    ForgetHistory();
    // The request goes to unit 7 and the reply names unit 2. A reply from the wrong address is
    // retried like silence, with a different line per attempt.
    link.driver.respond = [](const DeviceFrame &) {
        return Bytes(ReplyFrame(2, "TPPR", 1)); // another unit answers
    };
    EXPECT_FALSE(Run(Parameter::PulsesPerRev, false));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Address Error", "Address Error", "Address Error", cause, fail}));
    // Neither the silent unit nor the wrong one may change the field, so it still holds the value
    // it had when the test began.
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 4096);

    // A closed port: the sends fail, which the link reports in the trace only.
    ForgetHistory();
    link.driver.respond = EchoResponder();
    // The echoing responder is in place, so the closed port alone makes this set fail. ClosePort
    // returns 0 on success, and the test stops if the port stayed open, since the set would then
    // succeed.
    ASSERT_EQ(link.device.ClosePort(), 0u);
    EXPECT_FALSE(Run(Parameter::PulsesPerRev, true));
    EXPECT_EQ(StatusLog().Lines(), (QStringList{cause, "Setting PPR\t...   FAIL"}));
}

TEST_F(ParameterCommandTest, ReadPositionDecodesASignedCount)
{
    // The worked example: TPOS to unit 1, answered with 4096.
    addressBox = QStringLiteral("1");
    // The two bytes before the closing 04 are the sum of everything before them. For the request,
    // 7C + 01 + 54 + 50 + 4F + 53 is 0x01C3; the reply adds 3A and the data byte 10, which gives
    // 0x020D. The data 00 00 10 00 are 4096.
    link.driver.respond = [](const DeviceFrame &) {
        return std::vector<std::uint8_t>{0x7C, 0x01, 0x54, 0x50, 0x4F, 0x53, 0x3A,
                                         0x00, 0x00, 0x10, 0x00, 0x02, 0x0D, 0x04};
    };
    const ParameterReply position = client.ReadPosition(FrameAddress());
    EXPECT_TRUE(position);
    EXPECT_EQ(FrameHex(LastRequest()), "7C 01 54 50 4F 53 00 00 00 00 00 01 C3 04");
    EXPECT_EQ(position.value, 4096);
    EXPECT_EQ(StatusLog().Lines(), QStringList{"Reading Position\t...   OK"});

    ForgetHistory();
    // All 32 bits are read as two's complement, so a position below zero arrives as FF FF FF FE
    // for -2.
    AnswerWith(Data(0xFF, 0xFF, 0xFF, 0xFE));
    EXPECT_EQ(client.ReadPosition(FrameAddress()).value, -2);

    ForgetHistory();
    Silence();
    const ParameterReply silent = client.ReadPosition(FrameAddress());
    EXPECT_FALSE(silent);
    EXPECT_STREQ(silent.failure, CommunicationErrorText);
    // The exchange inside the reply tells silence apart from other failures, which the failure
    // text alone does not.
    EXPECT_TRUE(silent.exchange.NoReply());
    // The first three lines belong to the three unanswered attempts, so the command's own lines
    // start at index 3.
    EXPECT_EQ(StatusLog().Lines().mid(3),
              (QStringList{"Serial Communication Error", "Reading Position\t...   FAIL"}));
}

// The reply here has a foreign command after its first letter and arbitrary data, yet the reset
// counts as done. A reset carries no value to compare, so the outcome is judged by the log line
// alone.
TEST_F(ParameterCommandTest, ResetPositionAcceptsAnyReply)
{
    link.driver.respond = [](const DeviceFrame &request) {
        // Only the first command character is compared; the data mean nothing.
        return Bytes(ReplyFrame(request[FrameByte::Address], "ZXYZ", 0x12345678));
    };
    client.ResetPosition(FrameAddress());
    EXPECT_EQ(FrameHex(LastRequest()), RequestHex(7, "ZERO", Data(0, 0, 0, 0)));
    EXPECT_EQ(StatusLog().Lines(), QStringList{"Reset position\t...   OK"});

    ForgetHistory();
    Silence();
    client.ResetPosition(FrameAddress());
    EXPECT_EQ(StatusLog().Lines().mid(3),
              (QStringList{"Serial Communication Error", "Reset position\t...   FAIL"}));
}

TEST_F(ParameterCommandTest, SoftwareVersionReadsTwoSignedBytes)
{
    // DATA[2] follows the H and DATA[3] follows the S, both as signed bytes. FF and 03 give -1 and
    // 3, hence "H-1-S3", where the first dash is a minus sign and the second is part of the
    // format. 80 is the lowest value, -128.
    const struct
    {
        FrameData reply;
        const char *text;
    } cases[] = {
        {Data(0, 0, 0xFF, 0x03), "H-1-S3"},
        {Data(0x7F, 0x7F, 0x01, 0x05), "H1-S5"}, // DATA[0] and DATA[1] are not used
        {Data(0, 0, 0x80, 0x7F), "H-128-S127"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ForgetHistory();
        AnswerWith(c.reply);
        const VersionReply version = client.ReadSoftwareVersion(FrameAddress());
        EXPECT_TRUE(version);
        EXPECT_EQ(FrameHex(LastRequest()), RequestHex(7, "TVER", Data(0, 0, 0, 0)));
        EXPECT_EQ(version.value, c.text);
        EXPECT_EQ(StatusLog().Lines(), QStringList{"Reading SW version...   OK"});
    }

    ForgetHistory();
    Silence();
    const VersionReply silent = client.ReadSoftwareVersion(FrameAddress());
    EXPECT_FALSE(silent);
    // After a failure the text is empty, so a caller has to test the reply itself before showing
    // the value.
    EXPECT_EQ(silent.value, "");
    EXPECT_EQ(StatusLog().Lines().mid(3),
              (QStringList{"Serial Communication Error", "Reading SW version...   FAIL"}));
}

TEST_F(ParameterCommandTest, DisplayModeIsSentAndItsEchoCompared)
{
    link.driver.respond = EchoResponder();
    EXPECT_TRUE(client.SetDisplayMode(FrameAddress(), 1));
    EXPECT_EQ(FrameHex(LastRequest()), RequestHex(7, "RRLA", Data(0, 0, 0, 1)));
    EXPECT_EQ(StatusLog().Lines(), QStringList{"Setting Display mode...   OK"});

    ForgetHistory();
    // Mode 0 is answered with a 1 in DATA[0] and a matching 0 in DATA[3]. The set must still fail,
    // which shows that this command too compares all four bytes.
    AnswerWith(Data(1, 0, 0, 0));
    EXPECT_FALSE(client.SetDisplayMode(FrameAddress(), 0));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Data bytes Error", "Setting Display mode...   FAIL"}));

    ForgetHistory();
    Silence();
    EXPECT_FALSE(client.SetDisplayMode(FrameAddress(), 1));
    EXPECT_EQ(StatusLog().Lines().mid(3),
              (QStringList{"Serial Communication Error", "Setting Display mode...   FAIL"}));
}

TEST_F(ParameterCommandTest, EveryCommandTakesItsAddressFromTheBoxAsItStandsThen)
{
    // One echoing unit serves the whole test: the sets get back what they sent, and the reset and
    // the version read are content with the zeros they sent out.
    link.driver.respond = EchoResponder();

    // The road of one set: 2048 to unit 7 (checksum 0x01CF by hand).
    DeviceParameters.PulsesPerRev = 2048;
    EXPECT_TRUE(Run(Parameter::PulsesPerRev, true));
    EXPECT_EQ(FrameHex(LastRequest()), "7C 07 52 50 50 52 00 00 00 08 00 01 CF 04");

    addressBox = "- -"; // after a failed address read
    // The box is parsed anew at each call of FrameAddress(), so no earlier address is remembered.
    // "- -" holds no digits after its sign and gives 0.
    client.ResetPosition(FrameAddress());
    EXPECT_EQ(LastRequest()[FrameByte::Address], 0);

    addressBox = "300";
    EXPECT_TRUE(client.SetDisplayMode(FrameAddress(), 0));
    // 300 does not fit into one address byte; its low eight bits are 300 - 256 = 44.
    EXPECT_EQ(LastRequest()[FrameByte::Address], 44);

    // Address set of "- -": the field and the frame address are both 0.
    addressBox = "- -";
    // The data come from the record and the destination from the box, two separate sources, so the
    // test has to set both to get 0 in both places.
    DeviceParameters.Address = 0;
    EXPECT_TRUE(Run(Parameter::Address, true));
    EXPECT_EQ(FrameHex(LastRequest()), RequestHex(0, "RADR", Data(0, 0, 0, 0)));

    // No window: the caller names the unit itself.
    EXPECT_TRUE(client.ReadSoftwareVersion(0));
    EXPECT_EQ(LastRequest()[FrameByte::Address], 0);
}

} // namespace
