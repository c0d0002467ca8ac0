#pragma once
#include "gateway/line/line_facts.h"
#include "gateway/mqtt/message_publisher.h"
#include "service/unit_set_result.h"

#include <QObject>
#include <QString>

// A set made through the gateway (over MQTT) ran on its line: what came of it, and why it was
// made, for the change history.
struct UnitSetDone
{
    QString line; // as the history names it
    std::uint8_t address = 0;
    UnitSetResult result;
    QString reason; // "set over MQTT on TOPIC"
};

// The main thread's one bus: every fact a line learnt, and what happens around the lines (a
// line held by a client, a message from the broker, a reload), as typed events. The lines'
// workers and the wings emit; each wing listens to what it serves. Only the main thread emits
// here: the lines' facts come over by queued signals first.
class PlantBus : public QObject
{
    Q_OBJECT
signals:
    void read(const UnitReading &reading);
    void known(const UnitKnown &known);
    void failed(const UnitFailed &failed);
    void drifted(const UnitDrifted &drifted);
    void lineChanged(const LineReport &report);
    void roundDone(int line);
    // A client holds the line (by: who, as the log names it), or gave it back.
    void held(int line, bool held, const QString &by);
    // Something the MQTT wing published that the counts keep: a position or an error message.
    void positionSent(int line);
    void errorSent(int line);
    void unitSetDone(const UnitSetDone &done);
    // A message on one of our subscriptions.
    void messageIn(const OutgoingMessage &message);
    // The lines were reloaded.
    void reloaded();
};
