// Starts Debian's mosquitto with a configuration written for the test, and subscribes with libmosquitto.
#include "plantlink/broker.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {

// Binds a loopback TCP socket to port 0 so the kernel picks an unused port, reads the number back
// with getsockname and closes the socket again. The port is only known to be free at that moment.
// Returns 0 when bind or getsockname fails.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool port_open(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Searches only these folders, not PATH, so sbin programs such as mosquitto are found even when
// the user's PATH leaves sbin out.
QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"),
                                                 QStringLiteral("/usr/lib/rabbitmq/bin")});
}

bool start_recorder_process(QProcess& recorder, const QString& folder, QByteArray settings) {
    // COM1 to COM16 all name a file called no-port inside the folder. The lines use CRLF like the
    // settings they are appended to.
    settings += "[Ports]\r\n";
    for (int n = 1; n <= 16; ++n)
        settings += "COM" + QByteArray::number(n) + "=" + (folder + QStringLiteral("/no-port")).toUtf8() + "\r\n";
    QFile ini(folder + QStringLiteral("/zel08.ini"));
    // A short write also counts as failure, so the recorder never starts on a truncated ini.
    if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size()) return false;
    ini.close();
    // The recorder is started in the folder, which is where its zel08.ini was just written.
    recorder.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI binary run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    recorder.setProcessEnvironment(env);
    recorder.start(QStringLiteral(ZEL08_BINARY), {});
    // Reports only that the process was launched, not that it is ready for work.
    return recorder.waitForStarted();
}

namespace {

// Empty on success, else the command and its error output.
QString run(const QString& program, const QStringList& args, const QString& dir) {
    // Standard output and error are merged so the returned text carries both. A timeout after 60
    // seconds, a crash or a nonzero exit code each give the command line followed by that output.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return {};
}

} // namespace

Broker::Broker(QByteArray extra) : extra_(std::move(extra)) {}

// Ends a still running broker before dir_, a later-declared member, is destroyed and removes the
// scratch files.
Broker::~Broker() {
    stop();
}

// Makes the certificates, password file, ACL and configuration in the scratch directory and picks
// the five ports. prepared_ is set only at the end, so a failed prepare runs again on the next
// start().
QString Broker::prepare() {
    const QString mosquitto = tool(QStringLiteral("mosquitto"));
    const QString passwd = tool(QStringLiteral("mosquitto_passwd"));
    const QString openssl = tool(QStringLiteral("openssl"));
    if (mosquitto.isEmpty() || passwd.isEmpty() || openssl.isEmpty())
        return QStringLiteral("mosquitto, mosquitto_passwd or openssl not found: run scripts/install-deps.sh --tests "
                              "(packages mosquitto, openssl)");
    if (!dir_.isValid()) return QStringLiteral("no scratch directory for the broker");
    const QString d = dir_.path();
    // Shared by every key step: a new EC key on the P-256 curve, and -nodes leaves the key
    // unencrypted so the broker and the tests can read it without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The server certificate gets subjectAltName DNS:localhost through -extfile in its signing
    // step, so clients that check the host name accept it for localhost.
    QFile ext(d + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write server.ext");
    ext.write("subjectAltName=DNS:localhost\n");
    ext.close();
    // The steps run in order in the scratch directory, and later ones read files that earlier ones
    // made: ca.key and server.csr must exist before the server certificate is signed. The first
    // failing step ends prepare with its message. -CAcreateserial creates the CA's serial file on
    // first use. mosquitto_passwd -c creates the password file and -b takes the password from the
    // arguments.
    for (const auto& [program, args] : std::vector<std::pair<QString, QStringList>>{
             {openssl,
              QStringList{"req", "-x509"} + ec +
                  QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=zel08 test CA"}},
             {openssl,
              QStringList{"req", "-x509"} + ec +
                  QStringList{"-keyout", "other.key", "-out", "other.crt", "-days", "2", "-subj", "/CN=unrelated CA"}},
             {openssl, QStringList{"req"} + ec +
                           QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}},
             {openssl, QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                   "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}},
             {openssl, QStringList{"req"} + ec +
                           QStringList{"-keyout", "client.key", "-out", "client.csr", "-subj", "/CN=bench7"}},
             {openssl, QStringList{"x509", "-req", "-in", "client.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                   "-CAcreateserial", "-out", "client.crt", "-days", "2"}},
             {passwd, QStringList{"-b", "-c", "passwords", "bench", "secret"}}}) {
        if (QString error = run(program, args, d); !error.isEmpty()) return error;
    }
    ca_file = d + QStringLiteral("/ca.crt");
    other_ca_file = d + QStringLiteral("/other.crt");
    client_cert_file = d + QStringLiteral("/client.crt");
    client_key_file = d + QStringLiteral("/client.key");
    // The ports are chosen now, written into the listener lines below and polled later by start().
    plain_port = free_port();
    tls_port = free_port();
    auth_port = free_port();
    acl_port = free_port();
    cert_port = free_port();
    QFile acl(d + QStringLiteral("/acl"));
    if (!acl.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the ACL file");
    // Anonymous clients on acl_port may read and write only below acl/allowed/, and the broker
    // refuses all other topics there.
    acl.write("topic readwrite acl/allowed/#\n");
    acl.close();

    // per_listener_settings true makes allow_anonymous, password_file and acl_file apply to the
    // listener they follow. autosave_interval 1 writes the session store to the scratch directory
    // every second. Logging goes to stderr, which start() redirects into mosquitto.log.
    QByteArray conf = "per_listener_settings true\npersistence true\nautosave_interval 1\npersistence_location " +
                      d.toUtf8() + "/\nmax_queued_messages 100000\nlog_dest stderr\n";
    // Started as root, mosquitto would drop to its own user and lose access to the scratch directory.
    if (::geteuid() == 0) conf += "user root\n";
    conf += "listener " + QByteArray::number(plain_port) + " 127.0.0.1\nallow_anonymous true\n";
    conf += "listener " + QByteArray::number(tls_port) + " 127.0.0.1\nallow_anonymous true\ncertfile " + d.toUtf8() +
            "/server.crt\nkeyfile " + d.toUtf8() + "/server.key\n";
    conf += "listener " + QByteArray::number(auth_port) + " 127.0.0.1\nallow_anonymous false\npassword_file " +
            d.toUtf8() + "/passwords\n";
    conf += "listener " + QByteArray::number(acl_port) + " 127.0.0.1\nallow_anonymous true\nacl_file " + d.toUtf8() +
            "/acl\n";
    // cafile together with require_certificate true makes the broker refuse any client without a
    // certificate signed by the test CA.
    conf += "listener " + QByteArray::number(cert_port) + " 127.0.0.1\nallow_anonymous true\ncertfile " + d.toUtf8() +
            "/server.crt\nkeyfile " + d.toUtf8() + "/server.key\ncafile " + d.toUtf8() +
            "/ca.crt\nrequire_certificate true\n";
    // extra_ goes before the first listener line so its options are not tied to one listener. A
    // newline is added when extra_ lacks one, so its last line does not run into the generated
    // text.
    conf = extra_ + (extra_.isEmpty() || extra_.endsWith('\n') ? "" : "\n") + conf;
    QFile f(d + QStringLiteral("/mosquitto.conf"));
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write mosquitto.conf");
    f.write(conf);
    prepared_ = true;
    return {};
}

// Prepares once, then forks mosquitto on the written configuration. A restart after stop() reuses
// the same ports, certificates and persistence directory, which is how saved sessions survive.
QString Broker::start() {
    if (!prepared_)
        if (QString error = prepare(); !error.isEmpty()) return error;
    const QString d = dir_.path();
    // All strings are built before fork, so the child only calls open, dup2, execl and _exit.
    const QByteArray program = tool(QStringLiteral("mosquitto")).toLocal8Bit();
    const QByteArray conf = (d + QStringLiteral("/mosquitto.conf")).toLocal8Bit();
    const QByteArray log = (d + QStringLiteral("/mosquitto.log")).toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The log is opened for appending, so output from every restart collects in one file, and
        // it replaces the child's stdout and stderr. If exec fails, _exit(127) skips the parent's
        // exit handlers.
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(program.constData(), program.constData(), "-c", conf.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // pid_ is set before the wait so that stop() in the failure branch can end and reap the child.
    // A failed fork leaves -1, which stop() ignores.
    pid_ = pid;
    // The broker counts as up only when all five listeners accept. wait_for checks every 10 ms and
    // processes Qt events in between.
    const bool up = wait_for(
        [&] {
            return port_open(plain_port) && port_open(tls_port) && port_open(auth_port) && port_open(acl_port) &&
                   port_open(cert_port);
        },
        std::chrono::seconds(15));
    if (!up) {
        stop();
        QFile f(QString::fromLocal8Bit(log));
        f.open(QIODevice::ReadOnly);
        // Only the last 2000 bytes of the log go into the message.
        return QStringLiteral("mosquitto did not start: ") + QString::fromLocal8Bit(f.readAll().right(2000));
    }
    return {};
}

// Blocks in waitpid until mosquitto has exited. Resetting pid_ makes a second call and the
// destructor do nothing.
void Broker::stop() {
    if (pid_ <= 0) return;
    // SIGTERM: the broker saves its sessions before it ends.
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    pid_ = 0;
}

void Broker::freeze() {
    // pid_ stays set, so running() stays true and kill() still reaches the stopped process.
    if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGSTOP);
}

// SIGKILL gives the broker no chance to save, so sessions come back only as of the last one-second
// autosave.
void Broker::kill() {
    if (pid_ <= 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    pid_ = 0;
}

// clean_session false keeps a persistent session under client_id, and this object is the userdata
// every callback gets back. connect_async with loop_start connects on the library's own thread
// with a 10 second keepalive, so the constructor returns before any connection exists;
// wait_subscribed() waits for it. Reconnects are retried every second with no backoff.
Subscriber::Subscriber(int port, const QString& topic, const QString& client_id) : topic_(topic.toUtf8()) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(client_id.toUtf8().constData(), false, this);
    mosquitto_connect_callback_set(mosq_, on_connect);
    mosquitto_subscribe_callback_set(mosq_, on_subscribe);
    mosquitto_message_callback_set(mosq_, on_message);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
    mosquitto_loop_start(mosq_);
}

// The disconnect comes first so the network loop ends without reconnecting. loop_stop with force
// true joins the thread, so no callback runs during or after mosquitto_destroy.
Subscriber::~Subscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

// Runs on the network thread after every successful connect, reconnects included, and subscribes
// at QoS 1. A refused connection subscribes to nothing and is left to the library's retry.
void Subscriber::on_connect(mosquitto* mosq, void* obj, int rc) {
    auto* self = static_cast<Subscriber*>(obj);
    if (rc == 0) mosquitto_subscribe(mosq, nullptr, self->topic_.constData(), 1);
}

// The flag is set under the mutex and never cleared again, so after a reconnect wait_subscribed()
// returns at once. The granted QoS values are not checked.
void Subscriber::on_subscribe(mosquitto*, void* obj, int, int, const int*) {
    auto* self = static_cast<Subscriber*>(obj);
    std::lock_guard lock(self->m_);
    self->subscribed_ = true;
    self->cv_.notify_all();
}

// Topic, payload and retain flag are copied under the lock, because the library's message is not
// kept after the callback. A QoS 1 redelivery is recorded again as a separate entry.
void Subscriber::on_message(mosquitto*, void* obj, const mosquitto_message* m) {
    auto* self = static_cast<Subscriber*>(obj);
    std::lock_guard lock(self->m_);
    self->received_.push_back(
        {QString::fromUtf8(m->topic), QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
    self->cv_.notify_all();
}

bool Subscriber::wait(const std::function<bool(const std::vector<Received>&)>& pred,
                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    // pred runs with m_ held, on each notify and on spurious wakeups, so it must not call
    // received(), which takes the same mutex. At the timeout, pred's last result is returned.
    return cv_.wait_for(lock, timeout, [&] { return pred(received_); });
}

bool Subscriber::wait_subscribed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] { return subscribed_; });
}

std::vector<Received> Subscriber::received() const {
    std::lock_guard lock(m_);
    // A copy is returned, so the caller can look at it while messages keep arriving.
    return received_;
}

// pred is checked before any wait, so an already true condition returns at once. Processing events
// between checks lets Qt work queued on this thread move on. False comes only after a failed check
// once the deadline has passed.
bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

} // namespace zel::test
