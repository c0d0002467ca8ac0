/*
 * Exchanges parameters, position, version and display mode with the unit through shared globals:
 * the request staged in CommandRequest, the reply in LastReply and the record DeviceParameters.
 * Each parameter has a constant that joins a code table entry with a record field and two log
 * labels, and one common routine runs them all. A set sends what the field already holds and
 * checks the echo; a read stores the reply in the field once it passes its check. The request must
 * be staged before ExecuteCommand, and LastReply is used only after that call succeeds.
 */
#include "parameter_commands.h"

#include "command_codes.h"
#include "command_transaction.h"
#include "device_parameters.h"
#include "text_log.h"

#include <limits>
#include <type_traits>
#include <utility>

namespace {

// Called anew for each staged request, so a changed address text takes effect with the next
// command. Empty until SetAddressTextSource runs.
std::function<QString()> addressTextSource;

// A field of the record seen as a 32-bit number. Storing converts to the field's own width,
// so a signed 8-bit Address receives 200 as -56.
struct FieldAccess
{
    std::int32_t (*load)();
    void (*store)(std::int32_t);
};

// Needs no body because it appears only inside decltype: passing a member pointer makes the
// compiler deduce the field's type.
template<typename Record, typename Field> Field FieldTypeOf(Field Record::*);

template<auto Member> constexpr FieldAccess FieldOf()
{
    using Field = decltype(FieldTypeOf(Member));
    // The field is fixed by the template argument, so the lambdas capture nothing and convert to
    // plain function pointers. They reach DeviceParameters only when called, so a constant built
    // at compile time still sees the current values.
    return {[] { return static_cast<std::int32_t>(DeviceParameters.*Member); },
            [](std::int32_t value) { DeviceParameters.*Member = static_cast<Field>(value); }};
}

// One member of the parameter command family. Its wire behaviour (layout, what a set sends,
// how a read reply is checked) comes from the command code table; the member adds the field
// and the texts. A label is the text before "...   OK" or "...   FAIL".
struct ParameterMember
{
    const CommandCodeEntry &command;
    FieldAccess field;
    const char *readLabel;
    const char *setLabel;
};

// The field is a signed byte: an address of 200 is held as -56 and goes out again as 200, because
// only the low 8 bits are sent.
constexpr ParameterMember AddressMember{CommandEntry("ADR"),
                                        FieldOf<&DeviceParameterRecord::Address>(),
                                        "Reading Address\t", "Setting Address\t"};
// The device-type read text has no tab; the operator has always seen it so.
constexpr ParameterMember DeviceTypeMember{CommandEntry("DEV"),
                                           FieldOf<&DeviceParameterRecord::Type>(),
                                           "Reading Device type", "Setting Device type\t"};
constexpr ParameterMember UnitMember{CommandEntry("UNI"), FieldOf<&DeviceParameterRecord::Unit>(),
                                     "Reading Unit\t", "Setting Unit\t"};
constexpr ParameterMember PulsesPerRevMember{CommandEntry("PPR"),
                                             FieldOf<&DeviceParameterRecord::PulsesPerRev>(),
                                             "Reading PPR\t", "Setting PPR\t"};
constexpr ParameterMember DistancePerRevMember{CommandEntry("DST"),
                                               FieldOf<&DeviceParameterRecord::DistancePerRev>(),
                                               "Reading Dist_r\t", "Setting Dist_r\t"};
constexpr ParameterMember Modulo360Member{CommandEntry("360"),
                                          FieldOf<&DeviceParameterRecord::Modulo360>(),
                                          "Reading Mod 360\t", "Setting Mod 360\t"};
// A set sends 1 for a nonzero field and leaves the field as it is; a read reply above 1 is refused
// and leaves it too.
constexpr ParameterMember DirectionMember{CommandEntry("DIR"),
                                          FieldOf<&DeviceParameterRecord::Direction>(),
                                          "Reading Dir\t", "Setting Dir\t"};
constexpr ParameterMember DecimalsMember{CommandEntry("DEC"),
                                         FieldOf<&DeviceParameterRecord::Decimals>(),
                                         "Reading Decimals\t", "Setting Decimals\t"};
constexpr ParameterMember PresetMember{CommandEntry("REF"),
                                       FieldOf<&DeviceParameterRecord::Preset>(),
                                       "Reading Preset\t", "Setting Preset\t"};
constexpr ParameterMember LimitPlusMember{CommandEntry("LIP"),
                                          FieldOf<&DeviceParameterRecord::LimitPlus>(),
                                          "Reading Limit_p\t", "Setting Limit_p\t"};
constexpr ParameterMember LimitMinusMember{CommandEntry("LIM"),
                                           FieldOf<&DeviceParameterRecord::LimitMinus>(),
                                           "Reading Limit_n\t", "Setting Limit_n\t"};
constexpr ParameterMember OffsetMember{CommandEntry("OFF"),
                                       FieldOf<&DeviceParameterRecord::Offset>(),
                                       "Reading Offset\t", "Setting Offset\t"};
// Reads turn a nonzero byte into 1, but a set sends the field's low byte unchanged, so a field of
// 2 goes out as 2.
constexpr ParameterMember EnableZeroMember{CommandEntry("ETZ"),
                                           FieldOf<&DeviceParameterRecord::EnableZero>(),
                                           "Reading Enable 0\t", "Setting Enable 0\t"};
constexpr ParameterMember EnablePresetInputMember{
    CommandEntry("EIN"), FieldOf<&DeviceParameterRecord::EnablePresetInput>(),
    "Reading Enable IN\t", "Setting Enable IN\t"};
constexpr ParameterMember SsiFormatMember{CommandEntry("FOR"),
                                          FieldOf<&DeviceParameterRecord::SsiFormat>(),
                                          "Reading Format\t", "Setting Format\t"};
constexpr ParameterMember TurnsMember{CommandEntry("REV"), FieldOf<&DeviceParameterRecord::Turns>(),
                                      "Reading N_turns\t", "Setting N_turns\t"};
constexpr ParameterMember SsiProtocolMember{CommandEntry("PRO"),
                                            FieldOf<&DeviceParameterRecord::SsiProtocol>(),
                                            "Reading Prtcl\t", "Setting Prtcl\t"};
constexpr ParameterMember OutputCodeMember{CommandEntry("COD"),
                                           FieldOf<&DeviceParameterRecord::OutputCode>(),
                                           "Reading Code\t", "Setting Code\t"};
constexpr ParameterMember PitchMember{CommandEntry("PIT"), FieldOf<&DeviceParameterRecord::Pitch>(),
                                      "Reading Pitch\t", "Setting Pitch\t"};
constexpr ParameterMember ResolutionMember{CommandEntry("RES"),
                                           FieldOf<&DeviceParameterRecord::Resolution>(),
                                           "Reading Res\t", "Setting Res\t"};
constexpr ParameterMember MaxStepsMember{CommandEntry("STE"),
                                         FieldOf<&DeviceParameterRecord::MaxSteps>(),
                                         "Reading Steps\t", "Setting Steps\t"};

// ExecuteCommand takes no arguments, so the request has to be complete in the global before the
// call. The address is taken now; a later edit of the address text does not change a staged
// request.
void StageRequest(const CommandCodeEntry &command, bool set, const FrameData &data)
{
    CommandRequest.address = FrameAddress();
    CommandRequest.command = RequestCommand(command, set);
    CommandRequest.data = data;
}

bool ReportSuccess(const char *label)
{
    StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   OK"));
    return true;
}

// Writes the cause first, then the label with FAIL, so a failure takes two log entries where a
// success takes one. Returns false for the caller to pass on.
bool ReportFailure(const char *cause, const char *label)
{
    StatusLog().Append(QString::fromLatin1(cause));
    StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   FAIL"));
    return false;
}

constexpr const char *LinkFailure = "Serial Communication Error";
constexpr const char *DataFailure = "Data bytes Error";

// The mask works for negative numbers too: -56 becomes 200, and 300 becomes 44.
FrameData LowByteData(std::int32_t value)
{
    return {0, 0, 0, static_cast<std::uint8_t>(value & 0xFF)};
}

// Builds the DATA bytes of a set from the record, not from an argument, so the field must hold the
// new value before the command runs.
FrameData SetData(const ParameterMember &member)
{
    std::int32_t value = member.field.load();
    if (member.command.request == RequestData::OneIfFieldNonZero)
        value = value != 0 ? 1 : 0;
    return member.command.layout == DataLayout::Bits32 ? ValueToData(value) : LowByteData(value);
}

// Runs a staged set and checks that the unit echoed all four DATA bytes.
bool RunEchoedSet(const char *label)
{
    // Copied before the call, so the echo is compared with what was staged even if the shared
    // request changes meanwhile.
    const FrameData sent = CommandRequest.data;
    if (!ExecuteCommand())
        return ReportFailure(LinkFailure, label);
    // An accepted reply is not enough: an answer of 99 to a set of 100 ends as a data failure.
    if (FrameDataOf(LastReply) != sent)
        return ReportFailure(DataFailure, label);
    return ReportSuccess(label);
}

bool RunParameterCommand(const ParameterMember &member, bool set)
{
    if (set) {
        StageRequest(member.command, true, SetData(member));
        // The field already holds what the operator entered; a failed set leaves it there.
        return RunEchoedSet(member.setLabel);
    }

    // A read carries zero data, and the field is written only after the reply has passed its
    // checks, so a failure keeps the old value.
    StageRequest(member.command, false, {0, 0, 0, 0});
    if (!ExecuteCommand())
        return ReportFailure(LinkFailure, member.readLabel);
    const FrameData reply = FrameDataOf(LastReply);
    // All four bytes count here, and the entry's reply rule is not consulted; it matters for the
    // one-byte values below.
    if (member.command.layout == DataLayout::Bits32) {
        member.field.store(DataToValue(reply));
        return ReportSuccess(member.readLabel);
    }
    const std::uint8_t byte = reply[3];
    switch (member.command.reply) {
    case ReplyData::ZeroOrOne:
        if (byte > 1)
            return ReportFailure(DataFailure, member.readLabel);
        member.field.store(byte);
        break;
    case ReplyData::OneIfNonZero:
        member.field.store(byte != 0 ? 1 : 0);
        break;
    default:
        member.field.store(byte);
        break;
    }
    return ReportSuccess(member.readLabel);
}

// Reads the byte as two's complement: 5 gives "5", 255 gives "-1".
QString SignedByteText(std::uint8_t byte)
{
    return QString::number(static_cast<std::int8_t>(byte));
}

} // namespace

// The request goes to the address in the address text, while the address to be set comes from the
// record, so the two can differ during a change.
bool AddressCommand(bool set)
{
    return RunParameterCommand(AddressMember, set);
}
// A read stores whatever byte arrives, even one beyond E_SSI, for which DeviceTypeMnemonic gives
// nullptr; code that shows the type has to allow for that.
bool DeviceTypeCommand(bool set)
{
    return RunParameterCommand(DeviceTypeMember, set);
}
bool UnitCommand(bool set)
{
    return RunParameterCommand(UnitMember, set);
}
bool PulsesPerRevCommand(bool set)
{
    return RunParameterCommand(PulsesPerRevMember, set);
}
bool DistancePerRevCommand(bool set)
{
    return RunParameterCommand(DistancePerRevMember, set);
}
bool Modulo360Command(bool set)
{
    return RunParameterCommand(Modulo360Member, set);
}
bool DirectionCommand(bool set)
{
    return RunParameterCommand(DirectionMember, set);
}
bool DecimalsCommand(bool set)
{
    return RunParameterCommand(DecimalsMember, set);
}
bool PresetCommand(bool set)
{
    return RunParameterCommand(PresetMember, set);
}
bool LimitPlusCommand(bool set)
{
    return RunParameterCommand(LimitPlusMember, set);
}
bool LimitMinusCommand(bool set)
{
    return RunParameterCommand(LimitMinusMember, set);
}
bool OffsetCommand(bool set)
{
    return RunParameterCommand(OffsetMember, set);
}
bool EnableZeroCommand(bool set)
{
    return RunParameterCommand(EnableZeroMember, set);
}
bool EnablePresetInputCommand(bool set)
{
    return RunParameterCommand(EnablePresetInputMember, set);
}
// A read accepts only 0 or 1, whereas a set sends the field's byte without checking its range.
bool SsiFormatCommand(bool set)
{
    return RunParameterCommand(SsiFormatMember, set);
}
bool TurnsCommand(bool set)
{
    return RunParameterCommand(TurnsMember, set);
}
bool SsiProtocolCommand(bool set)
{
    return RunParameterCommand(SsiProtocolMember, set);
}
bool OutputCodeCommand(bool set)
{
    return RunParameterCommand(OutputCodeMember, set);
}
bool PitchCommand(bool set)
{
    return RunParameterCommand(PitchMember, set);
}
bool ResolutionCommand(bool set)
{
    return RunParameterCommand(ResolutionMember, set);
}
// Needs the 32-bit layout: the record's initial 524288 has zeros in its low 8 bits, so a single
// byte would carry 0.
bool MaxStepsCommand(bool set)
{
    return RunParameterCommand(MaxStepsMember, set);
}

// Stands apart from the parameter family because the count is read only. Its field is a double,
// which holds a 32-bit integer exactly.
bool ReadPosition()
{
    static constexpr const char *label = "Reading Position\t";
    StageRequest(CommandEntry("TPOS"), false, {0, 0, 0, 0});
    if (!ExecuteCommand())
        return ReportFailure(LinkFailure, label);
    DeviceParameters.Position = DataToValue(FrameDataOf(LastReply));
    return ReportSuccess(label);
}

// Leaves DeviceParameters.Position as it was; the new count arrives with the next ReadPosition.
// The outcome shows only in the log, as nothing is returned.
void ResetPosition()
{
    static constexpr const char *label = "Reset position\t";
    StageRequest(CommandEntry("ZERO"), false, {0, 0, 0, 0});
    // Any accepted reply confirms the reset; its data mean nothing.
    if (ExecuteCommand())
        ReportSuccess(label);
    else
        ReportFailure(LinkFailure, label);
}

bool ReadSoftwareVersion()
{
    static constexpr const char *label = "Reading SW version";
    StageRequest(CommandEntry("TVER"), false, {0, 0, 0, 0});
    if (!ExecuteCommand())
        return ReportFailure(LinkFailure, label);
    const FrameData reply = FrameDataOf(LastReply);
    // DATA[2] and DATA[3] are taken as signed numbers: 1 and 5 give "H1-S5". The old text stays
    // when the exchange fails.
    DeviceParameters.SoftwareVersion = (QStringLiteral("H") + SignedByteText(reply[2]) +
                                        QStringLiteral("-S") + SignedByteText(reply[3]))
                                           .toStdString();
    return ReportSuccess(label);
}

bool DisplayModeCommand(std::uint8_t mode)
{
    // The caller has stored the mode in the record already.
    StageRequest(CommandEntry("RRLA"), true, LowByteData(mode));
    // A failure does not restore the earlier mode, so after false the record may hold a mode the
    // unit did not confirm.
    return RunEchoedSet("Setting Display mode");
}

// "12.7" gives 12, " -5x" gives -5 and "abc" gives 0.
std::int32_t LeadingNumber(const QString &text)
{
    // The C library's white space: blank, tab, and the four line and page breaks.
    const auto isBlank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
    };
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t minimum = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    // For "99999999999" the loop stops at 9999999999, ten digits in, and the value is pinned to
    // 2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Past the 32-bit range the result is pinned; stop before the sum could overflow.
        if (magnitude > maximum + 1)
            break;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > maximum)
        return std::numeric_limits<std::int32_t>::max();
    if (value < minimum)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Replaces the source for later commands. It is called while a request is staged, so anything it
// captures by reference must still exist then.
void SetAddressTextSource(std::function<QString()> source)
{
    addressTextSource = std::move(source);
}

// Low 8 bits of the leading number: "300" gives 44 and "-1" gives 255. Without a source the
// address is 0.
std::uint8_t FrameAddress()
{
    const QString text = addressTextSource ? addressTextSource() : QString();
    return static_cast<std::uint8_t>(LeadingNumber(text) & 0xFF);
}
