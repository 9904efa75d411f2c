// The main window feeding the plant link: samples equal the recording files, events and status follow the
// operator, and the will marks a killed recorder offline.
#include "acquisition/recorder.h"
#include "device/rs232srv.h"
#include "device/serialdrv.h"
#include "plantlink/broker.h"
#include "plantlink/plant_link.h"
#include "support/recorder_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

using namespace zel;
using namespace zel::test;

namespace {

// Parses every payload on the topic as a JSON object, in arrival order. A payload that is not an
// object yields an empty object.
std::vector<QJsonObject> on_topic(const std::vector<Received>& all, const QString& topic) {
    std::vector<QJsonObject> out;
    for (const Received& r : all)
        if (r.topic == topic) out.push_back(QJsonDocument::fromJson(r.payload).object());
    return out;
}

// Adds to the recorder fixture a broker (broker_), plus the INI section that points a recorder at
// it.
class PlantWindow : public WithBroker<RecorderTest> {
protected:
    // Builds the INI's MQTT section with CRLF line ends. The prefix serves as both topic and
    // client id, so each test has its own topics and its own session.
    QByteArray mqtt_section(const QString& prefix) const {
        return "[MQTT]\r\nHOST=127.0.0.1\r\nPORT=" + QByteArray::number(broker_->plain_port) +
               "\r\nTOPIC=" + prefix.toUtf8() + "\r\nCLIENTID=" + prefix.toUtf8() + "\r\n";
    }
};

struct SampleCase {
    const char* name;
    // Its first character is checked: an empty base means no recording files are expected.
    const char* base; // empty: no recording files
    bool port_open;   // the interface's port open (a pseudo-terminal): the values are new readings
};

class PlantWindowSamples : public PlantWindow, public testing::WithParamInterface<SampleCase> {};

TEST_P(PlantWindowSamples, CarryTheNumbersOfTheRecordingFiles) {
    const SampleCase& c = GetParam();
    // Each case gets its own topic prefix, so messages of one case never reach another's
    // subscriber.
    const QString prefix = QStringLiteral("window/") + QLatin1String(c.name);
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-") + c.name);
    ASSERT_TRUE(sub.wait_subscribed());
    int master = -1;
    int slave = -1;
    char slave_name[256] = {};
    // A pseudo-terminal whose slave path becomes COM1, giving the recorder a real port to open.
    // The scope guard closes both ends on every exit, failed assertions included.
    ASSERT_EQ(::openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
    const auto close_pty = qScopeGuard([&] {
        ::close(master);
        ::close(slave);
    });
    // Sections found first win: COM1 leads to the pseudo-terminal, whatever the fixture adds below.
    dir.write(QStringLiteral("zel08.ini"),
              "[Parameter]\r\nNK=2\r\n" + mqtt_section(prefix) +
                  (c.port_open ? "[Ports]\r\nCOM1=" + QByteArray(slave_name) + "\r\n" : QByteArray()));
    TForm1& f = start_recorder();
    ASSERT_TRUE(f.plant_link_);
    if (c.port_open) {
        // Only in the open-port case is the port set up and opened. Otherwise the status below
        // reports a port error and the samples are stale.
        port_setup(*f.SerialPortDriver1, f.if_def);
        ASSERT_TRUE(port_open(*f.SerialPortDriver1)) << slave_name;
    }
    // Statuses queued before the link is connected collapse into the newest at the connect: the recording's
    // status must find the link connected to be seen on its own.
    ASSERT_TRUE(wait_for([&] { return f.plant_link_->counters().connected; }));
    // Operator inputs that the final status must echo as inspector, batch and base.
    f.Combo1->setEditText(QStringLiteral("Prüfer 1"));
    f.Edit1->setText(QStringLiteral("C-12"));
    f.Edit2->setText(QLatin1String(c.base));
    // Only channels 1 and 2 are enabled, both in the recorder's channel table and in the check
    // boxes, so files and samples carry exactly these two.
    f.channels.channel_enabled.fill(0);
    f.channels.channel_enabled[1] = 1;
    f.channels.channel_enabled[2] = 1;
    f.channel_check[1]->setChecked(true);
    f.channel_check[2]->setChecked(true);

    // What the displays show at each tick, and the number the file and the sample get with NK=2.
    const std::vector<std::pair<QString, QString>> ticks = {
        {QStringLiteral("1.23456"), QStringLiteral("-0,5")},
        {QStringLiteral("----"), QStringLiteral("12")},
        {QStringLiteral("-0.004"), QStringLiteral("3.14159 mm")},
    };
    // With NK=2 each value gets two decimals. "1.23456" becomes 1.23. "-0,5" has its comma read as
    // a decimal point and becomes -0.50. "----" becomes 0.00. "-0.004" keeps its sign as -0.00.
    // "3.14159 mm" drops the unit and becomes 3.14.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("1.23"), QStringLiteral("-0.50")},
        {QStringLiteral("0.00"), QStringLiteral("12.00")},
        {QStringLiteral("-0.00"), QStringLiteral("3.14")},
    };
    // Checking CheckBox9 starts recording. Each Timer4Timer call is one tick that writes a file
    // line per channel and sends one sample. Unchecking ends the recording.
    f.CheckBox9->setChecked(true);
    for (const auto& [one, two] : ticks) {
        f.channel_label[1]->setText(one);
        f.channel_label[2]->setText(two);
        f.Timer4Timer();
    }
    f.CheckBox9->setChecked(false);

    // The recording_stopped event is the last thing the loop above causes, so the test waits for
    // it before reading anything.
    ASSERT_TRUE(sub.wait([&](const auto& all) {
        const auto events = on_topic(all, prefix + QStringLiteral("/event"));
        return !events.empty() && events.back().value(u"event").toString() == QStringLiteral("recording_stopped");
    }));
    const std::vector<Received> all = sub.received();
    const auto samples = on_topic(all, prefix + QStringLiteral("/sample"));
    ASSERT_EQ(samples.size(), expected.size());
    // Index 0 stays unused so the indices match channel numbers 1 and 2.
    QStringList file_lines[3];
    if (*c.base) {
        for (int ch = 1; ch <= 2; ++ch) {
            const QByteArray bytes = dir.read(QLatin1String(c.base) + QString::number(ch) + QStringLiteral(".asc"));
            // Splits the file on CRLF and skips the four header lines. Each remaining line is one
            // value, in tick order.
            file_lines[ch] = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(4);
            ASSERT_EQ(file_lines[ch].size(), static_cast<qsizetype>(expected.size()));
        }
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject values = samples[i].value(u"values").toObject();
        // Sample ticks count from 1.
        EXPECT_EQ(samples[i].value(u"tick").toInt(), static_cast<int>(i) + 1);
        // Without a port every value repeats what the display showed, and the sample says so.
        if (c.port_open)
            EXPECT_FALSE(samples[i].contains(u"stale"));
        else
            EXPECT_EQ(samples[i].value(u"stale").toArray(), (QJsonArray{1, 2}));
        EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        // The raw JSON text carries the file's number exactly, trailing zeros included.
        const QByteArray raw = [&] {
            int n = 0;
            for (const Received& r : all)
                if (r.topic == prefix + QStringLiteral("/sample") && n++ == static_cast<int>(i)) return r.payload;
            return QByteArray();
        }();
        // Example for tick 1: the payload must contain "1":1.23,"2":-0.50 with bare, unquoted
        // numbers.
        EXPECT_TRUE(raw.contains("\"1\":" + expected[i].first.toLatin1() + ",\"2\":" + expected[i].second.toLatin1()))
            << raw.toStdString();
        if (*c.base) {
            EXPECT_EQ(file_lines[1][static_cast<qsizetype>(i)], expected[i].first);
            EXPECT_EQ(file_lines[2][static_cast<qsizetype>(i)], expected[i].second);
        }
    }

    const auto statuses = on_topic(all, prefix + QStringLiteral("/status"));
    ASSERT_FALSE(statuses.empty());
    // Any status with recording true is enough, since statuses sent after the stop may no longer
    // show it.
    bool seen_recording = false;
    for (const QJsonObject& s : statuses)
        seen_recording |= s.value(u"recording").toBool();
    EXPECT_TRUE(seen_recording);
    const QJsonObject& status = statuses.back();
    EXPECT_TRUE(status.value(u"online").toBool());
    EXPECT_EQ(status.value(u"interface").toString(), QStringLiteral("VX3K"));
    // The port text reflects whether the pseudo-terminal was opened in this case.
    EXPECT_EQ(status.value(u"port").toString(), c.port_open ? QStringLiteral("COM1 OK") : QStringLiteral("COM1 Error"));
    EXPECT_EQ(status.value(u"inspector").toString(), QStringLiteral("Prüfer 1"));
    EXPECT_EQ(status.value(u"batch").toString(), QStringLiteral("C-12"));
    EXPECT_EQ(status.value(u"base").toString(), QLatin1String(c.base));
}

// Three cases: files without a port, no files and no port, and files read from an open port.
const SampleCase kSampleCases[] = {
    {"WithFiles", "run", false}, {"WithoutFiles", "", false}, {"FromAnOpenPort", "run", true}};
// The case name becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Table, PlantWindowSamples, testing::ValuesIn(kSampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlantWindow, LiveValuesWhileNotRecording) {
    const QString prefix = QStringLiteral("window/live");
    // Subscribes only to the live topic, so samples and statuses do not count as messages.
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/live"), QStringLiteral("sub-live"));
    ASSERT_TRUE(sub.wait_subscribed());
    dir.write(QStringLiteral("zel08.ini"), "[Parameter]\r\nNK=2\r\n" + mqtt_section(prefix));
    TForm1& f = start_recorder();
    f.channel_check[1]->setChecked(true);
    f.channel_check[2]->setChecked(true);
    // "1,5" must appear as 1.50. "----" must appear as null among live values, unlike the 0.00
    // that samples carry.
    f.channel_label[1]->setText(QStringLiteral("1,5"));
    f.channel_label[2]->setText(QStringLiteral("----"));
    // Waits until the link is connected and its queue is empty, so the tick below is not delayed
    // behind messages queued at start.
    ASSERT_TRUE(wait_for([&] { return f.plant_link_->counters().connected && f.plant_link_->counters().queued == 0; }));
    f.plant_tick();
    // The link's own once-a-second tick may have sent the start's displays before: look for these.
    const auto shows_the_displays = [](const auto& all) {
        // Matches the payload's exact ending, so the values object must be the last field and have
        // exactly this text.
        return std::any_of(all.begin(), all.end(),
                           [](const auto& m) { return m.payload.endsWith(R"("values":{"1":1.50,"2":null}})"); });
    };
    EXPECT_TRUE(sub.wait(shows_the_displays)) << sub.received().size() << " live messages, none with these values";
}

TEST_F(PlantWindow, EventsCarryWhatTheOperatorDidAndSaw) {
    const QString prefix = QStringLiteral("window/events");
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-events"));
    ASSERT_TRUE(sub.wait_subscribed());
    dir.write(QStringLiteral("zel08.ini"), mqtt_section(prefix));
    TForm1& f = start_recorder();
    // A recording file that cannot be made: a directory stands in its way.
    QDir(dir.path()).mkdir(QStringLiteral("blocked1.asc"));
    f.channels.channel_enabled.fill(0);
    f.channels.channel_enabled[1] = 1;
    f.Edit2->setText(QStringLiteral("blocked"));
    // Starting and at once stopping the recording, with the file failing to open, leads to the
    // error prompt recorded below.
    f.CheckBox9->setChecked(true);
    f.CheckBox9->setChecked(false);
    // The queued answer confirms the question Button1Click asks. The test expects a "cleared"
    // event with empty text to follow.
    prompts.confirm_answers.push_back(true);
    f.Button1Click();
    ASSERT_FALSE(prompts.records.empty());
    // The first prompt's text is what the operator saw. The error event must carry the same text.
    const QString seen = prompts.records.front().text;

    ASSERT_TRUE(
        sub.wait([&](const auto& all) { return on_topic(all, prefix + QStringLiteral("/event")).size() >= 4; }));
    QStringList events;
    for (const QJsonObject& e : on_topic(sub.received(), prefix + QStringLiteral("/event")))
        events << e.value(u"event").toString() + u':' + e.value(u"text").toString();
    // The error event comes first, ahead of recording_started, and cleared is last.
    EXPECT_EQ(events, (QStringList{QStringLiteral("error:") + seen, QStringLiteral("recording_started:blocked"),
                                   QStringLiteral("recording_stopped:blocked"), QStringLiteral("cleared:")}));
}

// Without TOPIC and CLIENTID the recorder names itself after the PC and its interface's port, so two recorders
// on one PC neither share a topic nor take each other's session.
TEST_F(PlantWindow, DefaultTopicNamesThePortsDevice) {
    // The "+" level matches whatever name the recorder derives, as long as it ends in the port's
    // device.
    Subscriber sub(broker_->plain_port, QStringLiteral("zel08/+/status"), QStringLiteral("sub-default"));
    ASSERT_TRUE(sub.wait_subscribed());
    // COM1 names a path in the scratch directory ending in ttyZEL9. The derived topic level must
    // end with "-ttyZEL9".
    dir.write(QStringLiteral("zel08.ini"),
              "[MQTT]\r\nHOST=127.0.0.1\r\nPORT=" + QByteArray::number(broker_->plain_port) +
                  "\r\n[Ports]\r\nCOM1=" + dir.file(QStringLiteral("ttyZEL9")).toUtf8() + "\r\n");
    TForm1& f = start_recorder();
    ASSERT_TRUE(f.plant_link_);
    ASSERT_TRUE(sub.wait([](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const Received& r) { return r.topic.endsWith(QStringLiteral("-ttyZEL9/status")); });
    })) << (sub.received().empty() ? std::string("nothing") : sub.received().front().topic.toStdString());
}

TEST_F(PlantWindow, WithoutHostNothingRuns) {
    // A section with a port and a topic but no HOST.
    dir.write(QStringLiteral("zel08.ini"), "[MQTT]\r\nPORT=1\r\nTOPIC=a/b\r\n");
    TForm1& f = start_recorder();
    // Without HOST no link is made, no sample callback is hooked into the recorder, and no timer
    // named plant_timer exists.
    EXPECT_FALSE(f.plant_link_);
    EXPECT_FALSE(f.recorder().on_sampled);
    EXPECT_EQ(f.findChild<QTimer*>(QStringLiteral("plant_timer")), nullptr);
}

TEST_F(PlantWindow, BrokenSectionTellsTheOperatorOnceAndTheRecorderRunsOn) {
    // Port 99999 lies outside the TCP port range, so the section is rejected.
    dir.write(QStringLiteral("zel08.ini"), "[MQTT]\r\nHOST=127.0.0.1\r\nPORT=99999\r\nPASSWORD=topsecret\r\n");
    TForm1& f = start_recorder();
    // Events queued during start are processed first, so a prompt posted after the start is still
    // counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.plant_link_);
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].text, QStringLiteral("Ungültiger MQTT-Port 99999"));
    f.CheckBox9->setChecked(true);
    f.Timer4Timer();
    f.CheckBox9->setChecked(false);
    // Recording still works without the link: one tick left one history entry on channel 1.
    EXPECT_EQ(f.history.channel_history[1].size(), 1);
}

// The real recorder in a process of its own, killed without warning: the broker's will says offline.
TEST_F(PlantWindow, KilledRecorderIsMarkedOfflineByTheWill) {
    const QString prefix = QStringLiteral("window/will");
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/status"), QStringLiteral("sub-will"));
    ASSERT_TRUE(sub.wait_subscribed());
    QProcess recorder;
    ASSERT_TRUE(start_recorder_process(recorder, dir.path(), "[Parameter]\r\nIFNAME=VX3K\r\n" + mqtt_section(prefix)));
    // Returns a predicate for the given online state. online is captured by value because the
    // inner lambda outlives this call. prefix is captured by reference and lives for the whole
    // test.
    auto status_is = [&](bool online) {
        return [&, online](const std::vector<Received>& all) {
            const auto s = on_topic(all, prefix + QStringLiteral("/status"));
            return !s.empty() && s.back().value(u"online").toBool() == online;
        };
    };
    // Waited before the kill but asserted after it, so the child is ended even when the wait
    // fails.
    const bool online = sub.wait(status_is(true));
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    recorder.waitForFinished();
    ASSERT_TRUE(online);
    ASSERT_TRUE(sub.wait(status_is(false)));
    // CrashExit shows that the process died by the signal, not by a normal exit.
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);
    // Whoever looks later still finds the bench offline: the will is retained.
    Subscriber late(broker_->plain_port, prefix + QStringLiteral("/status"), QStringLiteral("sub-will-late"));
    ASSERT_TRUE(late.wait([](const auto& all) { return !all.empty(); }));
    EXPECT_TRUE(late.received().front().retained);
    EXPECT_FALSE(QJsonDocument::fromJson(late.received().front().payload).object().value(u"online").toBool());
}

} // namespace
