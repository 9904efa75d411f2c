// Ttxt_input, the text input dialog that keeps a recording's comment.
#include "ui/txt_inp.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zel {

// Stacks Memo1 above the fixed-height Panel1, which holds the label and both buttons. The dialog
// installs itself as event filter on the memo and on both buttons, so FormKeyPress sees every key
// wherever the focus is.
Ttxt_input::Ttxt_input(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("txt_input"));
    setWindowTitle(QStringLiteral("Texteingabe"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(440, 200);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // One visible line is one stored and printed line, so the line limit means what the operator sees.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // QPlainTextEdit handles Enter itself and never passes it on to the dialog, so only this
    // filter can drop the line break before the memo inserts it.
    Memo1->installEventFilter(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Label1 = new QLabel(QStringLiteral("Maximal 5 Zeilen"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false); // Enter belongs to the text, never closes the dialog
        b->setFixedWidth(80);
        // The buttons are filtered too, so the line limit also applies to keys pressed while a
        // button has focus.
        b->installEventFilter(this);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(Label1);
    row->addStretch();
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Memo1);
    column->addWidget(Panel1);
}

QStringList Ttxt_input::lines() const {
    QStringList out = Memo1->toPlainText().split(u'\n');
    // split leaves an empty last element after a final line break, and it is dropped here.
    // "a\nb\n" gives two lines, and an empty memo gives [""], which becomes an empty list with
    // count 0.
    if (out.last().isEmpty()) out.removeLast();
    return out;
}

void Ttxt_input::set_lines(const QStringList& lines) {
    QString text = lines.join(u'\n');
    // join puts no separator after an empty last line, so one is added to let lines() give it
    // back. ["a",""] gives "a\n\n", which splits to ["a","",""] and comes back as ["a",""].
    if (!lines.isEmpty() && lines.last().isEmpty()) text += u'\n';
    Memo1->setPlainText(text);
}

int Ttxt_input::line_count() const {
    return static_cast<int>(lines().size());
}

bool Ttxt_input::FormKeyPress(int key) {
    // The cursor position is not looked at. Once lines() counts five, Enter is dropped anywhere in
    // the text, including after "1\n2\n3\n4\n5\n", which also counts five.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && line_count() >= kMaxLines;
}

void Ttxt_input::FormShow() {
    Memo1->setFocus();
}

bool Ttxt_input::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the key before the watched memo or button sees it.
    if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

void Ttxt_input::keyPressEvent(QKeyEvent* event) {
    // Catches keys that reach the dialog itself before QDialog's own Enter handling can run.
    if (FormKeyPress(event->key())) return;
    QDialog::keyPressEvent(event);
}

void Ttxt_input::showEvent(QShowEvent* event) {
    // The base class runs first, then the focus goes to the memo so typing lands in the text
    // straight away.
    QDialog::showEvent(event);
    FormShow();
}

} // namespace zel
