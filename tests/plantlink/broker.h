// A real Mosquitto broker on free loopback ports, and a subscriber that records what reaches it.
#pragma once
#include <QByteArray>
#include <QString>

class QProcess;
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace zel::test {

// Five listeners on 127.0.0.1: plain, TLS with a certificate for "localhost" made at start, one that
// takes only the user "bench" with the password "secret", one whose ACL lets anonymous clients publish only
// below acl/allowed/, and a TLS one that takes only clients with a certificate of the test CA. Persistence is on, so a
// stopped and restarted broker keeps its subscribers' sessions (saved every second too, so a killed one keeps them as
// well). The certificate of a second, unrelated CA is made for the wrong-CA cases.
class Broker {
public:
    // extra: more lines for the broker's configuration (options that hold for all listeners).
    explicit Broker(QByteArray extra = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Empty on success, else why the broker could not be set up or started.
    QString start();
    // SIGTERM: the broker saves its sessions and ends.
    void stop();
    // SIGSTOP: the broker hangs with its connections open, reading nothing; kill() then ends it without a
    // word, as a crashed server.
    void freeze();
    void kill();
    bool running() const { return pid_ > 0; }

    int plain_port = 0;
    int tls_port = 0;
    int auth_port = 0;
    int acl_port = 0;
    int cert_port = 0;
    QString ca_file;
    QString other_ca_file;
    QString client_cert_file; // made by the test CA for cert_port
    QString client_key_file;

private:
    QString prepare();
    QTemporaryDir dir_;
    QByteArray extra_;
    bool prepared_ = false;
    long pid_ = 0;
};

struct Received {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

// Subscribes to topic with QoS 1 in a persistent session on the broker's plain port, and keeps reconnecting
// on its own.
class Subscriber {
public:
    Subscriber(int port, const QString& topic, const QString& client_id);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // True once pred holds for what has arrived, false after timeout.
    bool wait(const std::function<bool(const std::vector<Received>&)>& pred,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool wait_subscribed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<Received> received() const;

    static void on_connect(mosquitto*, void*, int);
    static void on_subscribe(mosquitto*, void*, int, int, const int*);
    static void on_message(mosquitto*, void*, const ::mosquitto_message*);

private:
    mosquitto* mosq_ = nullptr;
    QByteArray topic_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<Received> received_;
    bool subscribed_ = false;
};

// A loopback port nothing listens on (free a moment ago).
int free_port();
// Whether something accepts connections on the loopback port.
bool port_open(int port);
// The full path of a server or tool from the system's folders (sbin included), empty when not installed.
QString tool(const QString& name);
// Starts the real recorder offscreen in folder with settings as its zel08.ini, every port mapped to a path that
// does not exist, so no serial device is ever opened; false when it did not start.
bool start_recorder_process(QProcess& recorder, const QString& folder, QByteArray settings);

// Waits for pred, checking every few milliseconds; the work it waits for runs on other threads or processes.
bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// One broker for all cases of a suite, started before the first; each case fails at once when it did not start.
template <class Base> class WithBroker : public Base {
protected:
    static void SetUpTestSuite() {
        broker_ = new Broker;
        start_error_ = broker_->start();
    }
    static void TearDownTestSuite() {
        delete broker_;
        broker_ = nullptr;
    }
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(start_error_.isEmpty()) << start_error_.toStdString();
    }

    static inline Broker* broker_ = nullptr;
    static inline QString start_error_;
};

} // namespace zel::test
