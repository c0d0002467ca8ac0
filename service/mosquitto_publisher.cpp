/*
 * Runs an MQTT client on a thread of its own and reports what happens to it as events for the
 * gateway's thread. Start creates the client, registers callbacks and the will, then launches Run,
 * which connects, drives the network loop and waits out a growing back-off between attempts. The
 * callbacks queue events through Push; the gateway's side calls Publish, WaitForEvents and
 * TakeEvents. The threads share the event list and the stop flag, both under one mutex, and two
 * atomics.
 */
#include "service/mosquitto_publisher.h"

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
    // MOSQ_ERR_ERRNO only points to errno, so this has to run before another call overwrites it.
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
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
        // The thread uses mosq_, so it has to be joined before the client goes; mosq_ is null when
        // Start never created one.
        Stop();
        if (mosq_)
            mosquitto_destroy(mosq_);
    }

    bool Start(const BrokerSettings &settings, std::string *error) override
    {
        settings_ = settings;
        // A null id makes the library generate one, which it permits only with a clean session;
        // the last argument comes back to the callbacks as self.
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
        // The will travels in the CONNECT packet, so it has to be set before Run connects. On
        // failure no thread exists yet, and the destructor frees the client.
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

    // Returns the id that a later Delivered event carries, or 0 when the message was not taken.
    // Refusing while offline leaves waiting messages in the caller's bounded queue instead of the
    // client's.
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

    std::vector<PublisherEvent> TakeEvents() override
    {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    void WaitForEvents(int timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        // The predicate returns at once for events already waiting and ignores spurious wake-ups;
        // the events stay for TakeEvents.
        eventsWaiting_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return !events_.empty(); });
    }

    void Stop() override
    {
        if (!thread_.joinable())
            return;
        {
            // Setting the flag under the mutex keeps Pause from missing the wake-up between its
            // check and its sleep. The lock is released before mosquitto_disconnect, since
            // callbacks take it in Push.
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
    void Push(PublisherEvent event)
    {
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
        while (!Stopping()) {
            // A blocking connect: only this thread waits for it.
            const int rc = mosquitto_connect(mosq_, settings_.host.c_str(), settings_.port,
                                             settings_.keepAliveS);
            if (rc == MOSQ_ERR_SUCCESS) {
                // The zero time point means no deadline yet; the first pass that sees the stop
                // flag sets it one second ahead. The 50 ms loop timeout keeps that check coming
                // round.
                std::chrono::steady_clock::time_point stopAt{};
                // The loop ends when the socket closes: lost, refused, or our DISCONNECT sent.
                while (mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS) {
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
                if (Stopping())
                    break;
            } else {
                Push({PublisherEvent::ConnectFailed, 0, backoffMs_, ErrorText(rc)});
            }
            if (!Pause(backoffMs_))
                break;
            // With a minimum of 500 and a maximum of 3000 the waits are 500, 1000, 2000, 3000,
            // 3000; OnConnect returns to the minimum.
            backoffMs_ = std::min(backoffMs_ * 2, settings_.reconnectMaxMs);
        }
    }

    static void OnConnect(mosquitto *, void *self, int rc)
    {
        auto *publisher = static_cast<MosquittoPublisher *>(self);
        if (rc != 0) {
            publisher->Push({PublisherEvent::ConnectFailed, 0, publisher->backoffMs_,
                             mosquitto_connack_string(rc)});
            return;
        }
        // Both are set before the event is pushed, so a Publish made in answer to Connected is not
        // turned away as offline.
        publisher->backoffMs_ = publisher->settings_.reconnectMinMs;
        publisher->connected_ = true;
        publisher->Push({PublisherEvent::Connected, 0, 0, {}});
    }

    static void OnDisconnect(mosquitto *, void *self, int rc)
    {
        auto *publisher = static_cast<MosquittoPublisher *>(self);
        // The exchange clears the flag and tells a lost connection from one closed before the
        // broker accepted it.
        const bool wasConnected = publisher->connected_.exchange(false);
        if (rc == 0)
            return; // our own clean disconnect
        if (wasConnected)
            publisher->Push(
                {PublisherEvent::Disconnected, 0, publisher->backoffMs_, ErrorText(rc)});
        else
            publisher->Push({PublisherEvent::ConnectFailed, 0, publisher->backoffMs_,
                             "closed before the broker accepted the connection"});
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
    bool stopping_ = false; // under mutex_
    // Changed by the network thread and read by Publish and Stop on the caller's thread, hence
    // atomic.
    std::atomic<bool> connected_{false};
    std::atomic<int> backoffMs_{0}; // written by the network thread only
};

} // namespace

std::unique_ptr<MessagePublisher> MakeMosquittoPublisher()
{
    return std::make_unique<MosquittoPublisher>();
}
