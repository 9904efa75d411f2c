// Tests of the message and text-input dialogs.
#include "support/fixtures.h"
#include "ui/helper.h"
#include "ui/txt_inp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zel {
namespace {

// Sends only the key press, with no release, straight to target through sendEvent, so the widget
// and any event filter on it have handled the key before press returns; text is the character the
// key would type.
void press(QWidget* target, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
}

// show_message runs the dialog once through prompts; the recorded title is expected to be
// Bestätigen even though another title was set just before, so the call sets its own title instead
// of keeping the caller's.
TEST(MessageDialog, ShowsTextUnderTheFixedTitle) {
    test::ScriptedPrompts prompts;
    Thelper_form dialog(prompts);
    dialog.setWindowTitle(QStringLiteral("Something else"));
    QString shown;
    // The queued answer is handed the dialog while it runs: it reads Label1 before clicking
    // BitBtn1, so shown holds the text on display, and it returns the result that click left,
    // which is expected to be Accepted.
    prompts.dialog_answers.push_back([&](QDialog& d) {
        shown = static_cast<Thelper_form&>(d).Label1->text();
        static_cast<Thelper_form&>(d).BitBtn1->click();
        return d.result();
    });
    dialog.show_message(QStringLiteral("Aufzeichnung beendet"));
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, "exec");
    EXPECT_EQ(prompts.records[0].title, "Bestätigen");
    EXPECT_EQ(shown, "Aufzeichnung beendet");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// One row of the Enter table: text is the field's content before the key, key the key code sent,
// after the content expected once the key is handled; name labels the row through PrintTo and the
// instantiation's name generator.
struct EnterCase {
    const char* name;
    QString text;
    int key;
    QString after;
};
void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}

class TextInputEnter : public testing::TestWithParam<EnterCase> {};

// The key goes to the text field with the cursor at the end, as when the operator types.
TEST_P(TextInputEnter, FiveLineLimit) {
    Ttxt_input dialog;
    dialog.Memo1->setPlainText(GetParam().text);
    dialog.Memo1->moveCursor(QTextCursor::End);
    // Return and keypad Enter both carry \r as their text, so those rows differ only in key code;
    // Key_A carries a, so the last row shows an ordinary key being typed.
    const QString typed = GetParam().key == Qt::Key_A ? QStringLiteral("a") : QStringLiteral("\r");
    press(dialog.Memo1, GetParam().key, typed);
    EXPECT_EQ(dialog.Memo1->toPlainText(), GetParam().after);
}

// Lines are counted as lines() counts them, where a trailing empty block is no line: 1\n2\n3\n4\n
// holds four lines and Enter adds an empty fifth, while \n\n\n\n\n holds five empty ones and Enter
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, TextInputEnter,
    testing::Values(EnterCase{"FourLinesEnterStartsTheFifth", "1\n2\n3\n4", Qt::Key_Return, "1\n2\n3\n4\n"},
                    EnterCase{"FiveLinesEnterDiscarded", "1\n2\n3\n4\n5", Qt::Key_Return, "1\n2\n3\n4\n5"},
                    EnterCase{"KeypadEnterDiscardedToo", "1\n2\n3\n4\n5", Qt::Key_Enter, "1\n2\n3\n4\n5"},
                    EnterCase{"EmptyLastLineIsNoLine", "1\n2\n3\n4\n", Qt::Key_Return, "1\n2\n3\n4\n\n"},
                    EnterCase{"FiveWithEmptyLastLineDiscarded", "1\n2\n3\n4\n5\n", Qt::Key_Return, "1\n2\n3\n4\n5\n"},
                    EnterCase{"EmptyLinesCount", "\n\n\n\n\n", Qt::Key_Return, "\n\n\n\n\n"},
                    EnterCase{"OtherKeysNotLimited", "1\n2\n3\n4\n5\n6", Qt::Key_A, "1\n2\n3\n4\n5\n6a"}),
    [](const testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

// With five lines, Return sent to BitBtn1 neither accepts the dialog nor adds a line, so the
// dialog is expected to catch the key before the button acts on it and apply the same limit.
TEST(TextInput, KeyPreviewSeesEnterOnTheButtons) {
    Ttxt_input dialog;
    dialog.Memo1->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    press(dialog.BitBtn1, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(dialog.Memo1->toPlainText(), "1\n2\n3\n4\n5");
}

// The first run types Kommentar and cancels; the second run on the same dialog object must still
// see it, so Reject restores no earlier text, and lines() reads the field after Accept.
TEST(TextInput, TextStaysBetweenOpeningsAlsoAfterCancel) {
    test::ScriptedPrompts prompts;
    Ttxt_input dialog;
    QWidget* focused = nullptr;
    prompts.dialog_answers.push_back([&](QDialog& d) {
        focused = d.focusWidget();
        auto& t = static_cast<Ttxt_input&>(d);
        t.Memo1->setPlainText(QStringLiteral("Kommentar"));
        t.BitBtn2->click();
        return d.result();
    });
    EXPECT_EQ(prompts.exec(dialog), QDialog::Rejected);
    EXPECT_EQ(focused, dialog.Memo1) << "the text field has the focus on showing";

    QString seen;
    prompts.dialog_answers.push_back([&](QDialog& d) {
        seen = static_cast<Ttxt_input&>(d).Memo1->toPlainText();
        static_cast<Ttxt_input&>(d).BitBtn1->click();
        return d.result();
    });
    EXPECT_EQ(prompts.exec(dialog), QDialog::Accepted);
    EXPECT_EQ(seen, "Kommentar");
    EXPECT_EQ(dialog.lines(), QStringList({"Kommentar"}));
}

// Each row pairs field text with the lines() expected, then set_lines writes the list back and
// must read the same; only one final newline is dropped, so a\n\n gives a and an empty line, \n
// one empty line, and the empty text no lines.
TEST(TextInput, LinesAsTheFieldCountsThem) {
    Ttxt_input dialog;
    const std::pair<QString, QStringList> cases[] = {
        {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\n\n", {"a", ""}}, {"\n", {""}}, {"a\nb", {"a", "b"}}};
    for (const auto& [text, lines] : cases) {
        dialog.Memo1->setPlainText(text);
        EXPECT_EQ(dialog.lines(), lines) << qPrintable(text);
        dialog.set_lines(lines);
        EXPECT_EQ(dialog.lines(), lines) << "written back: " << qPrintable(text);
    }
}

} // namespace
} // namespace zel
