// Tests of the interface chooser.
#include "device/sel_if.h"
#include "support/fixtures.h"
#include "support/hostile_files.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <ostream>

namespace zel {
namespace {

// Fixture holding a scratch directory of definition files, scripted prompts that count beeps and
// answer shown dialogs, and the name the dialog writes its choice back into.
class Chooser : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    QString if_name = "VX3K";

    // Sorted so the checks do not depend on the order the directory lists its files.
    QStringList entries(TSelIfDlg& d) const {
        QStringList out;
        for (int i = 0; i < d.IfList->count(); ++i)
            out << d.IfList->item(i)->text();
        out.sort();
        return out;
    }
    // First entry starting with the given text, or null when none does.
    QListWidgetItem* entry(TSelIfDlg& d, const QString& start) const {
        return d.IfList->findItems(start, Qt::MatchStartsWith).value(0);
    }
};

// Choosing a pipe would write its name into the settings, and every later start would wait on it for good.
TEST_F(Chooser, OffersRegularFilesOnly) {
    // Only GOOD.VAL is a regular file; the pipe, endless device and directory named *.VAL must not
    // be offered.
    scratch.write("GOOD.VAL", "[PARAMETER]\r\n");
    for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev, test::Hostile::Directory})
        ASSERT_TRUE(test::plant(kind, scratch.file(QStringLiteral("EVIL%1.VAL").arg(int(kind)))));
    TSelIfDlg d(if_name, nullptr, &prompts);
    EXPECT_EQ(entries(d), QStringList{"GOOD" + QString(31, u' ')});
}

// Files ending in .VAL in either case are listed and notes.txt is not; the name is cut at its
// first point (A.B.VAL gives "A") and padded to 35 characters, or followed by one blank when
// longer.
TEST_F(Chooser, ListsDefinitionsPaddedTo35Characters) {
    for (const char* name :
         {"VX3K.VAL", "MY IF.VAL", "A.B.VAL", "low.val", "notes.txt", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ.VAL"})
        scratch.write(name, "[PARAMETER]\r\n");
    TSelIfDlg d(if_name, nullptr, &prompts);
    const QStringList e = entries(d);
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(e[0], "A" + QString(34, u' '));
    EXPECT_EQ(e[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ ") << "a long name gets its one blank only";
    EXPECT_EQ(e[2], "MY IF" + QString(30, u' '));
    EXPECT_EQ(e[3], "VX3K" + QString(31, u' '));
    EXPECT_EQ(e[4], "low" + QString(32, u' '));
    EXPECT_EQ(d.IfList->currentRow(), 0);
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_EQ(d.OKBtn->text(), "OK");
    EXPECT_EQ(d.CancelBtn->text(), "Abbrechen");
    EXPECT_EQ(d.windowTitle(), "Interface");
}

// A file to create, the entry to select by its start, and the name expected after OK.
struct Pick {
    const char* name;
    const char* file;
    const char* start;
    const char* if_name;
};
void PrintTo(const Pick& c, std::ostream* os) {
    *os << c.name;
}

class ChooserPick : public Chooser, public ::testing::WithParamInterface<Pick> {};

// The scripted answer selects the entry and presses OK; the stored name drops blanks, so "MY IF"
// becomes "MYIF".
TEST_P(ChooserPick, OkTakesTheEntryWithoutBlanks) {
    scratch.write(GetParam().file, "");
    TSelIfDlg d(if_name, nullptr, &prompts);
    prompts.dialog_answers.push_back([&](QDialog&) {
        d.IfList->setCurrentItem(entry(d, GetParam().start));
        d.OKBtn->click();
        return d.result();
    });
    EXPECT_EQ(prompts.exec(d), QDialog::Accepted);
    EXPECT_EQ(if_name, GetParam().if_name);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooserPick,
                         ::testing::Values(Pick{"Plain", "VX8K.VAL", "VX8K", "VX8K"},
                                           Pick{"BlankInside", "MY IF.VAL", "MY IF", "MYIF"},
                                           Pick{"TwoPoints", "A.B.VAL", "A", "A"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel leaves the name it was given.
TEST_F(Chooser, CancelKeepsTheName) {
    scratch.write("OTHER.VAL", "");
    TSelIfDlg d(if_name, nullptr, &prompts);
    prompts.dialog_answers.push_back([&](QDialog&) {
        d.CancelBtn->click();
        return d.result();
    });
    EXPECT_EQ(prompts.exec(d), QDialog::Rejected);
    EXPECT_EQ(if_name, "VX3K");
}

// An empty directory beeps once at creation and again when shown; OK on the empty list clears the
// name, yet the dialog returns Rejected.
TEST_F(Chooser, NoDefinitionsBeepsAndOkEmptiesTheName) {
    TSelIfDlg d(if_name, nullptr, &prompts);
    EXPECT_EQ(prompts.beeps, 1) << "at creation";
    prompts.dialog_answers.push_back([&](QDialog&) {
        d.OKBtnClick();
        return d.result();
    });
    EXPECT_EQ(prompts.exec(d), QDialog::Rejected);
    EXPECT_EQ(prompts.beeps, 2) << "and each time it is shown";
    EXPECT_EQ(d.IfList->count(), 0);
    EXPECT_EQ(if_name, "");
}

// TWO.VAL is written after construction but is listed when shown, so the list is read again on
// each show.
TEST_F(Chooser, ListIsRebuiltEachTimeItIsShown) {
    scratch.write("ONE.VAL", "");
    TSelIfDlg d(if_name, nullptr, &prompts);
    scratch.write("TWO.VAL", "");
    prompts.dialog_answers.push_back([&](QDialog&) { return int(QDialog::Rejected); });
    prompts.exec(d);
    EXPECT_EQ(d.IfList->count(), 2);
}

} // namespace
} // namespace zel
