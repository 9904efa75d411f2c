// The name rules a Windows build lives by, checked here on plain text: drive roots, device names, port paths.
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Shared by DriveRoot and WindowsSerialPath: the text handed in and the text expected back.
struct NameCase {
    const char* name;
    QString input;
    QString expected;
};

class DriveRoot : public testing::TestWithParam<NameCase> {};

TEST_P(DriveRoot, IsTheDriveOrShareThePathStartsWith) {
    EXPECT_EQ(drive_root_of(GetParam().input), GetParam().expected);
}

// A drive gives its upper-cased letter plus a slash. A share gives server and share name with a
// trailing slash. Anything else gives "/", including the drive-relative "C:menue.cd".
INSTANTIATE_TEST_SUITE_P(
    Paths, DriveRoot,
    testing::Values(NameCase{"DriveFolder", "D:/bench/zel08", "D:/"}, NameCase{"LowerCaseDrive", "c:/work", "C:/"},
                    NameCase{"DriveItself", "E:/", "E:/"}, NameCase{"DriveWithoutSlash", "e:", "E:/"},
                    NameCase{"Share", "//server/messdaten/linie3", "//server/messdaten/"},
                    NameCase{"ShareItself", "//server/messdaten", "//server/messdaten/"},
                    // A server alone names no share; the device space is no drive.
                    NameCase{"ServerOnly", "//server", "/"}, NameCase{"DeviceSpace", "//./COM3", "/"},
                    NameCase{"LongPathSpace", "//?/C:/x", "/"}, NameCase{"Posix", "/home/pruefer", "/"},
                    NameCase{"DriveLetterFileName", "C:menue.cd", "/"}),
    [](const auto& info) { return info.param.name; });

// device is true when the last component is a reserved device name, whatever its case, extension
// or trailing blanks, or when the path lies in the device space.
struct DeviceCase {
    const char* name;
    QString path;
    bool device;
};

class WindowsDeviceName : public testing::TestWithParam<DeviceCase> {};

TEST_P(WindowsDeviceName, IsRefusedBeforeAnyOpen) {
    EXPECT_EQ(is_windows_device_name(GetParam().path), GetParam().device);
}

// Only the last component counts, so NUL/run1.asc is no device. COM1.asc is a device name and
// COM10.asc is not.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDeviceName,
    testing::Values(
        DeviceCase{"Nul", "NUL", true}, DeviceCase{"LowerCase", "con", true},
        DeviceCase{"WithExtension", "messung/com1.asc", true}, DeviceCase{"BackslashFolder", "ascii\\LPT1.TRF", true},
        DeviceCase{"TrailingBlanks", "aux .txt", true}, DeviceCase{"ConsoleInput", "CONIN$", true},
        DeviceCase{"DeviceSpace", "\\\\.\\pipe\\zel08", true}, DeviceCase{"DeviceSpaceSlashes", "//./COM12", true},
        DeviceCase{"PlainRecording", "run1.asc", false}, DeviceCase{"LongerName", "console.txt", false},
        DeviceCase{"PortNumberTooLong", "COM10.asc", false}, DeviceCase{"DeviceNameAsFolder", "NUL/run1.asc", false},
        DeviceCase{"NameContainsOne", "run_com1.asc", false}, DeviceCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

class WindowsSerialPath : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsSerialPath, OpensEveryPortNumber) {
    EXPECT_EQ(windows_serial_path(GetParam().input), GetParam().expected);
}

// COM with any number is upper-cased and prefixed with \\.\. A path already in the device space,
// another device, and "COM" without a number come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsSerialPath,
    testing::Values(NameCase{"FirstPort", "COM1", "\\\\.\\COM1"}, NameCase{"TwoDigits", "COM10", "\\\\.\\COM10"},
                    NameCase{"ThreeDigits", "COM255", "\\\\.\\COM255"}, NameCase{"LowerCase", "com3", "\\\\.\\COM3"},
                    NameCase{"AlreadyADevicePath", "\\\\.\\COM4", "\\\\.\\COM4"}, NameCase{"NoNumber", "COM", "COM"},
                    NameCase{"OtherDevice", "\\\\.\\USBSER000", "\\\\.\\USBSER000"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zel
