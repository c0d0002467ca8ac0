/*
 * Turns the outcome of one exchange into a single sentence by testing its fields in a fixed order,
 * from a failed send down to a damaged reply; the first match decides the text.
 */
#include "link/exchange_result.h"

QString ExchangeFailureText(const ExchangeResult &exchange, const QString &what)
{
    // Must come first: receiveStatus starts at 0, so an exchange that stopped after a failed send
    // would otherwise pass for a whole reply.
    if (exchange.sendStatus != 0)
        return QStringLiteral("cannot write the %1 request to the port").arg(what);
    if (exchange.accepted)
        return QStringLiteral("the reply to %1 carried unexpected data").arg(what);
    if (exchange.receiveStatus == 0) {
        const int from = exchange.reply[FrameByte::Address];
        if (exchange.wrongAddress && exchange.wrongCommand)
            return QStringLiteral("the reply to %1 came from address %2 for another command")
                .arg(what)
                .arg(from);
        if (exchange.wrongAddress)
            return QStringLiteral("the reply to %1 came from address %2").arg(what).arg(from);
        return QStringLiteral("the reply to %1 was for another command").arg(what);
    }
    // Silence has to be told apart before the length test, since ReceiveFrame sets
    // FrameLengthError for 0 bytes too.
    if (exchange.bytesReceived == 0)
        return QStringLiteral("no reply to %1").arg(what);
    if (exchange.receiveStatus & LinkBit::FrameLengthError)
        return QStringLiteral("incomplete reply to %1 (%2 of %3 bytes)")
            .arg(what)
            .arg(exchange.bytesReceived)
            .arg(FrameLength);
    if (exchange.receiveStatus & LinkBit::ChecksumError)
        return QStringLiteral("reply to %1 with a wrong checksum").arg(what);
    return QStringLiteral("malformed reply to %1").arg(what);
}
