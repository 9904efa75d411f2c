// zel08-ask: the launcher's dialogs on the desktop (a note, a yes/no question, a choice from a list).
//   zel08-ask info <title> <text>
//   zel08-ask question <title> <text> <yes button> <no button>   exit status 0 = yes, 1 = no
//   zel08-ask choose <title> <text> <item>...                    prints the chosen item; exit status 1 = none
// Our own small program rather than a desktop's dialog tool: it is there wherever the recorder is, speaks the
// system's language through Qt's catalog like the recorder, and looks the same on every desktop.
#include "platform/qt_translations.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: zel08-ask info TITLE TEXT | question TITLE TEXT YES NO | choose TITLE TEXT ITEM...\n", stderr);
    return 2;
}

int choose(const QString& title, const QString& text, const QStringList& items) {
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto* list = new QListWidget;
    list->addItems(items);
    list->setCurrentRow(0);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 40);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return 1;
    std::fputs(list->currentItem()->text().toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    zel::install_qt_translations();
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 3) return usage();
    const QString& mode = args[0];
    const QString& title = args[1];
    const QString& text = args[2];
    if (mode == u"info") {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
        return 0;
    }
    if (mode == u"question" && args.size() == 5) {
        QMessageBox box(QMessageBox::Question, title, text);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton* yes = box.addButton(args[3], QMessageBox::YesRole);
        QPushButton* no = box.addButton(args[4], QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? 0 : 1;
    }
    if (mode == u"choose" && args.size() > 3) return choose(title, text, args.mid(3));
    return usage();
}
