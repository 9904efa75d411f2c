// "Interface laden" writes the chosen interface into zel08.ini; a failed write keeps the file and is reported.
#include "app/application.h"
#include "device/sel_if.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "support/write_faults.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>

using namespace zel;

namespace {

// "Interface laden" on a full disk: the [Ports] mapping must survive and the operator hears of it.
TEST(InterfaceChoice, FailedSettingsWriteKeepsTheFileAndTellsTheOperator) {
    test::ScratchDir dir;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    QByteArray before = "[Parameter]\r\nIFNAME=VX3K\r\n[Ports]\r\n";
    for (int n = 1; n <= 16; ++n)
        before += "COM" + QByteArray::number(n) + "=" + dir.file("no-port").toUtf8() + "\r\n";
    dir.write("zel08.ini", before);
    {
        test::FileSizeLimit full(64);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(write_interface_name(settings_file_path(), "VX8"), write_error_text(EFBIG, settings_file_path()));
    }
    EXPECT_EQ(dir.read("zel08.ini"), before);

    auto app = std::make_unique<Zel08App>(Seams{prompts, clock, dir.path()});
    TForm1& f = app->form();
    f.Timer1->stop();
    prompts.dialog_answers.push_back([](QDialog&) { return QDialog::Accepted; });
    {
        test::FileSizeLimit full(64);
        f.BitBtn4Click();
    }
    const QString expected = write_error_text(EFBIG, settings_file_path());
    EXPECT_TRUE(std::any_of(prompts.records.begin(), prompts.records.end(),
                            [&](const auto& r) { return r.kind == u"message" && r.text == expected; }));
    EXPECT_EQ(dir.read("zel08.ini"), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"zel08.ini"}));
}

} // namespace
