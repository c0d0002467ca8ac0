#pragma once
#include "service/parameter_values.h"
#include "service/unit_set_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class ParameterClient;

// Sets that come to a unit over MQTT (PREFIX/[NAME/]ADDR/set), opt-in with --allow-set. They run
// on the line's worker between two polls; what came of them goes back on .../set/result as one
// JSON object a line, for PLC and SCADA scripts to read:
//
//   {"time":"2024-05-02T09:14:03.250Z","address":5,"type":"E_SSI","ok":false,
//    "results":{"PPR":{"before":1024,"sent":2048,"readBack":2048,"ok":true},
//               "DIR":{"ok":false,"error":"must be one of Up, Down"}}}
//
// Per code: `before` (what the unit held before the set, read just before it; `beforeText` for
// a list value; absent when that read had no valid reply), `sent` (the number the unit was sent;
// `sentText` too for a list value), `readBack` (what the unit holds afterwards, `readBackText` for
// a list), `ok` (read back equal to what was sent) and, when not ok, `error`. A value that fails
// its check is not sent; a unit that does not answer leaves every code "not reached" with the
// reason in the top-level `error`. A reset answers under "reset" with the position `count` read
// after it (and the one `before` it).

// A set request as it came, checked as far as it can be without the wire: a JSON object, either
// {"reset": true} alone or parameter codes (any case) with a number or a text value ("Down",
// "Gray", a list entry's code). Refused whole with a reason: not an object, empty, an unknown
// code or one given twice, "reset" mixed with codes or not true, a value of a wrong JSON type,
// the address "ADR".
struct UnitSetRequest
{
    bool reset = false;
    std::vector<std::pair<ParameterInfo, QJsonValue>> values; // RunUnitSet decides the order
};
std::optional<UnitSetRequest> ParseUnitSetRequest(const QByteArray &payload, QString *error);

// Runs the request on the unit at `address`: reads its device type, checks every value against
// the parameter table for that type (for the type the request sets, when it sets "DEV"), then
// sets each checked one and reads it back, the device type first. What came of it, stamped
// `now`: the change history takes its rows from it (service/history/history_rows.h).
UnitSetResult RunUnitSet(ParameterClient &client, std::uint8_t address,
                         const UnitSetRequest &request, const QDateTime &now);
// The result as set/result carries it: the JSON above, on one line.
QByteArray UnitSetResultJson(const UnitSetResult &result);

// The result of a request refused before the wire (a parse error), or of sets that are off:
// {"time", "address", "ok": false, "error": why}.
QByteArray RefusedSetResult(std::uint8_t address, const QString &why, const QDateTime &now);

// What a result says when --allow-set was not given.
QString SetsOffText();
