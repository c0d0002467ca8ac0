/*
 * Adds the units to the line, then applies presets, stillness, faults, reply delays and noise to
 * them in that order. A failure returns at once with the option's name put before the message, and
 * leaves the units added so far on the line.
 */
#include "sim/line_setup.h"

#include "sim/sim_line.h"
#include "sim/sim_options.h"

#include <vector>

namespace {

// Units spread their motion over the period by address, so each shows its own position.
constexpr double BusAddresses = 32;

} // namespace

bool SetUpUnits(const SimOptions &options, SimLine &line, SimTime now, std::string &error)
{
    const bool several = !options.units.empty();
    std::vector<UnitOption> unitOptions = options.units;
    // This entry lets a prefix match the single unit. Its type 4 is not stored, because the ADR
    // and DEV presets in the loop run only with several units; --address reaches the unit through
    // options.presets.
    if (!several)
        unitOptions.push_back({options.address.value_or(0), 4, std::nullopt, std::nullopt});

    // units[i] belongs to unitOptions[i]; the prefix lookup relies on both lists keeping the same
    // order.
    std::vector<VirtualUnit *> units;
    for (const UnitOption &given : unitOptions) {
        VirtualUnit &unit = line.AddUnit(now);
        unit.Model().SetVersion(given.hardware.value_or(options.hardwareVersion),
                                given.software.value_or(options.softwareVersion));
        if (several) {
            // Both fit their 8-bit fields, so neither preset can be refused.
            unit.Model().Preset("ADR", given.address, now, error);
            unit.Model().Preset("DEV", given.type, now, error);
            // Address 8 gives 8 / 32.0 = 0.25; the divisor is a double, so the fraction survives.
            unit.Model().SetMotionPhase(given.address / BusAddresses);
        }
        units.push_back(&unit);
    }
    // Prefixes name units by the address they were declared at, before any preset moves them.
    const auto chosen = [&](std::optional<std::uint8_t> prefix, std::vector<VirtualUnit *> &out) {
        out.clear();
        for (std::size_t i = 0; i < unitOptions.size(); ++i)
            if (!prefix || unitOptions[i].address == *prefix)
                out.push_back(units[i]);
        // Without a prefix every unit matches and there is at least one, so an empty result means
        // the prefix has a value.
        if (out.empty())
            error = "no unit at address " + std::to_string(*prefix);
        return !out.empty();
    };

    std::vector<VirtualUnit *> targets;
    for (const UnitPreset &preset : options.presets) {
        const std::string name = "--param " + preset.code;
        // One unprefixed ADR would give all the units the same address.
        if (several && !preset.unit && preset.code == "ADR") {
            error = name + " needs a unit prefix (ADDRESS:ADR=N) with several units";
            return false;
        }
        if (!chosen(preset.unit, targets)) {
            error = name + ": " + error;
            return false;
        }
        for (VirtualUnit *unit : targets) {
            if (!unit->Model().Preset(preset.code, preset.value, now, error)) {
                error = name + ": " + error;
                return false;
            }
        }
    }
    for (VirtualUnit *unit : units)
        unit->Model().SetStill(options.still, now);
    for (const UnitFault &fault : options.faults) {
        if (!chosen(fault.unit, targets)) {
            error = "--fault: " + error;
            return false;
        }
        for (VirtualUnit *unit : targets)
            unit->AddFault(fault.fault);
    }
    for (const UnitReplyDelay &delay : options.replyDelays) {
        if (!chosen(delay.unit, targets)) {
            error = "--reply-delay: " + error;
            return false;
        }
        for (VirtualUnit *unit : targets)
            unit->SetReplyDelay(std::chrono::milliseconds(delay.milliseconds));
    }
    for (VirtualUnit *unit : units)
        unit->SetNoiseEvery(options.noiseEvery);
    return true;
}
