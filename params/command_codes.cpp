/*
 * Spells a table entry as its four-character request: PPR becomes TPPR or RPPR, while TPOS ignores
 * `set`.
 */
#include "params/command_codes.h"

#include <string>

CommandCode RequestCommand(const CommandCodeEntry &entry, bool set)
{
    if (entry.direction != CommandDirection::ReadSet)
        return MakeCommand(entry.code);
    std::string fourChars(1, set ? SetLetter : ReadLetter);
    fourChars += entry.code;
    return MakeCommand(fourChars);
}
