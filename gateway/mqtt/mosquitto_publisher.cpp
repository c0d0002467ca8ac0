#include "gateway/mqtt/mosquitto_publisher.h"

#include "gateway/mqtt/broker_certificate.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::string ErrorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// Credentials the broker refused (CONNACK 4: bad user name or password, 5: not authorised)
// stay refused however often we ask again.
bool RefusesCredentials(int connackCode)
{
    return connackCode == 4 || connackCode == 5;
}

// A TLS failure that no retry mends, from the client library's error line
// ("OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"): the broker
// refused our certificate (an alert from it), or our own key or certificate is unusable. Empty
// for the others (a broker that went away in the middle of the handshake). What is wrong with
// the broker's certificate is found by BrokerCertificateProblem, not here.
std::string FinalTlsFailure(const std::string &logLine)
{
    const std::size_t colons = logLine.rfind("::");
    const std::string reason = colons == std::string::npos ? logLine : logLine.substr(colons + 2);
    const auto has = [&reason](const char *word) { return reason.find(word) != std::string::npos; };
    if (!has("certificate") && !has("unknown ca") && !has("verify") && !has("key file"))
        return {};
    if (has("alert"))
        return "the broker refused us: " + reason + " (our client certificate)";
    if (has("verify"))
        return "we refused the broker's certificate: " + reason;
    return "our TLS certificate or key cannot be used: " + reason;
}

// An encrypted key would make the client library ask on the terminal; a service has none.
int NoKeyPassphrase(char *, int, int, void *)
{
    return 0;
}

class MosquittoPublisher final : public MessagePublisher
{
public:
    MosquittoPublisher()
    {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
    }
    ~MosquittoPublisher() override
    {
        Stop();
        if (mosq_)
            mosquitto_destroy(mosq_);
    }

    bool Start(const BrokerSettings &settings, std::string *error) override
    {
        settings_ = settings;
        mosq_ = mosquitto_new(settings.clientId.empty() ? nullptr : settings.clientId.c_str(), true,
                              this);
        if (!mosq_) {
            if (error)
                *error = std::strerror(errno);
            return false;
        }
        // Our own thread drives the client; publishing comes from the gateway's thread.
        mosquitto_threaded_set(mosq_, true);
        mosquitto_connect_callback_set(mosq_, OnConnect);
        mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
        mosquitto_publish_callback_set(mosq_, OnPublish);
        mosquitto_message_callback_set(mosq_, OnMessage);
        mosquitto_log_callback_set(mosq_, OnLog);
        if (!settings.username.empty()) {
            const int rc = mosquitto_username_pw_set(
                mosq_, settings.username.c_str(),
                settings.password.empty() ? nullptr : settings.password.c_str());
            if (rc != MOSQ_ERR_SUCCESS) {
                if (error)
                    *error = "user name: " + ErrorText(rc);
                return false;
            }
        }
        if (settings.tls && !SetUpTls(settings, error))
            return false;
        const OutgoingMessage &will = settings.will;
        if (!will.topic.empty()) {
            const int rc =
                mosquitto_will_set(mosq_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                   will.payload.constData(), will.qos, will.retain);
            if (rc != MOSQ_ERR_SUCCESS) {
                if (error)
                    *error = "last will: " + ErrorText(rc);
                return false;
            }
        }
        backoffMs_ = settings.reconnectMinMs;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    int Publish(const OutgoingMessage &message) override
    {
        if (!connected_)
            return 0;
        int id = 0;
        const int rc = mosquitto_publish(mosq_, &id, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.constData(), message.qos, message.retain);
        if (rc == MOSQ_ERR_SUCCESS)
            return id;
        // A QoS 1 message is in the client's queue before the write is tried: should the
        // connection have died just now, the client sends it again after reconnecting.
        if (message.qos > 0 && (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST))
            return id;
        return 0;
    }

    bool Subscribe(const std::vector<std::string> &topics) override
    {
        if (!connected_ || topics.empty())
            return false;
        const std::vector<char *> names = Names(topics);
        // QoS 0 throughout: the broker then sends the retained messages in the order asked.
        return mosquitto_subscribe_multiple(mosq_, nullptr, static_cast<int>(names.size()),
                                            names.data(), 0, 0, nullptr) == MOSQ_ERR_SUCCESS;
    }

    void Unsubscribe(const std::vector<std::string> &topics) override
    {
        if (!connected_ || topics.empty())
            return;
        const std::vector<char *> names = Names(topics);
        mosquitto_unsubscribe_multiple(mosq_, nullptr, static_cast<int>(names.size()), names.data(),
                                       nullptr);
    }

    std::vector<PublisherEvent> TakeEvents() override
    {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    void WaitForEvents(int timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        eventsWaiting_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return !events_.empty(); });
    }

    void Stop() override
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (connected_)
            mosquitto_disconnect(mosq_); // sent by the network thread, which then ends
        thread_.join();
        connected_ = false;
    }

private:
    bool SetUpTls(const BrokerSettings &settings, std::string *error)
    {
        const char *caFile = settings.caFile.empty() ? nullptr : settings.caFile.c_str();
        // Without a CA file the system's authorities vouch for the broker; the client library
        // still wants a CA file or directory named.
        const char *caPath = nullptr;
        if (!caFile) {
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            caPath = "/etc/ssl/certs";
        }
        int rc = mosquitto_tls_set(
            mosq_, caFile, caPath, settings.certFile.empty() ? nullptr : settings.certFile.c_str(),
            settings.keyFile.empty() ? nullptr : settings.keyFile.c_str(), NoKeyPassphrase);
        if (rc == MOSQ_ERR_SUCCESS && settings.tlsInsecure) {
            // A test broker's self-signed certificate: neither its chain nor its name is checked.
            constexpr int VerifyNone = 0;
            rc = mosquitto_tls_opts_set(mosq_, VerifyNone, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_insecure_set(mosq_, true);
        }
        if (rc != MOSQ_ERR_SUCCESS && error)
            *error = "TLS settings: " + ErrorText(rc);
        return rc == MOSQ_ERR_SUCCESS;
    }

    // A connection attempt failed before the broker accepted it: final when the reason is.
    // `reachedBroker`: the connection was made (a broker that is down or out of reach is
    // not asked again by our own check).
    void AttemptFailed(const std::string &why, bool reachedBroker)
    {
        // Our own check of the broker's certificate says what the library cannot: which name
        // it is for, who signed it, until when it was valid. Asked after any TLS attempt that
        // reached the broker and failed before it answered: the library may report the
        // handshake's failure as a closed connection.
        if (settings_.tls && !settings_.tlsInsecure && reachedBroker) {
            const std::string problem =
                BrokerCertificateProblem({settings_.host, settings_.port, settings_.caFile,
                                          settings_.certFile, settings_.keyFile});
            if (!problem.empty()) {
                refused_ = true;
                Push({PublisherEvent::Refused, 0, 0,
                      "we refused the broker's certificate: " + problem});
                return;
            }
        }
        const std::string library = LastLibraryError();
        std::string finalReason = FinalTlsFailure(library);
        // The library's own host name check fails without an OpenSSL reason; our check
        // could not reach the broker to say more.
        if (finalReason.empty() &&
            library.find("host name verification failed") != std::string::npos)
            finalReason = "we refused the broker's certificate: it is not for " + settings_.host;
        if (!finalReason.empty()) {
            refused_ = true;
            Push({PublisherEvent::Refused, 0, 0, finalReason});
            return;
        }
        Push({PublisherEvent::ConnectFailed, 0, backoffMs_, why});
    }

    std::string LastLibraryError()
    {
        std::lock_guard lock(mutex_);
        return libraryError_;
    }

    void Push(PublisherEvent event)
    {
        if (event.kind != PublisherEvent::Delivered && event.kind != PublisherEvent::Received)
            attemptTold_ = true;
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        eventsWaiting_.notify_all();
    }

    // Waits out the back-off; false when Stop came first.
    bool Pause(int ms)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    }

    bool Stopping()
    {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void Run()
    {
        while (!Stopping() && !refused_) {
            {
                std::lock_guard lock(mutex_);
                libraryError_.clear();
            }
            attemptTold_ = false;
            // A blocking connect (the TLS handshake included): only this thread waits for it.
            const int rc = mosquitto_connect(mosq_, settings_.host.c_str(), settings_.port,
                                             settings_.keepAliveS);
            if (rc == MOSQ_ERR_SUCCESS) {
                std::chrono::steady_clock::time_point stopAt{};
                // The loop ends when the socket closes: lost, refused, or our DISCONNECT sent.
                int loopRc = MOSQ_ERR_SUCCESS;
                while ((loopRc = mosquitto_loop(mosq_, 50, 1)) == MOSQ_ERR_SUCCESS) {
                    if (!Stopping())
                        continue;
                    // A broker that never reads our DISCONNECT must not hold the exit.
                    const auto now = std::chrono::steady_clock::now();
                    if (stopAt == std::chrono::steady_clock::time_point{})
                        stopAt = now + std::chrono::seconds(1);
                    else if (now > stopAt)
                        break;
                }
                connected_ = false;
                if (Stopping() || refused_)
                    break;
                // A TLS handshake that fails after the connect returned ends the loop without
                // a callback: an attempt that failed like any other.
                if (!attemptTold_)
                    AttemptFailed(ErrorText(loopRc), true);
                if (refused_)
                    break;
            } else {
                AttemptFailed(ErrorText(rc), rc == MOSQ_ERR_TLS);
                if (refused_)
                    break;
            }
            if (!Pause(backoffMs_))
                break;
            backoffMs_ = std::min(backoffMs_ * 2, settings_.reconnectMaxMs);
        }
    }

    static void OnConnect(mosquitto *, void *self, int rc)
    {
        auto *publisher = static_cast<MosquittoPublisher *>(self);
        if (rc != 0) {
            // "Connection Refused: not authorised." says the refusal twice over.
            std::string why = mosquitto_connack_string(rc);
            if (why.rfind("Connection Refused: ", 0) == 0)
                why.erase(0, std::strlen("Connection Refused: "));
            if (!why.empty() && why.back() == '.')
                why.pop_back();
            if (RefusesCredentials(rc)) {
                publisher->refused_ = true;
                publisher->Push({PublisherEvent::Refused, 0, 0, "the broker refused us: " + why});
            } else {
                publisher->Push({PublisherEvent::ConnectFailed, 0, publisher->backoffMs_, why});
            }
            return;
        }
        publisher->backoffMs_ = publisher->settings_.reconnectMinMs;
        publisher->connected_ = true;
        publisher->Push({PublisherEvent::Connected, 0, 0, {}});
    }

    static void OnDisconnect(mosquitto *, void *self, int rc)
    {
        auto *publisher = static_cast<MosquittoPublisher *>(self);
        const bool wasConnected = publisher->connected_.exchange(false);
        if (rc == 0 || publisher->refused_)
            return; // our own clean disconnect, or after a refusal already told
        if (wasConnected)
            publisher->Push(
                {PublisherEvent::Disconnected, 0, publisher->backoffMs_, ErrorText(rc)});
        else
            publisher->AttemptFailed("closed before the broker accepted the connection", true);
    }

    static void OnLog(mosquitto *, void *self, int level, const char *text)
    {
        if (level != MOSQ_LOG_ERR || !text)
            return;
        auto *publisher = static_cast<MosquittoPublisher *>(self);
        std::lock_guard lock(publisher->mutex_);
        if (publisher->libraryError_.empty()) // the first says most
            publisher->libraryError_ = text;
    }

    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message)
    {
        PublisherEvent event(
            PublisherEvent::Received, 0, 0, message->topic,
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
        event.retained = message->retain;
        static_cast<MosquittoPublisher *>(self)->Push(std::move(event));
    }

    // The client library takes topic lists as C strings it does not change.
    static std::vector<char *> Names(const std::vector<std::string> &topics)
    {
        std::vector<char *> names;
        for (const std::string &topic : topics)
            names.push_back(const_cast<char *>(topic.c_str()));
        return names;
    }

    static void OnPublish(mosquitto *, void *self, int id)
    {
        static_cast<MosquittoPublisher *>(self)->Push({PublisherEvent::Delivered, id, 0, {}});
    }

    BrokerSettings settings_;
    mosquitto *mosq_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable eventsWaiting_;
    std::condition_variable wake_;
    std::vector<PublisherEvent> events_;
    bool stopping_ = false;    // under mutex_
    std::string libraryError_; // under mutex_: the client library's first error line of an attempt
    std::atomic<bool> refused_{false};
    std::atomic<bool> attemptTold_{false}; // the current attempt's outcome was pushed
    std::atomic<bool> connected_{false};
    std::atomic<int> backoffMs_{0}; // written by the network thread only
};

} // namespace

std::unique_ptr<MessagePublisher> MakeMosquittoPublisher()
{
    return std::make_unique<MosquittoPublisher>();
}
