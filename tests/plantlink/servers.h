// A second MQTT broker (RabbitMQ with its MQTT plugin) and an InfluxDB, each started on free loopback ports.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zel::test {

// A server program in a process group of its own, so that stopping it ends every process it started.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // env: NAME=value entries added to the test's own environment. Output goes to log; dir: the working
    // directory, empty for the test's own.
    bool start(const QString& program, const QStringList& args, const QStringList& env, const QString& log,
               const QString& dir = {});
    // SIGTERM to the group, SIGKILL after a grace time.
    void stop();

private:
    long pid_ = 0;
};

// Debian's rabbitmq-server with the MQTT plugin on 127.0.0.1. Started as root it switches to its own user,
// so its scratch directory is open to everyone. It takes 10 to 40 seconds to listen.
class Rabbit {
public:
    Rabbit() = default;
    ~Rabbit();
    // Empty on success; missing_ tells a machine without the package apart from a start that failed.
    QString start();
    bool missing() const { return missing_; }
    int mqtt_port = 0;

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    int epmd_port_ = 0;
    bool missing_ = false;
};

// Debian's influxd (1.x) with its HTTP API on 127.0.0.1.
class Influx {
public:
    QString start();
    bool missing() const { return missing_; }
    int http_port = 0;

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    bool missing_ = false;
};

struct HttpReply {
    int status = 0; // 0: no answer
    QByteArray body;
};
// One HTTP/1.0 request to 127.0.0.1:port.
HttpReply http(int port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {});

} // namespace zel::test
