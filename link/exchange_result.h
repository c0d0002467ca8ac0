#pragma once
#include "link/device_frame.h"
#include "link/link_status.h"

#include <QString>

// Everything one exchange on the link met, as a value: what the send and the receive reported,
// the frame that came back and whether it was taken as the answer. Nobody needs to look into
// the link afterwards.
struct ExchangeResult
{
    DeviceFrame request{}; // as written; zeros when nothing was sent
    LinkStatus sendStatus = 0;
    LinkStatus receiveStatus = 0;
    DeviceFrame reply{}; // the bytes that arrived, zeros behind them
    int bytesReceived = 0;
    bool accepted = false;     // the reply belongs to the request (or to the stream)
    bool wrongAddress = false; // a whole frame came from another address
    bool wrongCommand = false; // or with another first command byte
    // Request written -> reply complete, when accepted; after a retry, from the transaction's
    // first request, since identical requests cannot tell which one a reply answers.
    int responseMs = -1;

    // Nothing at all came back (else a damaged or refused reply, or the send failed).
    bool NoReply() const { return sendStatus == 0 && bytesReceived == 0; }
};

// Why an exchange about `what` ("TPOS", "the device type") failed, in words for an operator
// or a log: "no reply to TPOS", "incomplete reply to TPOS (5 of 14 bytes)", ... An exchange
// whose reply was accepted failed on what the reply carried.
QString ExchangeFailureText(const ExchangeResult &exchange, const QString &what);
