// An open file against what its name leads to after others renamed, replaced or linked it.
#include "platform/file_identity.h"

#include "support/fixtures.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace zel {
namespace {

struct IdentityCase {
    const char* name;
    std::function<void(test::ScratchDir&)> meanwhile; // done to the folder while "own.trf" is open
    bool still;
};

class StillNamed : public testing::TestWithParam<IdentityCase> {};

TEST_P(StillNamed, TellsWhetherTheNameLeadsToTheOpenFile) {
    test::ScratchDir dir;
    QFile file(dir.file("own.trf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    GetParam().meanwhile(dir);
    EXPECT_EQ(still_named(file), GetParam().still);
}

INSTANTIATE_TEST_SUITE_P(
    FileIdentity, StillNamed,
    testing::Values(IdentityCase{"Untouched", [](test::ScratchDir&) {}, true},
                    IdentityCase{"RenamedAway",
                                 [](test::ScratchDir& d) { QFile::rename(d.file("own.trf"), d.file("x")); }, false},
                    IdentityCase{"ReplacedByAnotherFile",
                                 [](test::ScratchDir& d) {
                                     QFile::rename(d.file("own.trf"), d.file("moved.trf"));
                                     d.write("own.trf", "foreign\r\n");
                                 },
                                 false},
                    // A link to the open file is still not the file: removing the name would remove the link.
                    IdentityCase{"ReplacedByALinkToIt",
                                 [](test::ScratchDir& d) {
                                     QFile::rename(d.file("own.trf"), d.file("moved.trf"));
                                     QFile::link(d.file("moved.trf"), d.file("own.trf"));
                                 },
                                 false}),
    [](const auto& info) { return info.param.name; });

TEST(FileIdentity, AClosedFileIsNeverTakenForTheOneNamed) {
    test::ScratchDir dir;
    dir.write("own.trf", "");
    QFile file(dir.file("own.trf"));
    EXPECT_FALSE(still_named(file));
}

} // namespace
} // namespace zel
