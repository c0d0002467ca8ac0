/*
 * Holds the single driver pointer behind the link; it is borrowed and never deleted here.
 */
#include "serial_driver.h"

#include <stdexcept>

namespace {
SerialDriver *activeDriver = nullptr;
}

void UseSerialDriver(SerialDriver *driver) { activeDriver = driver; }

SerialDriver &ActiveDriver()
{
    if (!activeDriver)
        throw std::logic_error("no serial driver installed");
    return *activeDriver;
}
