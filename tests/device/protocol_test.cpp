// The request/reply protocol as the main window runs it, against a pseudo-terminal held by the test. Waits
// are recorded, never slept, together with what reached the terminal before each wait, so the order of
// commands and waits is checked exactly.
#include "app/application.h"
#include "app/chanels.h"
#include "device/request_protocol.h"
#include "device/rs232srv.h"
#include "device/sel_if.h"
#include "device/serialdrv.h"
#include "device/setup_sequence.h"
#include "platform/clock.h"
#include "pty.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace zel {
namespace {

// Turns CR and LF into <CR> and <LF> and every other byte into its Latin-1 character, so terminal
// bytes compare as plain strings: "D0\r" becomes "D0<CR>".
QString visible(const QByteArray& bytes) {
    QString out;
    for (const char ch : bytes) {
        if (ch == '\r')
            out += "<CR>";
        else if (ch == '\n')
            out += "<LF>";
        else
            out += QChar::fromLatin1(ch);
    }
    return out;
}

// Records waits and modem-line calls in one trace with the bytes that reached the peer before them.
class TraceClock final : public Clock, public ModemLines {
public:
    // When set, every recorded event first drains what reached this terminal, so bytes land in the
    // trace between the waits they came between.
    test::Pty* pty = nullptr;
    QStringList trace;
    // Fixed time returned by now(); run_cycle and the clock-set-back test move it by hand.
    QDateTime at = QDateTime(QDate(2026, 12, 6), QTime(13, 25, 56));
    QDateTime now() const override { return at; }
    // Records the wait as "w" plus its length instead of sleeping, so a start-up with a second of
    // waits runs instantly.
    void wait_ms(int ms) override {
        drain();
        trace << QStringLiteral("w%1").arg(ms);
    }
    // Modem-line calls are recorded like waits and always report success.
    bool set_dtr(bool on) override {
        drain();
        trace << (on ? "DTR+" : "DTR-");
        return true;
    }
    bool set_rts(bool on) override {
        drain();
        trace << (on ? "RTS+" : "RTS-");
        return true;
    }
    // Takes everything the peer has received since the last drain and adds it as one entry;
    // nothing is added when no bytes came.
    void drain() {
        if (!pty) return;
        const QByteArray b = pty->take();
        if (!b.isEmpty()) trace << visible(b);
    }
    // The last drain catches bytes written after the final wait. Joining with spaces gives strings
    // such as "w50 I<CR> w100", and clearing means the next check sees only later events.
    QString take() {
        drain();
        const QString t = trace.join(u' ');
        trace.clear();
        return t;
    }
};

// A two-channel definition with request ?, markers 01A and 02A, set-up commands S1 and S2,
// disable-all D0 and initialisation I.
const QByteArray kVx3k = "snd_SIGN0=?\r\nMW_SIGN1=01A\r\nMW_SIGN2=02A\r\nMWI_SIGN1=S1\r\nMWI_SIGN2=S2\r\n"
                         "DISALL=D0\r\nIFINIT=I\r\nCNTCH=2\r\n";

// All eight channels get marker 0nA and set-up Sn (channel 3: MW_SIGN3=03A, MWI_SIGN3=S3), while
// CNTCH sets how many count. There is no IFINIT, so the start-up has no initialisation step.
QByteArray eight_channels(int count) {
    QByteArray b = "snd_SIGN0=?\r\nDISALL=D0\r\nCNTCH=" + QByteArray::number(count) + "\r\n";
    for (int c = 1; c <= 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        b += "MW_SIGN" + n + "=0" + n + "A\r\nMWI_SIGN" + n + "=S" + n + "\r\n";
    }
    return b;
}

// Joins n copies with spaces; n = 0 gives an empty string.
QString repeat(const QString& item, int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << item;
    return l.join(u' ');
}

class Protocol : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    TraceClock clock;
    test::Pty pty;
    std::unique_ptr<Zel08App> app;
    QString link;

    // COM1 names a symbolic link rather than the terminal, so a test can point it at another
    // terminal or a missing file without rewriting the INI file.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        link = scratch.file("ttyZEL");
        point_link(pty.path());
        clock.pty = &pty;
    }
    void point_link(const QString& target) {
        // QFile::link does not overwrite an existing name, so the old link goes first.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
    }
    // A window on COM1 = the terminal; interface VX3K with the given body; these channels switched on.
    TForm1& start(const QByteArray& val = kVx3k, std::initializer_list<int> on = {1}, bool dtr_lines = false) {
        // An INI text written by an earlier start, or by the test, is kept and the ports section
        // is appended. COM3 points at a path that never exists, so definitions with COMx=3 always
        // fail to open.
        QByteArray ini = scratch.read("zel08.ini");
        if (ini.isEmpty()) ini = "[Parameter]\r\nIFNAME=VX3K\r\n";
        scratch.write("zel08.ini", ini + "[Ports]\r\nCOM1=" + link.toUtf8() +
                                       "\r\nCOM3=" + scratch.file("absent").toUtf8() + "\r\n");
        scratch.write("VX3K.VAL", "[PARAMETER]\r\n" + val);
        app = std::make_unique<Zel08App>(Seams{prompts, clock, scratch.path()});
        TForm1& f = app->form();
        // Timer1 is stopped so the start-up runs only when a test calls Timer1Timer itself.
        f.Timer1->stop();
        // Every channel is switched off first, then only the listed ones are switched on.
        for (int c = 1; c <= 8; ++c)
            f.channels.channel_enabled[c] = 0;
        for (int c : on)
            f.channels.channel_enabled[c] = 1;
        // With dtr_lines, DTR and RTS changes go to the trace clock and appear in the trace in
        // order with the waits.
        if (dtr_lines) f.SerialPortDriver1->set_modem_lines(&clock);
        return f;
    }
    // Runs the start-up and discards its trace, for tests that begin with the request cycle
    // already running.
    TForm1& started(const QByteArray& val = kVx3k, std::initializer_list<int> on = {1}) {
        TForm1& f = start(val, on);
        f.Timer1Timer();
        clock.take();
        return f;
    }
    TForm1& f() { return app->form(); }
    // Hands bytes straight to the receive handler, bypassing the terminal, so their effect is
    // visible on the next line without pumping events.
    void reply(const QByteArray& bytes) {
        f().SerialPortDriver1ReceiveData(f().SerialPortDriver1, bytes.constData(), int32_t(bytes.size()));
    }
    // Runs the timed set-up after a reconnect to its end, each wait recorded as the clock records the blocking
    // ones, so the trace reads alike.
    void finish_setup() {
        // The reconnect set-up runs in steps: pending_wait_ms gives the next pause, which is
        // recorded like a blocking wait, and fire runs the step after it; the loop ends when
        // running() turns false.
        SetupSequence& s = f().request_protocol().reconnect_setup();
        while (s.running()) {
            clock.wait_ms(s.pending_wait_ms());
            s.fire();
        }
    }
    // The box for a port whose device (or the link to it) leads nowhere.
    QString absent_port_error(int com, const QString& device) const {
        return QStringLiteral("COM%1 Error\n%2\nGerät nicht gefunden").arg(com).arg(device);
    }
    // Texts of the monitor's command list lb2, with CR and LF made visible.
    QStringList monitor_lines() const {
        QStringList out;
        for (int i = 0; i < app->windows.RS232SERVICE->lb2->count(); ++i)
            out << visible(app->windows.RS232SERVICE->lb2->item(i)->text().toLatin1());
        return out;
    }
};

// The start-up sends IFINIT after 50 ms, waits 100, sends DISALL, waits 500, then gives each of
// the 8 channel slots a 20 ms wait, followed by its set-up command and 50 ms when the channel is
// on and within CNTCH, and ends with 50 ms. Channel 2 is off, so it shows ---- and is disabled;
// channels above CNTCH=2 are hidden. Status field 2 shows the highest set-up channel, and the
// monitor's Label4 counts the three commands written.
TEST_F(Protocol, StartupSendsItsCommandsInOrderWithTheFixedWaits) {
    TForm1& f = start();
    f.Timer1Timer();
    EXPECT_EQ(clock.take(), "w50 I<CR> w100 D0<CR> w500 w20 S1<CR> w50 " + repeat("w20", 7) + " w50");
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_FALSE(f.Timer3->isActive());
    EXPECT_EQ(f.Timer2->interval(), 20);
    EXPECT_EQ(f.status(2), "1");
    EXPECT_TRUE(f.channel_label[1]->isEnabled());
    EXPECT_FALSE(f.channel_label[2]->isEnabled());
    EXPECT_EQ(f.display_text(2), "----");
    for (int c = 1; c <= 8; ++c) {
        EXPECT_EQ(f.channel_label[c]->isHidden(), c > 2) << c;
        EXPECT_EQ(f.channel_check[c]->isHidden(), c > 2) << c;
        EXPECT_EQ(f.lc[c]->isHidden(), c > 2) << c;
    }
    EXPECT_FALSE(f.BitBtn5->isHidden());
    EXPECT_TRUE(prompts.records.empty());
    EXPECT_EQ(monitor_lines(), (QStringList{"I<CR>", "D0<CR>", "S1<CR>"}));
    EXPECT_EQ(app->windows.RS232SERVICE->Label4->text(), "3");
    EXPECT_TRUE(app->windows.RS232SERVICE->isHidden());
}

TEST_F(Protocol, StartupSetsUpOnlyEnabledChannelsWithinTheCount) {
    TForm1& f = start(eight_channels(4), {1, 3, 5});
    f.Timer1Timer();
    // With CNTCH=4 and channels 1, 3 and 5 on, slots 1 and 3 carry set-ups, slot 2 has only its
    // wait, and slots 4..8 add five waits. Channel 5 lies beyond the count, so it is switched off
    // and gets no S5.
    EXPECT_EQ(clock.take(), "w50 D0<CR> w500 w20 S1<CR> w50 w20 w20 S3<CR> w50 " + repeat("w20", 5) + " w50");
    EXPECT_EQ(f.protocol.last_active_channel, 3);
    EXPECT_EQ(f.status(2), "3");
    for (int c : {2, 4}) {
        EXPECT_EQ(f.display_text(c), "----");
        EXPECT_FALSE(f.channel_label[c]->isEnabled());
    }
    EXPECT_EQ(f.channels.channel_enabled[5], 0);
    for (int c = 5; c <= 8; ++c)
        EXPECT_TRUE(f.channel_label[c]->isHidden());
    // Only the reply of the highest set-up channel asks for the next values.
    f.Timer2->stop();
    // Channel 1 is below last_active_channel 3, so its reply leaves the request timer stopped; the
    // reply of channel 3 restarts it.
    reply("01A+1\r");
    EXPECT_FALSE(f.Timer2->isActive());
    reply("03A+1\r");
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer3->isActive());
}

TEST_F(Protocol, StartupWithoutActiveChannelsOrWithoutChannels) {
    TForm1& f = start(eight_channels(0), {1, 2});
    f.Timer1Timer();
    // With CNTCH 0 no channel is set up, but last_active_channel still reads 1.
    EXPECT_EQ(clock.take(), "w50 D0<CR> w500 " + repeat("w20", 8) + " w50");
    EXPECT_EQ(f.protocol.last_active_channel, 1);
    for (int c = 1; c <= 8; ++c) {
        EXPECT_TRUE(f.channel_check[c]->isHidden());
        EXPECT_TRUE(f.lc[c]->isHidden());
    }
    f.Timer2->stop();
    reply("01A+1\r");
    // No channel lies within the count, so even marker 01A is not recognised and status field 1
    // shows 0 [NOK].
    EXPECT_EQ(f.status(1), "0 [NOK]");
    EXPECT_FALSE(f.Timer2->isActive()) << "no line is recognised, requests go out at the re-request pace";
}

TEST_F(Protocol, SingleChannelInterfaceHidesTheChannelsButton) {
    TForm1& f = started(eight_channels(1), {1});
    EXPECT_TRUE(f.BitBtn5->isHidden());
}

TEST_F(Protocol, PortThatCannotBeOpenedIsReportedAndTheCycleGoesOn) {
    // COMx=3 makes the definition use the COM3 link, which leads to the absent path.
    TForm1& f = start(kVx3k + "COMx=3\r\n");
    f.Timer1Timer();
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, "message");
    EXPECT_EQ(prompts.records[0].text, absent_port_error(3, scratch.file("absent")));
    // The waits of the start-up run as usual, but no bytes reach the terminal.
    EXPECT_EQ(clock.take(), "w50 w100 w500 w20 w50 " + repeat("w20", 7) + " w50");
    f.Timer2Timer();
    // The request still appears in the monitor's list although the port is closed, while Label4
    // shows - because nothing was written.
    EXPECT_EQ(monitor_lines(), (QStringList{"I<CR>", "D0<CR>", "S1<CR>", "?<CR>"}));
    EXPECT_EQ(app->windows.RS232SERVICE->Label4->text(), "-");
    f.Timer3Timer();
    // The re-request tick still counts, so status field 2 reads >>1.
    EXPECT_EQ(f.status(2), ">>1");
}

// Without CAP_DAC_OVERRIDE a test running as root meets file modes as an operator does. Capabilities belong to
// the thread: this holds for the opens made on this thread while the guard lives.
class FileModesApply {
public:
    // capget with version 3 fills two data words, for capabilities 0..31 and 32..63, so each
    // capability is cleared at word cap / 32, bit cap % 32. If capget fails nothing changes and
    // active_ stays false.
    FileModesApply() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        for (const unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        // The destructor restores the saved set only when this capset succeeded.
        active_ = ::syscall(SYS_capset, &header_, dropped) == 0;
    }
    ~FileModesApply() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    // Not copyable, so the saved set is restored at most once.
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Two ways a port cannot open: the link leads to a missing path, or to the terminal with mode 0.
// Each case checks the whole message box and that the port counts as lost.
TEST_F(Protocol, PortErrorNamesTheDeviceAndTheReason) {
    struct Case {
        const char* name;
        bool locked_out; // the terminal exists, its mode lets nobody open it
        QStringList reason;
    };
    const Case cases[] = {
        {"Missing", false, {"Gerät nicht gefunden"}},
        {"AccessDenied",
         true,
         {"Zugriff verweigert", "Serielle Schnittstellen dürfen nur Mitglieder der Gruppe \"dialout\" öffnen:",
          "sudo usermod -aG dialout $USER, danach neu anmelden."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.records.clear();
        point_link(c.locked_out ? pty.path() : scratch.file("absent"));
        // The terminal's mode is saved and restored after the start-up, so the next case and the
        // fixture can open it again.
        const QFileDevice::Permissions mode = QFile::permissions(pty.path());
        if (c.locked_out) {
            ASSERT_EQ(::chmod(pty.path().toLocal8Bit().constData(), 0), 0);
        }
        TForm1& f = start();
        {
            // Capabilities are dropped only around the start-up, which is where the port is
            // opened.
            FileModesApply modes;
            f.Timer1Timer();
        }
        QFile::setPermissions(pty.path(), mode);
        ASSERT_EQ(prompts.records.size(), 1u);
        // The box names the link as configured, not its target, followed by the reason lines of
        // the case.
        EXPECT_EQ(prompts.records[0].text.split(u'\n'), QStringList({"COM1 Error", link}) + c.reason)
            << prompts.records[0].text.toStdString();
        EXPECT_TRUE(f.protocol.port_lost);
    }
}

TEST_F(Protocol, RequestTickSendsOnceAndHandsOverToTheReRequestTick) {
    TForm1& f = started();
    // One request tick sends the request, stops its own timer and starts the re-request timer;
    // status field 3 marks the request as out.
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "?<CR>");
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer3->isActive());
    EXPECT_EQ(f.status(3), ">>");
    f.Timer2Timer();
    EXPECT_EQ(f.status(3), "<<");
    // send_count 5 is the three start-up commands I, D0 and S1 plus both requests.
    EXPECT_EQ(f.protocol.send_count, 5);
}

TEST_F(Protocol, ReRequestTickCountsAndStartsTheRequestTick) {
    TForm1& f = started();
    f.Timer2->stop();
    // Without a reply, each re-request tick restarts the request timer and counts up in status
    // field 2.
    f.Timer3Timer();
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_EQ(f.status(2), ">>1");
    f.Timer3Timer();
    EXPECT_EQ(f.status(2), ">>2");
    EXPECT_EQ(clock.take(), "") << "the re-request tick itself sends nothing";
}

TEST_F(Protocol, PausedTicksDoNothing) {
    TForm1& f = started();
    // While comm_paused is set, the request tick keeps its timer running but sends nothing, and
    // the re-request tick leaves timeout_count at 0.
    f.protocol.comm_paused = true;
    f.Timer2Timer();
    EXPECT_TRUE(f.Timer2->isActive()) << "the request tick repeats until the pause ends";
    f.Timer3Timer();
    EXPECT_EQ(f.protocol.timeout_count, 0);
    EXPECT_EQ(clock.take(), "");
    // Replies are still parsed.
    reply("01A+2\r");
    EXPECT_EQ(f.display_text(1), "2.000");
}

TEST_F(Protocol, ReplyOnTheWireReachesTheDisplay) {
    TForm1& f = started();
    f.Timer2->stop();
    // The reply comes from the device side and is read through the event loop; the leading LF does
    // not show in status field 0, and 0012.345 is shown as 12.345.
    pty.put("\n01A+0012.345\r");
    ASSERT_TRUE(test::pump_until([&] { return f.display_text(1) == "12.345"; }));
    EXPECT_EQ(f.status(0), "01A+0012.345");
    EXPECT_EQ(f.status(1), "1 [OK]");
    EXPECT_DOUBLE_EQ(f.protocol.raw_value[1], 12.345);
    // Channel 1 is the highest active channel, so its reply restarts both timers.
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer3->isActive());
}

TEST_F(Protocol, RepliesAreReadableAtOnceAndPaintedOncePerFrame) {
    TForm1& f = started(kVx3k, {1, 2});
    f.Timer2Timer();
    clock.take();
    // Three replies arrive in one chunk; for channel 1 the later value 3 replaces 1.
    reply("01A+1\r02A+2\r01A+3\r");
    // Sampling and export read the current texts before any repaint.
    EXPECT_EQ(f.display_text(1), "3.000");
    EXPECT_EQ(f.display_text(2), "2.000");
    EXPECT_EQ(f.status(0), "01A+3");
    EXPECT_EQ(f.status(1), "1 [OK]");
    EXPECT_EQ(f.status(3), ">>");
    // Labels and status panels change only when the frame timer fires, while display_text and
    // status already hold the new texts.
    EXPECT_TRUE(f.frame_timer->isActive());
    EXPECT_EQ(f.channel_label[1]->text(), "----") << "the screen waits for the frame";
    EXPECT_EQ(f.status_panels[0]->text(), "");
    ASSERT_TRUE(test::pump_until([&] { return !f.frame_timer->isActive(); }));
    EXPECT_EQ(f.channel_label[1]->text(), "3.000");
    EXPECT_EQ(f.channel_label[2]->text(), "2.000");
    EXPECT_EQ(f.status_panels[0]->text(), "01A+3");
    EXPECT_EQ(f.status_panels[1]->text(), "1 [OK]");
    // An operator's action shows at once and is not undone by an older pending text.
    reply("01A+4\r");
    // enable_displays clears channel 1's label at once, and the repaint that follows does not
    // bring back the pending 4.000.
    f.enable_displays(1);
    EXPECT_EQ(f.channel_label[1]->text(), "");
    f.repaint_frame();
    EXPECT_EQ(f.channel_label[1]->text(), "");
    EXPECT_EQ(f.display_text(1), "");
}

TEST_F(Protocol, DtrModeSignalsInsteadOfSendingCommands) {
    TForm1& f = start("snd_SIGN0=DTR\r\nDISALL=D0\r\nMWI_SIGN1=S1\r\nCNTCH=2\r\n", {1, 2}, true);
    f.Timer1Timer();
    // In DTR mode the start-up raises DTR, drops RTS, waits 50 ms and raises RTS once; the eight
    // channel slots then carry only their waits, and no DISALL goes out.
    EXPECT_EQ(clock.take(), "DTR+ RTS- w50 RTS+ " + repeat("w20", 8) + " w50");
    EXPECT_EQ(f.protocol.last_active_channel, 2);
    f.Timer2Timer();
    // DTR rests high; the request is a low pulse of 50 ms.
    EXPECT_EQ(clock.take(), "DTR- w50 DTR+");
    EXPECT_TRUE(f.Timer3->isActive());
    // The pulse writes no bytes, so send_count stays 0.
    EXPECT_EQ(f.protocol.send_count, 0);
}

TEST_F(Protocol, DtrModeInterfaceChangeRaisesRtsPerActiveChannel) {
    TForm1& f = start(kVx3k, {1, 3}, true);
    f.Timer1Timer();
    clock.take();
    scratch.write("DTRBOX.VAL", "[PARAMETER]\r\nsnd_SIGN0=DTR\r\nDISALL=D0\r\nCNTCH=4\r\n");
    // The two-channel start-up switched channel 3 off as beyond its count; it is switched on again
    // because the new definition allows four.
    f.channels.channel_enabled[3] = 1; // switched off by the two-channel start-up
    prompts.dialog_answers.push_back([&](QDialog& d) {
        auto& chooser = static_cast<TSelIfDlg&>(d);
        chooser.IfList->setCurrentItem(chooser.IfList->findItems("DTRBOX", Qt::MatchStartsWith).value(0));
        chooser.OKBtnClick();
        return d.result();
    });
    f.BitBtn4Click();
    // The disable-all command goes out in every mode; set-up is the RTS line.
    EXPECT_EQ(clock.take(), "DTR+ RTS- w50 D0<CR> w20 RTS+ w20 w20 RTS+ " + repeat("w20", 5));
    EXPECT_EQ(f.protocol.last_active_channel, 3);
}

TEST_F(Protocol, ZeroingTakesTheLastValues) {
    TForm1& f = started(kVx3k, {1, 2});
    reply("01A+5\r02A-1\r");
    // Zeroing stores the last raw value of each channel as its offset. The display changes only
    // with the next reply: 7 minus the offset 5 gives 2.000.
    f.BitBtn6Click();
    EXPECT_DOUBLE_EQ(f.protocol.zero_offset[1], 5.0);
    EXPECT_DOUBLE_EQ(f.protocol.zero_offset[2], -1.0);
    EXPECT_EQ(f.display_text(1), "5.000") << "displays change with the next reply";
    reply("01A+7\r");
    EXPECT_EQ(f.display_text(1), "2.000");
}

TEST_F(Protocol, InterfaceChangeLoadsTheChosenDefinition) {
    TForm1& f = started(kVx3k, {1, 2});
    scratch.write("VX8K.VAL", "[PARAMETER]\r\n" + eight_channels(8) + "IFINIT=X\r\n");
    f.Timer2->stop();
    prompts.dialog_answers.push_back([&](QDialog& d) {
        auto& chooser = static_cast<TSelIfDlg&>(d);
        // Requests go on while the chooser is open.
        EXPECT_TRUE(f.Timer2->isActive());
        EXPECT_TRUE(f.Timer3->isActive());
        // The chooser lists VX8K once, next to VX3K from the fixture.
        const auto items = chooser.IfList->findItems("VX8K", Qt::MatchStartsWith);
        EXPECT_EQ(items.size(), 1);
        chooser.IfList->setCurrentItem(items.value(0));
        chooser.OKBtnClick();
        return d.result();
    });
    f.BitBtn4Click();
    EXPECT_EQ(f.settings.if_name, "VX8K");
    EXPECT_TRUE(scratch.read("zel08.ini").contains("IFNAME=VX8K"));
    EXPECT_TRUE(f.channels.interface_loaded);
    EXPECT_EQ(f.if_def.CNTCH, 8);
    // After a change, X from the new IFINIT follows 50 ms and D0 follows 100 ms, but the 500 ms
    // pause and the 50 ms after each set-up command are left out. Channels 1 and 2 were on before
    // and are set up again.
    EXPECT_EQ(clock.take(), "w50 X<CR> w100 D0<CR> w20 S1<CR> w20 S2<CR> " + repeat("w20", 6));
    EXPECT_EQ(f.protocol.last_active_channel, 2);
    for (int c = 1; c <= 8; ++c) {
        EXPECT_FALSE(f.channel_check[c]->isHidden()) << c;
        EXPECT_FALSE(f.channel_label[c]->isHidden()) << c;
        EXPECT_TRUE(f.channel_label[c]->isEnabled()) << c;
        // Channels 1 and 2 stay checked after the change; channels 3..8 are shown and enabled but
        // stay unchecked.
        EXPECT_EQ(f.channel_check[c]->isChecked(), c <= 2) << c;
        EXPECT_EQ(f.channel_check[c]->text(), QStringLiteral("Kanal %1").arg(c));
    }
    EXPECT_FALSE(f.BitBtn5->isHidden());
    EXPECT_TRUE(f.Timer2->isActive());
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "?<CR>") << "the reopened port carries the requests";
}

TEST_F(Protocol, InterfaceChangeToOneChannelHidesTheRest) {
    TForm1& f = started(kVx3k, {1, 2});
    scratch.write("ONE.VAL", "[PARAMETER]\r\n" + eight_channels(1));
    prompts.dialog_answers.push_back([&](QDialog& d) {
        auto& chooser = static_cast<TSelIfDlg&>(d);
        chooser.IfList->setCurrentItem(chooser.IfList->findItems("ONE", Qt::MatchStartsWith).value(0));
        chooser.OKBtnClick();
        return d.result();
    });
    f.BitBtn4Click();
    EXPECT_TRUE(f.BitBtn5->isHidden());
    for (int c = 2; c <= 8; ++c)
        EXPECT_TRUE(f.channel_label[c]->isHidden()) << c;
    // Channel 2 was on; the new box has no channel 2, so it is switched off as at start-up.
    EXPECT_EQ(clock.take(), "w50 D0<CR> w20 S1<CR> " + repeat("w20", 7));
    EXPECT_EQ(f.protocol.last_active_channel, 1);
    EXPECT_EQ(f.channels.channel_enabled[2], 0);
    EXPECT_EQ(f.display_text(2), "----");
    EXPECT_FALSE(f.channel_label[2]->isEnabled());
    EXPECT_FALSE(f.channel_check[2]->isChecked());
    // The reply of channel 1 now completes the cycle.
    f.Timer2->stop();
    reply("01A+1\r");
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(Protocol, InterfaceChangeCancelledChangesNothing) {
    TForm1& f = started();
    f.Timer2->stop();
    // The scripted answer rejects the chooser without touching it.
    prompts.dialog_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    f.BitBtn4Click();
    EXPECT_EQ(f.settings.if_name, "VX3K");
    EXPECT_FALSE(f.channels.interface_loaded);
    EXPECT_EQ(clock.take(), "");
    // The request timer was stopped before the dialog and runs again after it.
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(Protocol, ChannelChangePausesRequestsWhileTheDialogIsOpen) {
    TForm1& f = started(kVx3k, {1});
    prompts.dialog_answers.push_back([&](QDialog& d) {
        // Inside the dialog, ticks of both timers are called by hand and must send nothing.
        EXPECT_TRUE(f.protocol.comm_paused);
        f.Timer2Timer();
        f.Timer3Timer();
        EXPECT_EQ(clock.take(), "") << "no request while the operator chooses";
        auto& k = static_cast<TKanaele&>(d);
        k.CheckBox[2]->setChecked(true);
        k.BitBtn1Click();
        return d.result();
    });
    f.BitBtn5Click();
    // After the channel dialog the pauses differ from start-up: 500 ms before and after D0, then
    // 10 ms per slot, with 50 ms after each set-up command.
    EXPECT_EQ(clock.take(), "w500 D0<CR> w500 w10 S1<CR> w50 w10 S2<CR> w50 " + repeat("w10", 6));
    EXPECT_FALSE(f.protocol.comm_paused);
    EXPECT_EQ(f.status(0), "DONE");
    EXPECT_EQ(f.protocol.last_active_channel, 2);
    EXPECT_EQ(f.channels.channel_enabled[2], 1);
    EXPECT_TRUE(f.channel_check[1]->isChecked());
    EXPECT_TRUE(f.channel_check[2]->isChecked());
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "?<CR>");
}

TEST_F(Protocol, ChannelChangeCancelledOnlyPausesForTheDialog) {
    TForm1& f = started();
    prompts.dialog_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    f.BitBtn5Click();
    EXPECT_FALSE(f.protocol.comm_paused);
    EXPECT_EQ(clock.take(), "");
}

TEST_F(Protocol, PrintingPausesClosesAndReopensThenRequestsAtOnce) {
    TForm1& f = started();
    bool printed = false;
    // The callback runs with the port closed and requests paused; the request tick inside it must
    // send nothing.
    f.print_paused([&] {
        printed = true;
        EXPECT_TRUE(f.protocol.comm_paused);
        EXPECT_FALSE(f.SerialPortDriver1->IsPortOpen());
        f.Timer2Timer();
    });
    EXPECT_TRUE(printed);
    EXPECT_FALSE(f.protocol.comm_paused);
    EXPECT_TRUE(f.SerialPortDriver1->IsPortOpen());
    EXPECT_EQ(clock.take(), "w200 ?<CR>") << "a 200 ms grace before the port closes, one request right after "
                                              "printing, and no new set-up";
    EXPECT_TRUE(f.Timer3->isActive());
}

TEST_F(Protocol, LostPortIsReopenedAtTheReRequestTickAndTheCycleResumes) {
    TForm1& f = started();
    // Closing the terminal's far side makes the driver see the port go, which it does only while
    // events are pumped.
    pty.close();
    ASSERT_TRUE(test::pump_until([&] { return !f.SerialPortDriver1->IsPortOpen(); }));
    EXPECT_TRUE(f.protocol.port_lost);
    EXPECT_EQ(f.status(0), "COM1 getrennt");
    // Still gone: the tick tries quietly and the recorder keeps running.
    point_link(scratch.file("absent"));
    // A reopen attempt at the re-request tick fails without a box, and port_lost stays set.
    f.Timer3Timer();
    EXPECT_TRUE(f.protocol.port_lost);
    EXPECT_TRUE(prompts.records.empty());
    f.Timer2Timer();
    // Back, as a fresh box: it is set up again before the next request.
    test::Pty replug;
    ASSERT_TRUE(replug.ok());
    point_link(replug.path());
    clock.pty = &replug;
    clock.take();
    // The re-request tick reopens the port on the new terminal and starts the reconnect set-up.
    f.Timer3Timer();
    EXPECT_FALSE(f.protocol.port_lost);
    EXPECT_TRUE(f.SerialPortDriver1->IsPortOpen());
    EXPECT_EQ(f.status(0), "COM1 OK");
    f.Timer2Timer();
    // The set-up's first step is a wait, so nothing has reached the terminal yet, and the request
    // tick adds nothing while the set-up runs.
    EXPECT_EQ(clock.take(), "") << "no request while the box is set up, nothing before the first wait";
    finish_setup();
    // The reconnect set-up sends the same commands with the same waits as the start-up, without
    // the final 50 ms.
    EXPECT_EQ(clock.take(), "w50 I<CR> w100 D0<CR> w500 w20 S1<CR> w50 " + repeat("w20", 7));
    EXPECT_TRUE(f.Timer2->isActive());
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "?<CR>");
    replug.put("01A+3\r");
    ASSERT_TRUE(test::pump_until([&] { return f.display_text(1) == "3.000"; }));
}

TEST_F(Protocol, PortLostDuringTheSetUpIsSetUpAfreshWhenItReturns) {
    TForm1& f = started();
    pty.close();
    ASSERT_TRUE(test::pump_until([&] { return !f.SerialPortDriver1->IsPortOpen(); }));
    test::Pty replug;
    ASSERT_TRUE(replug.ok());
    point_link(replug.path());
    clock.pty = &replug;
    f.Timer3Timer();
    SetupSequence& setup = f.request_protocol().reconnect_setup();
    // This first fire is not recorded as a wait, so the trace holds only the initialisation
    // command.
    setup.fire(); // past the first pause: the initialisation goes out
    EXPECT_EQ(clock.take(), "I<CR>");
    replug.close();
    ASSERT_TRUE(test::pump_until([&] { return !f.SerialPortDriver1->IsPortOpen(); }));
    EXPECT_FALSE(setup.running()) << "the rest of the set-up is not sent into a closed port";
    test::Pty third;
    ASSERT_TRUE(third.ok());
    point_link(third.path());
    clock.pty = &third;
    clock.take();
    // The third terminal gets the whole set-up from its first wait, not the rest of the
    // interrupted one.
    f.Timer3Timer();
    finish_setup();
    EXPECT_EQ(clock.take(), "w50 I<CR> w100 D0<CR> w500 w20 S1<CR> w50 " + repeat("w20", 7));
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(Protocol, PortMissingAtStartIsRetriedAndSetUpWhenItAppears) {
    point_link(scratch.file("absent"));
    TForm1& f = start(kVx3k, {1});
    f.Timer1Timer();
    ASSERT_EQ(prompts.records.size(), 1u);
    // The box names COM1's link, since the link is what leads nowhere.
    EXPECT_EQ(prompts.records[0].text, absent_port_error(1, link));
    EXPECT_TRUE(f.protocol.port_lost);
    f.Timer2Timer();
    f.Timer3Timer();
    f.Timer3Timer();
    EXPECT_EQ(prompts.records.size(), 1u) << "the box comes once, not at every try";
    EXPECT_FALSE(f.SerialPortDriver1->IsPortOpen());
    point_link(pty.path());
    clock.take();
    // Once the link leads to the terminal again, the re-request tick opens it, clears port_lost
    // and starts the reconnect set-up.
    f.Timer3Timer();
    EXPECT_TRUE(f.SerialPortDriver1->IsPortOpen());
    EXPECT_FALSE(f.protocol.port_lost);
    EXPECT_EQ(f.status(0), "COM1 OK");
    finish_setup();
    EXPECT_EQ(clock.take(), "w50 I<CR> w100 D0<CR> w500 w20 S1<CR> w50 " + repeat("w20", 7));
    EXPECT_TRUE(f.Timer2->isActive());
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "?<CR>");
    pty.put("01A+4\r");
    ASSERT_TRUE(test::pump_until([&] { return f.display_text(1) == "4.000"; }));
    EXPECT_TRUE(f.Timer2->isActive()) << "the first reply completes the cycle";
    EXPECT_EQ(prompts.records.size(), 1u);
}

TEST_F(Protocol, PortMissingAfterAnInterfaceChangeIsRetriedToo) {
    TForm1& f = started(kVx3k, {1});
    scratch.write("OTHER.VAL", "[PARAMETER]\r\n" + kVx3k + "COMx=3\r\n");
    prompts.dialog_answers.push_back([&](QDialog& d) {
        auto& chooser = static_cast<TSelIfDlg&>(d);
        chooser.IfList->setCurrentItem(chooser.IfList->findItems("OTHER", Qt::MatchStartsWith).value(0));
        chooser.OKBtnClick();
        return d.result();
    });
    f.BitBtn4Click();
    // Only message records count here, so the chooser's own record is left out.
    auto messages = [&] {
        QStringList out;
        for (const auto& r : prompts.records)
            if (r.kind == "message") out << r.text;
        return out;
    };
    EXPECT_EQ(messages(), QStringList{absent_port_error(3, scratch.file("absent"))});
    EXPECT_TRUE(f.protocol.port_lost);
    f.Timer3Timer();
    // The retry at the re-request tick fails quietly and adds no second box.
    EXPECT_EQ(messages(), QStringList{absent_port_error(3, scratch.file("absent"))});
}

// Where a request and its reply stand in one tick of the request cycle; steps in whole milliseconds.
struct Wire {
    int reply_ms = 0;   // the box answers each request this late; < 0: never
    int lose_every = 0; // every n-th request gets no answer
};

// Runs the window's request cycle for ms milliseconds on a fake time line: the request timer fires 20 ms after
// it starts, the re-request timer every 1500 ms, and the box answers as wire says. Returns the send times.
std::vector<int> run_cycle(TForm1& f, TraceClock& clock, test::Pty& pty, const Wire& wire, int ms) {
    // The trace clock's time is set to t0 plus the simulated millisecond before every step, so the
    // window sees time pass.
    const QDateTime t0 = clock.at;
    std::vector<int> sent;
    std::vector<int> answers;
    // -1 means not due; times are milliseconds from the start of the run.
    int t2_due = -1;
    int t3_due = -1;
    // The request timer is due 20 ms after it is first seen active and is unscheduled while it is
    // stopped. The re-request timer, once seen active, stays on a 1500 ms grid.
    auto schedule = [&](int now) {
        if (!f.Timer2->isActive())
            t2_due = -1;
        else if (t2_due < 0)
            t2_due = now + 20;
        if (t3_due < 0 && f.Timer3->isActive()) t3_due = now + 1500;
    };
    schedule(0);
    for (int now = 0; now <= ms; ++now) {
        clock.at = t0.addMSecs(now);
        // Answers due now are delivered and erased without moving i, so the element shifted into
        // place is checked too.
        for (std::size_t i = 0; i < answers.size();) {
            if (answers[i] != now) {
                ++i;
                continue;
            }
            const QByteArray line = "01A+1\r";
            f.SerialPortDriver1ReceiveData(f.SerialPortDriver1, line.constData(), int32_t(line.size()));
            answers.erase(answers.begin() + std::ptrdiff_t(i));
            schedule(now);
        }
        if (now == t3_due) {
            t3_due = now + 1500;
            f.Timer3Timer();
            schedule(now);
        }
        // A tick counts as a send only when send_count rises. With lose_every 10, the 10th, 20th
        // and later sends get no answer scheduled.
        if (now == t2_due) {
            const int before = f.protocol.send_count;
            f.Timer2Timer();
            schedule(now);
            if (f.protocol.send_count != before) {
                sent.push_back(now);
                const bool lost = wire.lose_every > 0 && int(sent.size()) % wire.lose_every == 0;
                if (!lost && wire.reply_ms >= 0) answers.push_back(now + wire.reply_ms);
            }
        }
        // Once every simulated second, whatever reached the terminal is taken off it.
        if (now % 1000 == 0) pty.take();
    }
    return sent;
}

// Counts sends in the half-open span [from, to).
int count_between(const std::vector<int>& sent, int from, int to) {
    return int(std::count_if(sent.begin(), sent.end(), [&](int t) { return t >= from && t < to; }));
}

TEST_F(Protocol, LateRepliesNeverStartASecondRequestChain) {
    TForm1& f = started(kVx3k, {1});
    const std::vector<int> sent = run_cycle(f, clock, pty, Wire{1700}, 90000);
    // One chain: a request at each reply or re-request tick, whichever comes first, never more.
    const int last_minute = count_between(sent, 30000, 90000);
    // Replies take 1700 ms, longer than the 1500 ms re-request period. In the last 60 s a single
    // chain sends at most 60000 / 1500 + 2 = 42 requests, and at least 60000 / 1720 − 2 = 32,
    // where 1720 is the reply time plus the 20 ms request delay.
    EXPECT_LE(last_minute, 60000 / 1500 + 2);
    EXPECT_GE(last_minute, 60000 / 1720 - 2) << "the box is still asked at its own pace";
    EXPECT_LE(count_between(sent, 80000, 90000), count_between(sent, 0, 10000) + 2) << "no growth";
}

TEST_F(Protocol, ReRequestWithTheReplyOutstandingWaitsForBothAnswers) {
    TForm1& f = started(kVx3k, {1});
    f.Timer2Timer();
    f.Timer3Timer();
    f.Timer2Timer(); // the re-request
    reply("01A+1\r");
    // A re-request went out while the first request was still unanswered, so the cycle goes on
    // only after the second answer.
    EXPECT_FALSE(f.Timer2->isActive()) << "the late answer of the first request starts nothing";
    reply("01A+2\r");
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_EQ(f.display_text(1), "2.000");
}

TEST_F(Protocol, LostRepliesCostAtMostOneReRequestPeriodEach) {
    TForm1& f = started(kVx3k, {1});
    // Every tenth request unanswered: about nine requests of 60 ms, then a wait for the re-request tick.
    const std::vector<int> sent = run_cycle(f, clock, pty, Wire{40, 10}, 30000);
    // Each block of ten requests takes about 10 × 60 ms, then waits up to 1500 ms, so 30000 / 2100
    // = 14 blocks give at least 140 requests.
    EXPECT_GE(count_between(sent, 0, 30000), 30000 / (10 * 60 + 1500) * 10);
}

TEST_F(Protocol, ClockSetBackDoesNotStallTheCycle) {
    TForm1& f = started(kVx3k, {1});
    f.Timer2Timer(); // lost
    f.Timer3Timer();
    // An hour is taken off the clock between the re-request tick and the request it starts; the
    // reply must still restart the request timer.
    clock.at = clock.at.addSecs(-3600);
    f.Timer2Timer();
    reply("01A+1\r");
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(Protocol, HealthyBoxKeepsItsTurnaround) {
    TForm1& f = started(kVx3k, {1});
    const std::vector<int> sent = run_cycle(f, clock, pty, Wire{50}, 3100);
    ASSERT_GE(sent.size(), 2u);
    // Each request 20 ms after the previous answer, except when a re-request tick falls in between.
    int regular = 0;
    for (std::size_t i = 1; i < sent.size(); ++i)
        regular += sent[i] - sent[i - 1] == 70;
    EXPECT_GE(regular, int(sent.size()) - 4);
    // Two re-request ticks fall within the 3100 ms although every request was answered.
    EXPECT_EQ(f.status(2), ">>2") << "the re-request tick still counts every period";
}

TEST_F(Protocol, BrokenDefinitionStillStartsAndTalks) {
    QFile broken(ZEL08_TEST_DATA "/device/BROKEN.VAL");
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    TForm1& f = start("", {1, 2});
    scratch.write("VX3K.VAL", broken.readAll());
    f.Timer1Timer();
    // The broken test file leaves CNTCH at 8, the driver at 9600, 8 bits and no parity, and the
    // port opens.
    EXPECT_EQ(f.if_def.CNTCH, 8);
    EXPECT_EQ(f.SerialPortDriver1->comPortSpeed(), br9600) << "a rate the port has no setting for changes nothing";
    EXPECT_EQ(f.SerialPortDriver1->comPortDataBits(), db8BITS);
    EXPECT_EQ(f.SerialPortDriver1->comPortParity(), ptNONE);
    EXPECT_TRUE(f.SerialPortDriver1->IsPortOpen());
    EXPECT_EQ(clock.take(), "w50 <CR> w500 w20 S1<CR> w50 w20 S2<CR> w50 " + repeat("w20", 6) + " w50");
    f.Timer2Timer();
    EXPECT_EQ(clock.take(), "<CR>") << "an empty request is its end sequence alone";
    f.Timer2->stop();
    reply("02A+1\r");
    EXPECT_EQ(f.status(1), "2 [NOK]") << "the value starts at the first character, marker included";
    reply("01A\r");
    EXPECT_EQ(f.status(1), "8 [NOK]") << "channels 3..8 keep the default marker; the highest wins";
    reply("xyz\r");
    // The reply matches no marker, so status field 1 shows 0 [NOK].
    EXPECT_EQ(f.status(1), "0 [NOK]") << "the empty marker of channel 1 matches nothing";
}

TEST_F(Protocol, JunkDefinitionStillStarts) {
    QFile junk(ZEL08_TEST_DATA "/device/JUNK.VAL");
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    TForm1& f = start("");
    scratch.write("VX3K.VAL", junk.readAll());
    f.Timer1Timer();
    EXPECT_EQ(f.if_def.CNTCH, 2);
    EXPECT_TRUE(f.Timer2->isActive());
    // A reply line of 100000 bytes of 0x80 and one of 5000 NUL bytes match no marker and are
    // handled without stopping the test.
    reply(QByteArray(100000, '\x80') + "\r" + QByteArray(5000, '\0') + "\r");
    EXPECT_EQ(f.status(1), "0 [NOK]");
}

TEST_F(Protocol, MonitorShowsAtStartupOnlyWithTheMarkerFile) {
    // The marker file rstest in the working directory alone makes the monitor show at start-up.
    scratch.write("rstest", "");
    TForm1& f = start();
    f.Timer1Timer();
    EXPECT_TRUE(app->windows.RS232SERVICE->isVisible());
}

// On the real clock: the adapter unplugged and replugged during a recording at 0.1 s. The set-up after the
// reconnect takes about a second of fixed waits; the sampling ticks keep their pace through it.
TEST(Reconnect, SamplingTicksKeepTheirPaceThroughTheSetUp) {
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    SystemClock clock;
    auto pty = std::make_unique<test::Pty>();
    ASSERT_TRUE(pty->ok());
    const QString link = scratch.file("ttyZEL");
    ASSERT_TRUE(QFile::link(pty->path(), link));
    scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=VX3K\r\n[Ports]\r\nCOM1=" + link.toUtf8() + "\r\n");
    scratch.write("VX3K.VAL", "[PARAMETER]\r\n" + kVx3k);
    Zel08App app(Seams{prompts, clock, scratch.path()});
    TForm1& f = app.form();
    f.Timer1->stop();
    // Only channel 1 is switched on.
    for (int c = 1; c <= 8; ++c)
        f.channels.channel_enabled[c] = c == 1;
    f.Timer1Timer();
    // These settings start a recording at a 100 ms pace, written to rec1.asc, which is read at the
    // end.
    f.Edit3->setText("1");
    f.Edit2->setText("rec");
    f.CheckBox9->setChecked(true);
    ASSERT_TRUE(f.Timer4->isActive());
    ASSERT_EQ(f.Timer4->interval(), 100);

    pty->close();
    ASSERT_TRUE(test::pump_until([&] { return !f.SerialPortDriver1->IsPortOpen(); }));
    pty = std::make_unique<test::Pty>();
    ASSERT_TRUE(pty->ok());
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(pty->path(), link));

    using Steady = std::chrono::steady_clock;
    // Counted from a tick on, so the window holds whole periods.
    ASSERT_TRUE(test::pump_until([&, n = f.sampling.tick_count] { return f.sampling.tick_count != n; }));
    const int ticks0 = f.sampling.tick_count;
    const auto t0 = Steady::now();
    f.Timer3Timer(); // the reconnect
    EXPECT_TRUE(f.SerialPortDriver1->IsPortOpen());
    QByteArray wire;
    ASSERT_TRUE(test::pump_until(
        [&] {
            wire += pty->take();
            return wire.contains("?\r");
        },
        5000))
        << "the set-up ends with a request: " << wire.constData();
    // The wire starts with the initialisation, DISALL, the set-up of channel 1 and the first
    // request, in that order.
    EXPECT_TRUE(wire.startsWith("I\rD0\rS1\r?\r")) << wire.constData();
    const int ticks = f.sampling.tick_count - ticks0;
    const double periods = std::chrono::duration<double, std::milli>(Steady::now() - t0).count() / 100.0;
    // The fixed waits of the set-up add to 50 + 100 + 500 + 20 + 50 + 7 × 20 = 860 ms, which is
    // 8.6 periods of 100 ms.
    EXPECT_GE(periods, 8.6) << "the set-up's waits keep their length";
    // Ticks must match elapsed periods within one either way, showing the set-up's waits did not
    // block the sampling timer.
    EXPECT_GE(ticks, int(periods) - 1) << "ticks missing during the set-up: " << periods << " periods, " << ticks
                                       << " ticks";
    EXPECT_LE(ticks, int(periods) + 1);
    f.CheckBox9->setChecked(false);
    // The recording file holds four header lines and then one line per tick counted.
    EXPECT_EQ(scratch.read("rec1.asc").count("\r\n"), 4 + f.sampling.tick_count) << "four header lines, then one a tick";
}

TEST(SerialMonitor, ListsAtMost500CommandsAndCountsOnlyThoseWritten) {
    test::ScratchDir scratch;
    TRS232SERVICE monitor;
    // The port is never opened, so each send is listed in the monitor but not written.
    TSerialPortDriver port(nullptr, "zel08.ini");
    ProtocolState state;
    for (int i = 0; i < 501; ++i)
        port_send(port, QStringLiteral("C%1\r").arg(i), state, &monitor);
    EXPECT_EQ(monitor.lb2->count(), 500);
    // The list keeps the first 500 commands, C0 to C499, and drops the 501st.
    EXPECT_EQ(monitor.lb2->item(499)->text(), "C499\r");
    // Label4 shows - while no command has been written, and send_count stays 0.
    EXPECT_EQ(monitor.Label4->text(), "-");
    EXPECT_EQ(state.send_count, 0);
    EXPECT_EQ(monitor.lb1->count(), 0);
    EXPECT_EQ(monitor.windowTitle(), "RS232SERVICE");
    EXPECT_TRUE(monitor.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(SerialMonitor, CountKeepsGoingPastTheListLimit) {
    test::ScratchDir scratch;
    test::Pty pty;
    // COM1 is mapped straight to the terminal path, so the port opens.
    scratch.write("zel08.ini", "[Ports]\r\nCOM1=" + pty.path().toLatin1() + "\r\n");
    TRS232SERVICE monitor;
    TSerialPortDriver port(nullptr, "zel08.ini");
    port.setComPort(pnCOM1);
    ASSERT_TRUE(port.OpenPort());
    ProtocolState state;
    for (int i = 0; i < 501; ++i) {
        port_send(port, "?\r", state, &monitor);
        // The terminal is emptied after each send, so all 501 writes go through and are counted.
        pty.take();
    }
    EXPECT_EQ(monitor.lb2->count(), 500);
    EXPECT_EQ(monitor.Label4->text(), "501");
}

} // namespace
} // namespace zel
