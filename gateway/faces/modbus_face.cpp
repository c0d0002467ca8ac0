#include "gateway/faces/modbus_face.h"

#include "gateway/config/listener.h"

#include <QDataStream>
#include <QDateTime>
#include <QHostAddress>
#include <QModbusServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace {

// The Modbus TCP header before the PDU: transaction, protocol (0), length of what follows it
// (the unit identifier and the PDU), unit identifier.
constexpr int HeaderSize = 7;
constexpr int LargestLength = 254; // unit identifier + the largest PDU, 253 bytes
constexpr int MostLines = 255;     // a unit identifier is one byte
// A client that sends faster than it reads is held back by TCP rather than by our memory: we
// read no further while this much of our answers waits to be sent.
constexpr qint64 MostQueuedBytes = 64 * 1024;

} // namespace

// Qt Serial Bus's request handling over the registers of one line at a time: the face sets the
// line, then hands the request over. The registers are worked out when a request reads them,
// so an age is as old as it is at that moment.
class ModbusRegisterServer : public QModbusServer
{
public:
    explicit ModbusRegisterServer(
        const std::vector<std::array<ModbusUnitState, ModbusAddresses>> &lines)
        : lines_(lines)
    {
    }

    QModbusResponse Process(int line, const QModbusRequest &request)
    {
        line_ = line;
        return processRequest(request);
    }

protected:
    bool open() override { return true; }
    void close() override {}

    bool readData(QModbusDataUnit *data) const override
    {
        if (data->registerType() != QModbusDataUnit::InputRegisters)
            return false;
        const int start = data->startAddress();
        const int count = static_cast<int>(data->valueCount());
        if (start < 0 || count < 1 || start + count > ModbusInputRegisterCount)
            return false;
        const auto &units = lines_[static_cast<std::size_t>(line_)];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int block = start / ModbusRegistersPerAddress;
             block * ModbusRegistersPerAddress < start + count; ++block) {
            const ModbusRegisterBlock registers =
                ModbusRegistersOf(units[static_cast<std::size_t>(block)], now);
            const int first = std::max(start, block * ModbusRegistersPerAddress);
            const int end = std::min(start + count, (block + 1) * ModbusRegistersPerAddress);
            for (int address = first; address < end; ++address)
                data->setValue(
                    address - start,
                    registers[static_cast<std::size_t>(address % ModbusRegistersPerAddress)]);
        }
        return true;
    }

    bool writeData(const QModbusDataUnit &) override { return false; }

private:
    const std::vector<std::array<ModbusUnitState, ModbusAddresses>> &lines_;
    int line_ = 0;
};

ModbusFace::ModbusFace(QObject *parent)
    : QObject(parent)
    , registers_(std::make_unique<ModbusRegisterServer>(lines_))
{
}

ModbusFace::~ModbusFace() = default;

bool ModbusFace::Listen(const QString &host, quint16 port, QString *error)
{
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Modbus TCP cannot listen on %1: %2").arg(where, why);
        return false;
    };
    const std::optional<QHostAddress> address = ParseListenHost(host);
    if (!address)
        return fail(QStringLiteral("\"%1\" is not an IP address; give one such as 127.0.0.1 "
                                   "(this computer only) or 0.0.0.0 (every interface)")
                        .arg(host));

    listener_ = std::make_unique<QTcpServer>();
    if (!listener_->listen(*address, port)) {
        const QAbstractSocket::SocketError reason = listener_->serverError();
        const QString system = listener_->errorString();
        listener_.reset();
        switch (reason) {
        case QAbstractSocket::AddressInUseError:
            return fail(QStringLiteral("the port is in use by another program (%1); choose "
                                       "another port or stop that program")
                            .arg(system));
        case QAbstractSocket::SocketAccessError:
            return fail(QStringLiteral("not allowed (%1); ports below 1024 need root or "
                                       "CAP_NET_BIND_SERVICE, so choose one above 1023 "
                                       "such as 1502")
                            .arg(system));
        case QAbstractSocket::SocketAddressNotAvailableError:
            return fail(QStringLiteral("%1 is not an address of this computer (%2)")
                            .arg(address->toString(), system));
        default:
            return fail(system);
        }
    }
    connect(listener_.get(), &QTcpServer::newConnection, this, &ModbusFace::OnNewConnection);
    return true;
}

quint16 ModbusFace::Port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

void ModbusFace::SetLineCount(int lines)
{
    lines_.resize(static_cast<std::size_t>(std::clamp(lines, 0, MostLines)));
}

void ModbusFace::Update(const UnitReading &reading)
{
    if (reading.line < 0 || static_cast<std::size_t>(reading.line) >= lines_.size() ||
        reading.address >= ModbusAddresses)
        return;
    AddReading(lines_[static_cast<std::size_t>(reading.line)][reading.address], reading);
}

void ModbusFace::LineDown(int line)
{
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size())
        return;
    for (ModbusUnitState &state : lines_[static_cast<std::size_t>(line)]) {
        if (!state.polled || !state.last.online)
            continue;
        UnitReading down = state.last;
        down.online = false;
        down.answered = false;
        down.responseMs = -1;
        AddReading(state, down);
    }
}

void ModbusFace::Forget(int line)
{
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size())
        return;
    lines_[static_cast<std::size_t>(line)] = LineUnits{};
}

void ModbusFace::OnNewConnection()
{
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        // Each answer is one small write: send it now, not when the client's ACK comes.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(MostQueuedBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ModbusFace::OnReadyRead(QTcpSocket *socket)
{
    // Requests may come split or several at once: answer each whole one, keep the rest.
    while (socket->bytesAvailable() >= HeaderSize && socket->bytesToWrite() < MostQueuedBytes) {
        const QByteArray header = socket->peek(HeaderSize);
        const auto byteAt = [&header](int i) { return static_cast<quint8>(header[i]); };
        const quint16 protocol = static_cast<quint16>(byteAt(2) << 8 | byteAt(3));
        const int length = byteAt(4) << 8 | byteAt(5);
        if (protocol != 0 || length < 2 || length > LargestLength) {
            // Not Modbus, or out of step: nothing after this can be framed again.
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (socket->bytesAvailable() < HeaderSize - 1 + length)
            return;
        const QByteArray adu = socket->read(HeaderSize - 1 + length);
        const QByteArray response = Answer(byteAt(6), adu.mid(HeaderSize));

        QByteArray reply = adu.left(HeaderSize);
        const int replyLength = 1 + static_cast<int>(response.size());
        reply[4] = static_cast<char>(replyLength >> 8);
        reply[5] = static_cast<char>(replyLength & 0xFF);
        reply += response;
        socket->write(reply);
    }
}

QByteArray ModbusFace::Answer(quint8 unitId, const QByteArray &requestPdu)
{
    const quint8 function = static_cast<quint8>(requestPdu[0]);
    QModbusResponse response;
    if (unitId < 1 || unitId > lines_.size()) {
        response =
            QModbusExceptionResponse(QModbusPdu::FunctionCode(function & 0x7F),
                                     QModbusExceptionResponse::GatewayTargetDeviceFailedToRespond);
    } else if (function != QModbusPdu::ReadInputRegisters) {
        // Read-only: the input registers are the whole map, and nothing here is written.
        response = QModbusExceptionResponse(QModbusPdu::FunctionCode(function & 0x7F),
                                            QModbusExceptionResponse::IllegalFunction);
    } else {
        response = registers_->Process(
            unitId - 1, QModbusRequest(QModbusPdu::ReadInputRegisters, requestPdu.mid(1)));
    }

    ++requestsServed_;
    if (response.isException())
        ++exceptionsSent_;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << response;
    return bytes;
}
