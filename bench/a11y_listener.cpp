// a11y_listener: stands in for a screen reader while record_cpu.sh measures. On the accessibility bus it asks the
// registry for every application's text-change events, counts those that arrive and prints them per second.
//
//   a11y_listener SECONDS
//
// The session bus (DBUS_SESSION_BUS_ADDRESS) tells where the accessibility bus is. Qt sends two signals per
// text notice (the old text removed, the new one inserted).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstring>

class Listener : public QObject {
    Q_OBJECT
public:
    int signals_seen = 0;
    QSet<QString> objects;

public slots:
    void text_changed(const QDBusMessage& m) {
        ++signals_seen;
        objects.insert(m.service() + m.path());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 0;
    if (argc < 2 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds).ec != std::errc() ||
        seconds <= 0) {
        std::fprintf(stderr, "usage: a11y_listener SECONDS\n");
        return 2;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
        std::fprintf(stderr, "a11y_listener: no accessibility bus on the session bus\n");
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "a11y_listener: cannot reach the accessibility bus\n");
        return 1;
    }
    Listener listener;
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextChanged"),
                &listener, SLOT(text_changed(QDBusMessage)));
    QDBusMessage reg = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    reg << QStringLiteral("object:text-changed") << QStringList() << QString();
    if (bus.call(reg).type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "a11y_listener: the registry refused the listener\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double s = double(t.elapsed()) / 1000.0;
    std::printf("listener: %d text-change signals in %.1f s (%.1f/s) from %lld objects\n", listener.signals_seen, s,
                listener.signals_seen / s, static_cast<long long>(listener.objects.size()));
    return 0;
}

#include "a11y_listener.moc"
