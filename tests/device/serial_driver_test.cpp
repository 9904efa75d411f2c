// Tests of the serial port driver on pseudo-terminals.
#include "device/serialdrv.h"
#include "pty.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace zel {
namespace {

// A driver whose COM1 is a pseudo-terminal held by the test, through [Ports] of a scratch zel08.ini.
class SerialDriverTest : public ::testing::Test {
protected:
    // Runs before each test. A terminal that failed to open ends the test at once. Otherwise COM1
    // is mapped to the terminal and selected. The handler installed here checks that each block
    // names this driver as sender and holds at least one byte, then keeps a copy. Tests that
    // install their own handler lose these checks.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        map_com1(pty.path());
        port.setComPort(pnCOM1);
        port.OnReceiveData = [this](TSerialPortDriver* sender, const char* data, int32_t size) {
            EXPECT_EQ(sender, &port);
            EXPECT_GE(size, 1);
            blocks.emplace_back(data, size);
        };
    }
    // Overwrites the scratch settings file with a single [Ports] entry. A test may call it again
    // after SetUp to point COM1 somewhere else before opening.
    void map_com1(const QString& device) {
        scratch.write("zel08.ini", "[Ports]\r\nCOM1=" + device.toLatin1() + "\r\n");
    }
    // Joins all received blocks in arrival order, so a test can compare the whole stream however
    // it was split.
    QByteArray received() const {
        QByteArray all;
        for (const QByteArray& b : blocks)
            all += b;
        return all;
    }

    test::ScratchDir scratch;
    test::Pty pty;
    // Built before SetUp writes zel08.ini. The tests therefore rely on the [Ports] mapping being
    // read when a device name is needed, not at construction.
    TSerialPortDriver port{nullptr, "zel08.ini"};
    std::vector<QByteArray> blocks;
};

// A driver made without arguments, apart from the fixture's, shows the defaults: COM2, 9600 baud,
// 8 data bits, no parity, 1 stop bit, no handshaking, 2048-byte buffers, no polling delay, closed.
TEST_F(SerialDriverTest, InitialValues) {
    TSerialPortDriver fresh;
    EXPECT_EQ(fresh.comPort(), pnCOM2);
    EXPECT_EQ(fresh.comPortSpeed(), br9600);
    EXPECT_EQ(fresh.comPortDataBits(), db8BITS);
    EXPECT_EQ(fresh.comPortStopBits(), sb1BITS);
    EXPECT_EQ(fresh.comPortParity(), ptNONE);
    EXPECT_EQ(fresh.comPortHwHandshaking(), hhNONE);
    EXPECT_EQ(fresh.comPortSwHandshaking(), shNONE);
    EXPECT_EQ(fresh.comPortInBufSize(), 2048);
    EXPECT_EQ(fresh.comPortOutBufSize(), 2048);
    EXPECT_EQ(fresh.comPortPollingDelay(), 0);
    EXPECT_FALSE(fresh.IsPortOpen());
}

// Only COM1 is mapped. COM3 and the raw value 8 fall back to /dev/ttyS names.
TEST_F(SerialDriverTest, DeviceNamesFollowThePortsSection) {
    EXPECT_EQ(port.device_name(), pty.path());
    port.setComPort(pnCOM3);
    EXPECT_EQ(port.device_name(), "/dev/ttyS2");
    port.setComPort(8);
    EXPECT_EQ(port.device_name(), "/dev/ttyS8");
}

TEST_F(SerialDriverTest, OpenWriteReceiveClose) {
    ASSERT_TRUE(port.OpenPort());
    EXPECT_TRUE(port.IsPortOpen());
    EXPECT_TRUE(port.OpenPort()) << "open twice changes nothing";
    // The bytes are on the wire when WriteBytes returns, with no event loop in between.
    EXPECT_TRUE(port.WriteBytes("D0\r", 3));
    EXPECT_EQ(pty.take(500), "D0\r");
    pty.put("01A+1\r");
    // Received bytes are delivered through the event loop, so the test pumps it until all six
    // bytes have arrived, in however many blocks.
    ASSERT_TRUE(test::pump_until([&] { return received().size() == 6; }));
    EXPECT_EQ(received(), "01A+1\r");
    port.ClosePort();
    EXPECT_FALSE(port.IsPortOpen());
    // A second close of a closed port must do no harm, and a write afterwards must report failure.
    port.ClosePort();
    EXPECT_FALSE(port.WriteBytes("x", 1));
}

TEST_F(SerialDriverTest, PortNumberChangesOnlyWhileClosed) {
    ASSERT_TRUE(port.OpenPort());
    // Changing the port number while open is ignored: after closing, the driver still reports COM1
    // and can reopen the terminal.
    port.setComPort(pnCOM4);
    port.ClosePort();
    EXPECT_EQ(port.comPort(), pnCOM1);
    ASSERT_TRUE(port.OpenPort());
}

TEST_F(SerialDriverTest, MissingDeviceFailsToOpen) {
    // Remaps COM1, after SetUp, to a path in the scratch directory that does not exist.
    map_com1(scratch.file("no-such-tty"));
    EXPECT_FALSE(port.OpenPort());
    EXPECT_FALSE(port.IsPortOpen());
}

// 5000 bytes against the default 2048-byte receive size need at least three blocks. The test
// checks that they arrive complete and in order, and that no block is larger than that size.
TEST_F(SerialDriverTest, LargeBacklogArrivesInBlocksOfTheReceiveSize) {
    ASSERT_TRUE(port.OpenPort());
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char('0' + i % 10));
    pty.put(data);
    ASSERT_TRUE(test::pump_until([&] { return received().size() == 5000; }));
    EXPECT_EQ(received(), data);
    for (const QByteArray& b : blocks)
        EXPECT_LE(b.size(), 2048);
}

TEST_F(SerialDriverTest, SmallReceiveSize) {
    // Set before opening, so eight bytes need at least three blocks of at most three bytes.
    port.setComPortInBufSize(3);
    ASSERT_TRUE(port.OpenPort());
    pty.put("abcdefgh");
    ASSERT_TRUE(test::pump_until([&] { return received().size() == 8; }));
    for (const QByteArray& b : blocks)
        EXPECT_LE(b.size(), 3);
    // A size of 0 would swallow nothing forever; one byte at a time still gets through.
    blocks.clear();
    // Changed while the port is open, so the new size must take effect without reopening.
    port.setComPortInBufSize(0);
    pty.put("xy");
    ASSERT_TRUE(test::pump_until([&] { return received() == "xy"; }));
}

TEST_F(SerialDriverTest, HandlerMayCloseThePort) {
    ASSERT_TRUE(port.OpenPort());
    // With blocks of at most two bytes, six bytes would give three or more calls if reading went
    // on after the handler closed the port.
    port.setComPortInBufSize(2);
    // Replaces the fixture's handler, so the sender and size checks are not made here.
    port.OnReceiveData = [this](TSerialPortDriver*, const char* data, int32_t size) {
        blocks.emplace_back(data, size);
        port.ClosePort();
    };
    pty.put("abcdef");
    ASSERT_TRUE(test::pump_until([&] { return !blocks.empty(); }));
    // Goes on pumping with a condition that never holds, giving any further block time to arrive.
    test::pump_until([] { return false; }, 50);
    EXPECT_EQ(blocks.size(), 1u);
}

TEST_F(SerialDriverTest, LostDeviceClosesThePortAndSaysSo) {
    int lost = 0;
    port.OnPortLost = [&](TSerialPortDriver*) { ++lost; };
    ASSERT_TRUE(port.OpenPort());
    // Closing the terminal's side makes the device vanish under the open driver.
    pty.close();
    ASSERT_TRUE(test::pump_until([&] { return !port.IsPortOpen(); }));
    // The lost-port callback must fire exactly once, and further pumping must not fire it again.
    EXPECT_EQ(lost, 1);
    test::pump_until([] { return false; }, 50);
    EXPECT_EQ(lost, 1);
}

// Records each DTR and RTS change in call order and reports success, taking the place of the
// terminal's own line control.
struct RecordingLines final : ModemLines {
    std::vector<QString> calls;
    bool set_dtr(bool on) override {
        calls.push_back(on ? "DTR+" : "DTR-");
        return true;
    }
    bool set_rts(bool on) override {
        calls.push_back(on ? "RTS+" : "RTS-");
        return true;
    }
};

TEST_F(SerialDriverTest, OpenRaisesDtrAndLowersRtsUnlessHandshaking) {
    RecordingLines lines;
    port.set_modem_lines(&lines);
    ASSERT_TRUE(port.OpenPort());
    // Opening without handshaking raises DTR and then lowers RTS, in that order.
    EXPECT_EQ(lines.calls, (std::vector<QString>{"DTR+", "RTS-"}));
    lines.calls.clear();
    // Switching to RTS/CTS on an open port applies the lines again but leaves RTS alone, so only
    // DTR is set.
    port.setComPortHwHandshaking(hhRTSCTS);
    EXPECT_EQ(lines.calls, (std::vector<QString>{"DTR+"}));
    EXPECT_TRUE(port.SetRtsLine(true));
    EXPECT_TRUE(port.SetDtrLine(false));
    EXPECT_EQ(lines.calls.back(), "DTR-");
}

TEST_F(SerialDriverTest, TerminalRefusesModemLinesWithoutHarm) {
    ASSERT_TRUE(port.OpenPort());
    // A pseudo-terminal has no modem lines, so the request fails. The port must stay open and keep
    // writing.
    EXPECT_FALSE(port.SetDtrLine(true));
    EXPECT_TRUE(port.IsPortOpen());
    EXPECT_TRUE(port.WriteBytes("?\r", 2));
    EXPECT_EQ(pty.take(500), "?\r");
}

TEST_F(SerialDriverTest, LineSettingsCanChangeWhileOpen) {
    ASSERT_TRUE(port.OpenPort());
    // Steps through every speed ordinal, from the lowest to the highest, while the port is open.
    for (uint8_t s = br110; s <= br115200; ++s)
        port.setComPortSpeed(s);
    port.setComPortSpeed(200); // no such ordinal: ignored
    EXPECT_EQ(port.comPortSpeed(), br115200);
    port.setComPortParity(ptMARK);
    port.setComPortStopBits(sb1HALFBITS);
    port.setComPortDataBits(db5BITS);
    port.setComPortSwHandshaking(shXONXOFF);
    EXPECT_TRUE(port.IsPortOpen());
    port.setComPortPollingDelay(10);
    EXPECT_EQ(port.comPortPollingDelay(), 10);
}

} // namespace
} // namespace zel
