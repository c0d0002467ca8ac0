#pragma once
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"

// One connection over the QSerialPort driver: its own driver, logs and link; the port is
// closed when it goes.
struct QtLine
{
    QtSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    DeviceLink device{driver, statusLog, messageTrace};

    ~QtLine()
    {
        if (device.PortIsOpen())
            device.ClosePort();
    }
};
