#pragma once
#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

// The seam between the gateway and a message broker. The gateway speaks only to this
// interface; the one implementation on a real broker (mosquitto_publisher) is the only file
// that sees the client library, and tests may put a fake behind it.

struct OutgoingMessage
{
    std::string topic;
    QByteArray payload;
    int qos = 0;
    bool retain = false;
};

struct BrokerSettings
{
    std::string host = "localhost";
    int port = 1883;
    std::string clientId;
    int keepAliveS = 30;
    // TLS: the broker's certificate is checked against caFile (the system's authorities when
    // empty) and its host name, unless tlsInsecure; certFile and keyFile are ours, if it asks.
    bool tls = false;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    bool tlsInsecure = false;
    // Credentials; the password is held here only, never written anywhere.
    std::string username;
    std::string password;
    // The broker publishes this when the connection dies without a clean disconnect.
    OutgoingMessage will;
    // Waits between connection attempts: doubled after each failure up to the maximum, back to
    // the minimum once the broker accepted a connection.
    int reconnectMinMs = 250;
    int reconnectMaxMs = 8000;
};

// What happened in the background since the gateway last looked.
struct PublisherEvent
{
    enum Kind {
        Connected,     // the broker accepted the connection
        Disconnected,  // an accepted connection was lost; `text` says why
        ConnectFailed, // an attempt failed; `text` says why and `retryMs` when the next is
        Delivered,     // message `messageId` is done: acknowledged (QoS 1) or written (QoS 0)
        Refused,       // the broker refused our credentials or certificate, or we refused its
                       // certificate: no more tries; `text` says who refused what
        Received,      // a message on a topic we subscribed to: `text` its topic
    };
    PublisherEvent() = default;
    PublisherEvent(Kind kind, int messageId, int retryMs, std::string text, QByteArray payload = {})
        : kind(kind)
        , messageId(messageId)
        , retryMs(retryMs)
        , text(std::move(text))
        , payload(std::move(payload))
    {
    }

    Kind kind = Connected;
    int messageId = 0;
    int retryMs = 0;
    std::string text;
    QByteArray payload;    // Received: the message's body
    bool retained = false; // Received: a retained message the broker kept, not a new one
};

class MessagePublisher
{
public:
    virtual ~MessagePublisher() = default;

    // Starts connecting in the background and keeps reconnecting with back-off until Stop or
    // a refusal that no retry can mend.
    // False (with the reason) only when the settings cannot work at all.
    virtual bool Start(const BrokerSettings &settings, std::string *error) = 0;
    // Hands a message to the client. Its id (> 0) when taken: a QoS 1 message taken is the
    // client's to deliver, across reconnections too. 0 when not taken (no connection).
    virtual int Publish(const OutgoingMessage &message) = 0;
    // Asks the broker for the messages on these exact topics, the retained ones first, in
    // this order; each comes as a Received event. False when not connected.
    virtual bool Subscribe(const std::vector<std::string> &topics) = 0;
    virtual void Unsubscribe(const std::vector<std::string> &topics) = 0;
    // The events since the last call, oldest first.
    virtual std::vector<PublisherEvent> TakeEvents() = 0;
    // Returns when an event is waiting or after timeoutMs.
    virtual void WaitForEvents(int timeoutMs) = 0;
    // Disconnects cleanly (the broker drops the will) and ends the background work.
    virtual void Stop() = 0;
};
