// What a screen reader reads of the running recorder: every display and status panel, while replies arrive on a
// real pseudo-terminal, and how often it is told of changes.
#include "app/application.h"
#include "device/pty.h"
#include "support/accessibility_probe.h"
#include "support/recorder_fixture.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace zel {
namespace {

QByteArray eight_channel_interface() {
    QByteArray b = "[PARAMETER]\r\nsnd_SIGN0=?\r\nDISALL=D0\r\nIFINIT=I\r\nCNTCH=8\r\n";
    for (int c = 1; c <= 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        b += "MW_SIGN" + n + "=0" + n + "A\r\nMWI_SIGN" + n + "=S" + n + "\r\n";
    }
    return b;
}

// The value channel c shows in round k, as the reply carries it and as the display shows it.
QByteArray wire_value(int c, int k) {
    return (k % 2 ? "-" : "+") + QByteArray::number(c * 100 + k).rightJustified(4, '0') + ".5";
}
QString shown_value(int c, int k) {
    return (k % 2 ? QStringLiteral("-") : QString()) + QString::number(c * 100 + k) + QStringLiteral(".500");
}

class ReadableDisplays : public test::RecorderTest {
protected:
    test::Pty pty;
    test::AccessibilityProbe probe;

    void TearDown() override { app.reset(); } // the window's notices point at the probe

    TForm1& start() {
        EXPECT_TRUE(pty.ok());
        const QString link = dir.file(QStringLiteral("ttyZEL"));
        EXPECT_TRUE(QFile::link(pty.path(), link));
        dir.write(QStringLiteral("zel08.ini"),
                  "[Parameter]\r\nIFNAME=VX8T\r\n[Ports]\r\nCOM1=" + link.toUtf8() + "\r\n");
        dir.write(QStringLiteral("VX8T.VAL"), eight_channel_interface());
        TForm1& f = start_recorder();
        for (int c = 1; c <= 8; ++c)
            f.channels.channel_enabled[c] = 1;
        for (int c = 1; c <= 8; ++c)
            probe.attach(f.channel_label[c]->notices());
        for (StatusPanel* p : f.status_panels)
            probe.attach(p->notices());
        f.Timer1Timer();  // start-up: the box is set up, requests begin
        f.Timer2->stop(); // the test answers unasked
        pty.take();
        return f;
    }
    // What a tool reads of w: its name, its value, its text through the text interface.
    struct Read {
        QString name, value, text;
    };
    static Read read(QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a) return {};
        QAccessibleTextInterface* t = a->textInterface();
        return {a->text(QAccessible::Name), a->text(QAccessible::Value),
                t ? t->text(0, t->characterCount()) : QStringLiteral("<no text interface>")};
    }
};

TEST_F(ReadableDisplays, EveryDisplayAndPanelReadsWhatItShowsWhileValuesArrive) {
    TForm1& f = start();
    QElapsedTimer running;
    running.start();
    constexpr int kRounds = 15;
    for (int k = 1; k <= kRounds; ++k) {
        QByteArray replies;
        for (int c = 1; c <= 8; ++c)
            replies += "0" + QByteArray::number(c) + "A" + wire_value(c, k) + "\r";
        pty.put(replies);
        ASSERT_TRUE(test::pump_until([&] { return f.display_text(8) == shown_value(8, k); })) << "round " << k;
        // Before the frame the screen still shows the last round, and so does what a tool reads.
        if (f.frame_timer->isActive()) {
            EXPECT_EQ(read(f.channel_label[1]).value, f.channel_label[1]->text()) << "round " << k;
            f.frame_timer->stop();
        }
        f.repaint_frame();
        for (int c = 1; c <= 8; ++c) {
            const Read r = read(f.channel_label[c]);
            EXPECT_EQ(r.name, QStringLiteral("Anzeige Kanal %1").arg(c)) << "round " << k;
            EXPECT_EQ(r.value, shown_value(c, k)) << "channel " << c << ", round " << k;
            EXPECT_EQ(r.text, shown_value(c, k)) << "channel " << c << ", round " << k;
        }
        for (int i = 0; i < 5; ++i) {
            const Read r = read(f.status_panels[i]);
            EXPECT_EQ(r.name, QStringLiteral("Statusfeld %1").arg(i)) << "round " << k;
            EXPECT_EQ(r.value, f.status(i)) << "panel " << i << ", round " << k;
            EXPECT_EQ(r.text, f.status(i)) << "panel " << i << ", round " << k;
        }
        EXPECT_EQ(read(f.status_panels[0]).value, "08A" + wire_value(8, k)) << "the last reply line";
        pty.take();
    }
    // The recorder's clock stands still here, so every notice after the first waits for its timer: a few a second
    // at most, however fast the values come.
    const qint64 elapsed = running.elapsed();
    const auto bound = std::size_t(2 + elapsed / TextNotices::kPeriodMs);
    for (int c = 1; c <= 8; ++c) {
        const auto told = probe.about(f.channel_label[c]);
        ASSERT_FALSE(told.empty()) << c;
        EXPECT_LE(told.size(), bound) << "channel " << c << " over " << elapsed << " ms";
        EXPECT_EQ(told.front().text, shown_value(c, 1)) << c;
        // The held change goes out when its period ends; it carries the newest value.
        f.channel_label[c]->notices().release();
        const auto last = probe.about(f.channel_label[c]);
        EXPECT_EQ(last.back().text, shown_value(c, kRounds)) << c;
        EXPECT_LE(last.size(), bound + 1) << c;
    }
    f.status_panels[0]->notices().release();
    EXPECT_EQ(probe.about(f.status_panels[0]).back().text, "08A" + wire_value(8, kRounds));
    EXPECT_LE(probe.about(f.status_panels[0]).size(), bound + 1);
}

TEST_F(ReadableDisplays, NothingIsToldWhileNoToolListens) {
    probe.listening = false;
    TForm1& f = start();
    pty.put("01A+0001.0\r02A+0002.0\r");
    ASSERT_TRUE(test::pump_until([&] { return f.display_text(2) == QStringLiteral("2.000"); }));
    f.frame_timer->stop();
    f.repaint_frame();
    EXPECT_EQ(read(f.channel_label[2]).value, QStringLiteral("2.000"));
    EXPECT_TRUE(probe.notices.empty());
    for (int c = 1; c <= 8; ++c)
        EXPECT_FALSE(f.channel_label[c]->notices().holding()) << c;
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// The board paints under the displays; the mouse must still find each display itself, and the names the caption
// loader and the tests use lead to them.
TEST_F(ReadableDisplays, EachDisplayTakesItsOwnDoubleClickAboveTheBoard) {
    TForm1& f = start();
    f.show();
    for (int c : {3, 1, 8}) {
        Readout* d = f.channel_label[c];
        EXPECT_EQ(f.findChild<QWidget*>(QStringLiteral("Label%1").arg(c)), d);
        const QPoint centre = d->geometry().center();
        ASSERT_EQ(f.centralWidget()->childAt(centre), d) << c;
        QTest::mouseDClick(f.centralWidget()->childAt(centre), Qt::LeftButton, {}, d->rect().center());
        EXPECT_EQ(f.channels.selected_channel, c);
    }
}

} // namespace
} // namespace zel
