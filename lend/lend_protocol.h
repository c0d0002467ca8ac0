#pragma once
#include "link/device_frame.h"
#include "link/exchange_result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <cstdint>
#include <optional>

// The messages of a lent line (docs/lend.md), one JSON object per WebSocket text message. The
// gateway and the client read and write them with these functions only.

// What a client asks the line to do: one whole exchange, as the serial link would run it.
struct LentRequest
{
    enum Kind { Transaction, SendKeepingInput, ReceiveStreamFrame, Listen, Purge };
    Kind kind = Transaction;
    std::uint8_t address = 0;
    CommandCode command{'\0', '\0', '\0', '\0'};
    FrameData data{0, 0, 0, 0};
    bool replyToo = false; // ReceiveStreamFrame: the last request's reply is taken too
    int attempts = 3;
    int replyBudgetMs = 500;
};

// What came of it: the exchange's whole result, and the lines the gateway's link wrote to its
// status log and message trace meanwhile, so the client words and shows them as on a port of
// its own.
struct LentResult
{
    ExchangeResult exchange;
    LinkStatus purgeStatus = 0;
    QStringList statusLines;
    QStringList traceLines;
    std::int64_t lineMs = 0; // the gateway line's clock when it ended
    QString error;           // the gateway could not run it (the line is lost, not lent to us)
};

QJsonObject RequestJson(std::uint64_t id, const LentRequest &request);
std::optional<LentRequest> RequestOfJson(const QJsonObject &object, QString *error);
QJsonObject ResultJson(std::uint64_t id, const LentResult &result);
LentResult ResultOfJson(const QJsonObject &object);

QByteArray Compact(const QJsonObject &object);
