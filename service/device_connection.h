#pragma once
#include "link/device_link.h"
#include "link/text_log.h"
#include "params/parameter_client.h"
#include "position/cyclic_acquisition.h"

// Everything one front end needs to talk to the units on one port: the two logs, the link,
// the parameter client and cyclic acquisition. Connections share nothing. What a unit holds
// is the front end's own to keep (the window's model of its unit).
struct DeviceConnection
{
    // The driver serves this connection alone and outlives it.
    explicit DeviceConnection(SerialDriver &driver)
        : DeviceConnection(driver, nullptr)
    {
    }
    // With `lent`, every job runs on that line (one a gateway lends, whose driver's port stays
    // closed, or the window's line that is either); `lent` outlives the connection.
    DeviceConnection(SerialDriver &driver, ExchangeLine *lent)
        : Link(driver, StatusLog, MessageTrace)
        , Parameters(lent ? *lent : static_cast<ExchangeLine &>(Link))
        , Acquisition(Parameters)
    {
    }
    DeviceConnection(const DeviceConnection &) = delete;
    DeviceConnection &operator=(const DeviceConnection &) = delete;

    TextLog StatusLog{StatusLogStartLines()};
    TextLog MessageTrace;
    DeviceLink Link;
    ParameterClient Parameters;
    CyclicAcquisition Acquisition;
};
