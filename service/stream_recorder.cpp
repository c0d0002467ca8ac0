#include "service/stream_recorder.h"

#include "position/unit_display.h"
#include "service/device_connection.h"
#include "service/display_parameters.h"
#include "service/position_csv.h"
#include "service/shown_position.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>

namespace {

bool Fail(UnitFailure *out, const UnitFailure &failure)
{
    if (out)
        *out = failure;
    return false;
}

} // namespace

// A cycle of 1000 ms gives 3000 ms; one of 100 ms gives the floor of 2000. The product is formed
// in 64 bits, so a large cycle cannot overflow it.
qint64 StreamSilenceLimitMs(std::int32_t cycleMs)
{
    return std::max<qint64>(3 * qint64{cycleMs}, 2000);
}

namespace {

// One row of the recording: the receive time, the milliseconds since the start, the address and
// the position.
QByteArray StreamRow(StreamFormat format, const ShownPosition &shown, std::uint8_t address,
                     qint64 ms)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (format == StreamFormat::JsonLines) {
        QJsonObject line = ShownPositionJson(shown);
        line.insert(QStringLiteral("time"), time);
        line.insert(QStringLiteral("ms"), ms);
        line.insert(QStringLiteral("address"), address);
        return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    // Format 'f' keeps exponents out of the column, with as few digits as identify the number.
    // Without a value the last field is empty.
    const QByteArray value =
        shown.value ? QString::number(*shown.value, 'f', QLocale::FloatingPointShortest).toLatin1()
                    : QByteArray();
    return time.toUtf8() + ',' + QByteArray::number(ms) + ',' + QByteArray::number(address) + ',' +
           QByteArray::number(shown.count) + ',' + CsvQuoted(shown.text) + ',' + value + "\r\n";
}

} // namespace

QByteArray StreamCsvHeader()
{
    return QByteArrayLiteral("time,ms,address,count,position,value\r\n");
}

std::optional<StreamResult> RecordStream(DeviceConnection &connection, std::uint8_t address,
                                         const StreamOptions &options, QIODevice &out,
                                         UnitFailure *failure)
{
    const std::optional<UnitDisplay> display =
        ReadUnitDisplay(connection.Parameters, address, failure);
    if (!display)
        return std::nullopt;

    StreamResult result;
    result.cycleMs = ChooseCycleTime(options.cycleMs).cycleMs;
    if (options.format == StreamFormat::Csv) {
        const QByteArray header = StreamCsvHeader();
        result.writeFailed = out.write(header) != header.size();
    }
    if (const ParameterReply start =
            connection.Acquisition.StartCyclicTransmission(address, result.cycleMs);
        !start) {
        Fail(failure,
             UnitFailureOf(start.exchange, address, QStringLiteral("the start of the stream")));
        return std::nullopt;
    }

    QElapsedTimer clock;
    clock.start();
    const auto done = [&] {
        if (result.writeFailed || (options.stop && options.stop->load()))
            return true;
        if (options.count && result.rows >= *options.count)
            return true;
        return options.durationS && clock.elapsed() >= *options.durationS * 1000.0;
    };
    const auto writeRow = [&](std::int64_t count) {
        const QByteArray row =
            StreamRow(options.format, ShowPosition(*display, count), address, clock.elapsed());
        // After a refused row nothing more is written: the output ends on whole rows.
        if (result.writeFailed || out.write(row) != row.size()) {
            result.writeFailed = true;
            return;
        }
        ++result.rows;
    };
    result.silenceLimitMs = StreamSilenceLimitMs(result.cycleMs);
    // On the line's own clock, so that a scripted port's silence costs no wall time.
    ExchangeLine &line = connection.Parameters.Link();
    std::int64_t lastPositionMs = line.NowMs();
    while (!done()) {
        const CyclicReceipt receipt = connection.Acquisition.ReceiveCyclicFrame();
        if (receipt.portFailed) {
            result.lineLost = true;
            return result; // nothing to send STOP over
        }
        if (receipt.frame == CyclicFrame::Position) {
            writeRow(receipt.count);
            lastPositionMs = line.NowMs();
        } else if (line.NowMs() - lastPositionMs >= result.silenceLimitMs) {
            result.unitSilent = true;
            break;
        }
    }
    // STOP without losing a frame: every position frame that arrives before its reply is
    // still a row.
    const StreamFramesWhileStopping keep{result.cycleMs, writeRow};
    const StreamStop stop = connection.Acquisition.StopCyclicTransmission(address, &keep);
    result.stopped = stop.stopped;
    result.streamEnded = stop.streamEnded;
    return result;
}
