#pragma once
#include "link/exchange_line.h"
#include "link/text_log.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>

class QWebSocket;

// A line lent by a running gateway (px550://HOST:PORT/LINE, px550s:// with TLS): each exchange
// is sent to the gateway, runs whole between two of its polls, and comes back with its whole
// result and the lines the gateway's link logged, which land in this line's logs as they would
// on a port of our own. Blocking, like the serial link: each call waits for its result.
class LentLine : public ExchangeLine
{
public:
    LentLine();
    ~LentLine() override;

    // Connects and presents the token; false with the reason (refused, unreachable, bad URL).
    // `caFile`: the authority that signed the gateway's certificate (px550s://).
    bool Connect(const QString &url, const QByteArray &token, const QString &caFile,
                 QString *error);
    bool Connected() const;

    ExchangeResult ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                  const FrameData &data) override;
    ExchangeResult ReceiveStreamFrame(bool replyToo = false) override;
    ExchangeResult SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                    const FrameData &data) override;
    ExchangeResult Listen() override;
    LinkStatus PurgePort() override;

    void setAttempts(int attempts) override { attempts_ = attempts; }
    int Attempts() const override { return attempts_; }
    void setReplyBudgetMs(int budgetMs) override { replyBudgetMs_ = budgetMs; }
    int ReplyBudgetMs() const override { return replyBudgetMs_; }
    void setBriefReads(int) override {} // the gateway's reply window does it on its port
    std::int64_t NowMs() override;
    TextLog &StatusLog() override { return statusLog_; }
    TextLog &MessageTrace() override { return messageTrace_; }
    void HoldLine(bool hold) override;

    // Why the last exchange did not run at all (the gateway went away), empty when it ran.
    const QString &LastError() const { return lastError_; }

private:
    struct Request;
    ExchangeResult Run(int kind, std::uint8_t address, const CommandCode &command,
                       const FrameData &data, bool replyToo, LinkStatus *purgeStatus = nullptr);
    // Waits for a message of `type` (with `id` for a result); none when the gateway is gone.
    std::optional<QJsonObject> WaitFor(const QString &type, qint64 id, int timeoutMs);

    std::unique_ptr<QWebSocket> socket_;
    std::vector<QJsonObject> inbox_;
    TextLog statusLog_{StatusLogStartLines()};
    TextLog messageTrace_;
    int attempts_ = 3;
    int replyBudgetMs_ = 500;
    qint64 nextId_ = 1;
    QString lastError_;
};
