#pragma once
#include "params/device_parameters.h"
#include "params/parameter_client.h"

// A caller that keeps what its unit holds in a record, as the window does: a read stores the
// unit's value in the parameter's field, a set sends the field.
inline ParameterReply RunOnRecord(ParameterClient &client, DeviceParameterRecord &record,
                                  Parameter parameter, std::uint8_t address, bool set)
{
    const ParameterField &field = ParameterOf(parameter).field;
    if (set)
        return client.Set(parameter, address, field.load(record));
    const ParameterReply reply = client.Read(parameter, address);
    if (reply)
        field.store(record, reply.value);
    return reply;
}
