#pragma once
#include "gateway/faces/modbus_registers.h"
#include "gateway/line/line_facts.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class ModbusRegisterServer;

// The gateway's Modbus TCP face, read-only, on the main thread's event loop: input registers
// (function 04) answered from the last poll, never from the wire. Unit identifier N is the N-th
// line; the registers of the unit at bus address A start at 16 × A (modbus_registers.h).
// Anything but function 04 gets exception 01 (illegal function), a unit identifier without a
// line exception 0B (gateway target device failed to respond).
//
// Qt Serial Bus answers each request (QModbusServer); the listener and the unit identifier are
// ours, since QModbusTcpServer silently drops every request for another unit identifier than
// its one server address, and a plant's lines share one port.
class ModbusFace : public QObject
{
    Q_OBJECT

public:
    explicit ModbusFace(QObject *parent = nullptr);
    ~ModbusFace() override;

    // Listens on host:port (an IP address, or "localhost"); port 0 takes a free one. False with
    // a reason a person can act on.
    bool Listen(const QString &host, quint16 port, QString *error);
    quint16 Port() const; // the port actually bound; 0 while not listening

    // Unit identifiers 1..lines answer; a line beyond the count is forgotten.
    void SetLineCount(int lines);
    // One poll of one unit; readings of lines beyond the count are ignored.
    void Update(const UnitReading &reading);
    // Every unit of a lost or stopped line is offline, its poll failed; its last count stays
    // readable.
    void LineDown(int line);
    // A removed line: its registers read as before any poll (offline, zero).
    void Forget(int line);

    quint64 RequestsServed() const { return requestsServed_; }
    quint64 ExceptionsSent() const { return exceptionsSent_; }

private:
    using LineUnits = std::array<ModbusUnitState, ModbusAddresses>;

    void OnNewConnection();
    void OnReadyRead(QTcpSocket *socket);
    QByteArray Answer(quint8 unitId, const QByteArray &requestPdu);

    std::vector<LineUnits> lines_;
    std::unique_ptr<ModbusRegisterServer> registers_; // reads lines_
    std::unique_ptr<QTcpServer> listener_;
    quint64 requestsServed_ = 0;
    quint64 exceptionsSent_ = 0;
};
