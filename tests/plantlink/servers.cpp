// Starts RabbitMQ and InfluxDB for the tests, and talks HTTP to InfluxDB over a plain socket.
#include "plantlink/servers.h"

#include "plantlink/broker.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace zel::test {
namespace {

// True only when the file could be opened and every byte was written. An existing file is
// replaced.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The last 1500 bytes of a log, appended to start errors. An unreadable file yields an empty
// string.
QString log_tail(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLocal8Bit(f.readAll().right(1500));
}

} // namespace

// Forks and execs the program with the given arguments. The given "NAME=value" entries override
// inherited ones. Output and errors are appended to the log, and the child may change into a
// directory first. The child leads a new process group so stop() can signal every process it
// starts. True means the fork succeeded; an exec failure shows only as the child's exit code 127.
bool ServerProcess::start(const QString& program, const QStringList& args, const QStringList& env, const QString& log,
                          const QString& dir) {
    std::vector<QByteArray> argv_bytes{program.toLocal8Bit()};
    for (const QString& a : args)
        argv_bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // Pointers into argv_bytes are taken only after every push_back, so no reallocation can
    // invalidate them.
    for (QByteArray& a : argv_bytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made here: after fork only async-signal-safe calls are sound in a threaded process.
    std::vector<QByteArray> env_bytes;
    for (const QString& e : env)
        env_bytes.push_back(e.toLocal8Bit());
    // Tells whether an inherited entry's name is among the overrides. The name keeps its '=', so
    // PATHX=… does not match an override of PATH. Example: inherited "HOME=/root" gives "HOME=",
    // which matches an override "HOME=/tmp/x", so the inherited entry is dropped.
    const auto given = [&](const QByteArray& entry) {
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const QString& e) { return e.toLocal8Bit().startsWith(name); });
    };
    // Inherited entries follow the overrides, minus those the overrides replace.
    for (char** e = environ; *e; ++e)
        if (!given(QByteArray(*e))) env_bytes.emplace_back(*e);
    std::vector<char*> envp;
    for (QByteArray& e : env_bytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray log_path = log.toLocal8Bit();
    const QByteArray dir_path = dir.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setpgid(0, 0);
        // Exit code 126 marks a failed chdir, distinct from 127 for a failed exec.
        if (!dir_path.isEmpty() && ::chdir(dir_path.constData()) != 0) ::_exit(126);
        // If the log cannot be opened, the child keeps the parent's standard output and error.
        const int fd = ::open(log_path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    pid_ = pid;
    return true;
}

// Sends SIGTERM to the whole group and polls for the leader up to 300 times at 50 ms, about 15 s.
// Then it sends SIGKILL to the group in any case and reaps the leader if it has not ended yet.
// pid_ is reset, so a second call does nothing.
void ServerProcess::stop() {
    if (pid_ <= 0) return;
    const auto pid = static_cast<pid_t>(pid_);
    ::kill(-pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        // WNOHANG reaps the leader if it has ended, without blocking.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(50000);
    }
    // Whatever of the group is still there (the server itself, once its starter has gone) ends now.
    ::kill(-pid, SIGKILL);
    if (!ended) ::waitpid(pid, &status, 0);
    pid_ = 0;
}

Rabbit::~Rabbit() {
    process_.stop();
    // The Erlang port mapper the node started daemonizes itself; it listens on this test's own port.
    if (epmd_port_ > 0 && !tool(QStringLiteral("epmd")).isEmpty())
        QProcess::execute(tool(QStringLiteral("epmd")),
                          {QStringLiteral("-port"), QString::number(epmd_port_), QStringLiteral("-kill")});
}

// Returns an empty string on success, otherwise a message. missing_ is set only when the server is
// not installed, which SetUp treats as a skip.
QString Rabbit::start() {
    const QString server = QStringLiteral("/usr/lib/rabbitmq/bin/rabbitmq-server");
    if (!QFile::exists(server)) {
        missing_ = true;
        return QStringLiteral("rabbitmq-server not installed: run scripts/install-deps.sh --tests");
    }
    if (!dir_.isValid()) return QStringLiteral("no scratch directory for RabbitMQ");
    const QString d = dir_.path();
    // Started as root, the server runs as the user rabbitmq, which must write here.
    ::chmod(d.toLocal8Bit().constData(), 0777);
    // Each listener gets its own port from free_port: MQTT, AMQP, Erlang distribution and the port
    // mapper. The node name below also includes the MQTT port.
    mqtt_port = free_port();
    const int amqp_port = free_port();
    const int dist_port = free_port();
    epmd_port_ = free_port();
    const QByteArray conf = "listeners.tcp.default = 127.0.0.1:" + QByteArray::number(amqp_port) +
                            "\nmqtt.listeners.tcp.default = 127.0.0.1:" + QByteArray::number(mqtt_port) +
                            "\nmqtt.allow_anonymous = true\nloopback_users = none\n";
    // Writes the config and enables the MQTT plugin; both files go in the scratch directory.
    if (!write_file(d + QStringLiteral("/rabbitmq.conf"), conf) ||
        !write_file(d + QStringLiteral("/enabled_plugins"), "[rabbitmq_mqtt].\n"))
        return QStringLiteral("cannot write RabbitMQ's configuration");
    // RABBITMQ_CONFIG_FILE is given without the ".conf" extension, though the file written above
    // is rabbitmq.conf. Data, logs and feature flags are all kept inside the scratch directory.
    const QStringList env = {
        QStringLiteral("RABBITMQ_CONFIG_FILE=") + d + QStringLiteral("/rabbitmq"),
        QStringLiteral("RABBITMQ_ENABLED_PLUGINS_FILE=") + d + QStringLiteral("/enabled_plugins"),
        QStringLiteral("RABBITMQ_MNESIA_BASE=") + d + QStringLiteral("/mnesia"),
        QStringLiteral("RABBITMQ_LOG_BASE=") + d + QStringLiteral("/log"),
        QStringLiteral("RABBITMQ_FEATURE_FLAGS_FILE=") + d + QStringLiteral("/feature_flags"),
        QStringLiteral("RABBITMQ_NODENAME=zel08test%1@localhost").arg(mqtt_port),
        QStringLiteral("RABBITMQ_DIST_PORT=%1").arg(dist_port),
        QStringLiteral("ERL_EPMD_PORT=%1").arg(epmd_port_),
    };
    const QString log = d + QStringLiteral("/start.log");
    // setpriv changes the user in place, unlike su, whose child leaves the process group that stop() ends.
    const QString setpriv = tool(QStringLiteral("setpriv"));
    const bool root = ::geteuid() == 0;
    if (root && setpriv.isEmpty()) return QStringLiteral("setpriv (util-linux) not found");
    // HOME points at the scratch directory, so files the node writes to its home stay there.
    const QStringList full_env = env + QStringList{QStringLiteral("HOME=") + d};
    // As root the server runs through setpriv under the rabbitmq user. Otherwise it starts
    // directly under the current user.
    const bool started = root ? process_.start(setpriv,
                                               {QStringLiteral("--reuid=rabbitmq"), QStringLiteral("--regid=rabbitmq"),
                                                QStringLiteral("--init-groups"), server},
                                               full_env, log, d)
                              : process_.start(server, {}, full_env, log, d);
    if (!started) return QStringLiteral("cannot start rabbitmq-server");
    // The server counts as ready once its MQTT port accepts connections. The tail of the start log
    // is returned if that takes longer than two minutes.
    if (!wait_for([&] { return port_open(mqtt_port); }, std::chrono::seconds(120)))
        return QStringLiteral("RabbitMQ did not listen within two minutes: ") + log_tail(log);
    return {};
}

QString Influx::start() {
    const QString influxd = tool(QStringLiteral("influxd"));
    if (influxd.isEmpty()) {
        missing_ = true;
        return QStringLiteral("influxd not installed: run scripts/install-deps.sh --tests (package influxdb)");
    }
    if (!dir_.isValid()) return QStringLiteral("no scratch directory for InfluxDB");
    const QByteArray d = dir_.path().toUtf8();
    http_port = free_port();
    // Two free ports: bind-address takes one, and the HTTP API uses http_port. Reporting,
    // monitoring, continuous queries and subscriptions are switched off, and every directory lies
    // in the scratch directory.
    const QByteArray conf = "reporting-disabled = true\nbind-address = \"127.0.0.1:" + QByteArray::number(free_port()) +
                            "\"\n[meta]\n  dir = \"" + d + "/meta\"\n[data]\n  dir = \"" + d +
                            "/data\"\n  wal-dir = \"" + d +
                            "/wal\"\n[http]\n  bind-address = \"127.0.0.1:" + QByteArray::number(http_port) +
                            "\"\n  log-enabled = false\n[monitor]\n  store-enabled = false\n"
                            "[continuous_queries]\n  enabled = false\n[subscriber]\n  enabled = false\n";
    if (!write_file(dir_.path() + QStringLiteral("/influxdb.conf"), conf))
        return QStringLiteral("cannot write InfluxDB's configuration");
    const QString log = dir_.path() + QStringLiteral("/influxd.log");
    // No environment overrides and no working directory are given.
    if (!process_.start(
            influxd, {QStringLiteral("run"), QStringLiteral("-config"), dir_.path() + QStringLiteral("/influxdb.conf")},
            {}, log))
        return QStringLiteral("cannot start influxd");
    // InfluxDB counts as ready once /ping answers 204.
    if (!wait_for([&] { return http(http_port, "GET", "/ping").status == 204; }, std::chrono::seconds(30)))
        return QStringLiteral("InfluxDB did not answer within 30 seconds: ") + log_tail(log);
    return {};
}

HttpReply http(int port, const QByteArray& method, const QByteArray& target, const QByteArray& body) {
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return reply;
    }
    const QByteArray request = method + ' ' + target +
                               " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
                               "\r\n\r\n" + body;
    qsizetype sent = 0;
    // send may take only part of the request, so the loop continues from the sent offset until all
    // is sent or an error occurs.
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, static_cast<size_t>(request.size() - sent), 0);
        if (n <= 0) break;
        sent += n;
    }
    QByteArray response;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        response.append(buf, n);
    ::close(fd);
    // "HTTP/1.1 204 No Content"
    const qsizetype space = response.indexOf(' ');
    if (space < 0) return reply;
    // The status is the three characters after the first space.
    reply.status = response.mid(space + 1, 3).toInt();
    const qsizetype end = response.indexOf("\r\n\r\n");
    // Everything after the blank line is the body, taken as it is. A reply without a header end
    // yields an empty body.
    reply.body = end < 0 ? QByteArray() : response.mid(end + 4);
    return reply;
}

} // namespace zel::test
