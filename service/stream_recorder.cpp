#include "service/stream_recorder.h"

#include "service/display_parameters.h"
#include "service/position_csv.h"
#include "service/shown_position.h"

#include "params/code_tables.h"
#include "params/row_rules.h"
#include "position/device_connection.h"
#include "position/record_position.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

bool Fail(UnitFailure *out, DeviceLink &link, std::uint8_t address, const QString &what)
{
    if (out)
        *out = LastExchangeFailure(link, address, what);
    return false;
}

bool ReadUnitDisplay(ParameterClient &client, std::uint8_t address, UnitFailure *failure)
{
    DeviceLink &link = client.Link();
    if (!client.DeviceTypeCommand(address, false))
        return Fail(failure, link, address, QStringLiteral("the device type"));
    if (const QString failed = ReadDisplayParameters(client, address); !failed.isEmpty())
        return Fail(failure, link, address, failed);
    return true;
}

// STOP without losing a frame: the request goes out without purging the input, and every
// position frame that arrives before the STOP's reply (or after it, should the STOP have been
// lost) is still a row. The unit must then stay quiet for a cycle.
template<typename WriteRow>
void StopStream(DeviceConnection &connection, std::uint8_t address, StreamResult &result,
                WriteRow writeRow)
{
    DeviceLink &link = connection.Link;
    const CommandCode stop = RequestCommand(CommandEntry("STOP"), false);
    const int quietBudget = std::min(result.cycleMs + 100, 1500);
    const int savedBudget = link.ReplyBudgetMs();
    for (int send = 0; send < CommandAttempts && !result.streamEnded; ++send) {
        link.CommandRequest = {address, stop, {0, 0, 0, 0}};
        if (link.SendFrame(address, stop, {0, 0, 0, 0}, false) != 0)
            continue;
        link.setReplyBudgetMs(result.stopped ? quietBudget : ReplyTimeBudgetMs);
        // Frames of the stream may come first; the STOP's reply ends the wait.
        for (int frame = 0; frame < 64; ++frame) {
            const LinkStatus status = link.ReceiveFrame();
            if (status != 0) {
                // Silence after the STOP was answered: the stream has ended.
                result.streamEnded = result.stopped && link.ReceiveCounter == 0;
                break;
            }
            link.LastReply = link.RxFrame;
            if (link.RxFrame[FrameByte::Address] != address)
                continue;
            if (link.RxFrame[FrameByte::Command] == 0x00) {
                connection.Record().Position = DataToValue(FrameDataOf(link.RxFrame));
                writeRow();
            } else if (link.RxFrame[FrameByte::Command] == static_cast<std::uint8_t>(stop[0])) {
                result.stopped = true;
                link.setReplyBudgetMs(quietBudget);
            }
        }
        link.setReplyBudgetMs(savedBudget);
    }
    if (result.stopped)
        connection.Parameters.ReportSuccess("Stop Cyclic Time\t");
    else
        connection.Parameters.ReportFailure(LinkFailureText, "Stop Cyclic Time\t");
}

} // namespace

QByteArray StreamCsvHeader()
{
    return QByteArrayLiteral("time,ms,address,count,position\r\n");
}

std::optional<StreamResult> RecordStream(DeviceConnection &connection, std::uint8_t address,
                                         const StreamOptions &options, QIODevice &out,
                                         UnitFailure *failure)
{
    ParameterClient &client = connection.Parameters;
    DeviceLink &link = connection.Link;
    if (!ReadUnitDisplay(client, address, failure))
        return std::nullopt;

    StreamResult result;
    result.cycleMs = ChooseCycleTime(options.cycleMs).cycleMs;
    const bool csv = options.format == StreamFormat::Csv;
    if (csv)
        out.write(StreamCsvHeader());
    if (!connection.Acquisition.StartCyclicTransmission(address, result.cycleMs)) {
        Fail(failure, link, address, QStringLiteral("the start of the stream"));
        return std::nullopt;
    }

    QElapsedTimer clock;
    clock.start();
    const auto done = [&] {
        if (options.stop && options.stop->load())
            return true;
        if (options.count && result.rows >= *options.count)
            return true;
        return options.durationS && clock.elapsed() >= *options.durationS * 1000.0;
    };
    const auto writeRow = [&] {
        const double count = client.DeviceParameters.Position;
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const qint64 ms = clock.elapsed();
        if (csv) {
            const PositionText shown = PositionTextFor(client.DeviceParameters, count);
            out.write(time.toUtf8() + ',' + QByteArray::number(ms) + ',' +
                      QByteArray::number(address) + ',' +
                      QByteArray::number(static_cast<qint64>(count)) + ',' +
                      CsvQuoted(QString::fromStdString(shown.text)) + "\r\n");
        } else {
            QJsonObject row = ShownPositionJson(ShowPosition(client.DeviceParameters, count));
            row.insert(QStringLiteral("time"), time);
            row.insert(QStringLiteral("ms"), ms);
            row.insert(QStringLiteral("address"), address);
            out.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
        }
        ++result.rows;
    };
    while (!done()) {
        if (connection.Acquisition.ReceiveCyclicFrame() == CyclicFrame::Position)
            writeRow();
    }
    StopStream(connection, address, result, writeRow);
    return result;
}
