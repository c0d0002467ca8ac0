#include "gateway/lend/lend_session.h"

#include "link/reply_window.h"
#include "service/device_connection.h"

namespace {

// The lines a log got since it held `before` (all of them when it was cleared meanwhile).
QStringList LinesSince(const TextLog &log, qsizetype before)
{
    const QStringList &lines = log.Lines();
    return before <= lines.size() ? lines.mid(before) : lines;
}

} // namespace

LentResult RunLentRequest(DeviceConnection &connection, const LentRequest &request)
{
    DeviceLink &link = connection.Link;
    LentResult result;
    if (!link.PortIsOpen()) {
        result.error = QStringLiteral("the gateway's serial line is lost for now");
        return result;
    }
    const qsizetype statusBefore = connection.StatusLog.Lines().size();
    const qsizetype traceBefore = connection.MessageTrace.Lines().size();
    // The client's frames are traced for it whether or not the gateway traces its own.
    const bool traced = link.TraceEnabled();
    link.setTraceEnabled(true);
    {
        // The client's attempts and reply budget (a scan's are brief), as on its own port.
        ReplyWindow window(link, request.attempts, request.replyBudgetMs);
        switch (request.kind) {
        case LentRequest::Transaction:
            result.exchange = link.ExecuteCommand(request.address, request.command, request.data);
            break;
        case LentRequest::SendKeepingInput:
            result.exchange = link.SendKeepingInput(request.address, request.command, request.data);
            break;
        case LentRequest::ReceiveStreamFrame:
            result.exchange = link.ReceiveStreamFrame(request.replyToo);
            break;
        case LentRequest::Listen:
            result.exchange = link.Listen();
            break;
        case LentRequest::Purge:
            result.purgeStatus = link.PurgePort();
            break;
        }
    }
    link.setTraceEnabled(traced);
    result.statusLines = LinesSince(connection.StatusLog, statusBefore);
    result.traceLines = LinesSince(connection.MessageTrace, traceBefore);
    if (!traced) // the gateway's own trace stays as it was
        connection.MessageTrace.Clear();
    result.lineMs = link.NowMs();
    return result;
}
