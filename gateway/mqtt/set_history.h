#pragma once
#include "service/change_history.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The program the gateway's rows name: "px550ctl gateway 1.0".
QString GatewayHistoryProgram();

// The history rows of a set that came over MQTT, from its result (gateway/unit_set.h): one per
// code, with what was sent and read back and whether it took.
std::vector<HistoryEntry> SetResultHistory(const QByteArray &result, const QString &line,
                                           int address, const QString &reason);
