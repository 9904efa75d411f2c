// Main window: saving and loading recordings, the printed report and the clipboard.
#include "app/application.h"
#include "app/unit1.h"
#include "output/recording_set.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "ui/textutil.h"
#include "ui/txt_inp.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>

#include <exception>

namespace zel {
void TForm1::connect_output_handlers() {
    connect(BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(Button13, &QPushButton::clicked, this, &TForm1::Button13Click);
}

void TForm1::BitBtn7Click() {
    const QString chosen = with_bitmap_extension(
        seams().prompts.save_file(this, QStringLiteral("Speichern unter"), kSaveFilter, kSaveDefaultName));
    // An empty name means the chooser was cancelled, and nothing is written.
    if (chosen.isEmpty()) return;
    // A failed picture save ends here, before any comment or sample file.
    if (report_error(save_chart_bitmap(chart_bitmap, chosen))) return;
    // The comment and sample files are named from this base, so all files of one save share it.
    const QString base = recording_base_name(chosen);
    set_status(4, base);
    plant_event(QStringLiteral("saved"), base);

    Ttxt_input& dialog = *windows()->txt_input;
    dialog.set_lines(
        prepare_comment_lines(dialog.lines(), output.comment_loaded, Combo1->currentText(), Edit1->text()));
    dialog.Label1->hide();
    // The hint label is hidden only while the comment dialog runs; the guard shows it again on
    // every way out of this method.
    const auto show_hint = qScopeGuard([&dialog] { dialog.Label1->show(); });
    // A cancelled comment dialog writes no comment file but still goes on to the data question;
    // only a failed comment write ends the save here.
    if (seams().prompts.exec(dialog) == QDialog::Accepted && report_error(save_comment_file(base, dialog.lines())))
        return;
    if (!seams().prompts.confirm(this, windowTitle(), QStringLiteral("Daten auch speichern"))) return;
    PerChannel<bool> ticked(false);
    for (int c = 1; c <= kChannels; ++c)
        ticked[c] = channel_check[c]->isChecked();
    // Only the histories of ticked channels are written.
    report_error(save_sample_files(base, history.channel_history, ticked));
}

void TForm1::BitBtn8Click() {
    const QString chosen = seams().prompts.open_file(this, QStringLiteral("Öffnen"), kOpenFilter, kOpenDefaultName);
    if (chosen.isEmpty()) return;
    LoadResult loaded = read_recording(chosen);
    // A load without a set is reported and leaves the chart, fields and histories unchanged.
    if (!loaded.set) {
        report_error(loaded.error);
        return;
    }
    LoadedRecording& set = *loaded.set;
    copy_loaded_picture(chart_bitmap, set.picture);
    chart_changed();
    set_status(4, set.base);
    plant_event(QStringLiteral("loaded"), set.base);
    if (set.text) {
        Combo1->setCurrentText(set.text->inspector);
        Edit1->setText(set.text->batch);
        windows()->txt_input->set_lines(set.text->comment_lines);
        output.comment_loaded = true;
    }
    // Only channels present in the loaded set replace their history; the others keep theirs.
    for (int c = 1; c <= kChannels; ++c)
        if (set.samples[c]) history.channel_history[c] = std::move(*set.samples[c]);
    // The record switch is greyed out once a recording has been loaded.
    CheckBox9->setEnabled(false);
}

void TForm1::BitBtn3Click() {
    std::unique_ptr<QPrinter> printer;
    // A direct print needs both the option and an existing default printer; in every other case
    // the report goes to a PDF file.
    const QPrinterInfo info = output.use_default_printer ? QPrinterInfo::defaultPrinter() : QPrinterInfo();
    if (!info.isNull()) {
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        // Chosen before the pause, so that a cancelled choice leaves the request cycle alone.
        QString file =
            seams().prompts.save_file(this, QStringLiteral("Bericht speichern unter"), kPdfFilter, kPdfDefaultName);
        if (file.isEmpty()) return;
        // A name without suffix gets one: "bericht" becomes "bericht.pdf".
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
        printer = make_pdf_printer(file);
    }

    QString error;
    print_paused([&] {
        ReportRequest request;
        request.header.inspector = Combo1->currentText();
        request.header.batch = Edit1->text();
        request.date = date_text(seams().clock.now());
        request.inspector_caption = caption_list(6);
        request.batch_caption = caption_list(7);
        // The comment is asked only when the report requests it, with the lines prepared as for a
        // save.
        request.ask_comment = [this]() -> std::optional<QStringList> {
            Ttxt_input& dialog = *windows()->txt_input;
            dialog.set_lines(
                prepare_comment_lines(dialog.lines(), output.comment_loaded, Combo1->currentText(), Edit1->text()));
            if (seams().prompts.exec(dialog) != QDialog::Accepted) return std::nullopt;
            return dialog.lines();
        };
        // The chart is fetched when the report draws it, not when the request is built.
        request.chart = [this] { return chart_bitmap; };
        // The pause must end whatever happens while the report is made.
        try {
            error = print_report(*printer, request);
        } catch (const std::exception&) {
            error = kPrinterErrorText;
        }
        Button2->setFocus();
    });
    // The error is shown only after the pause has ended, so the request cycle runs again while the
    // message box is open.
    report_error(error);
}

void TForm1::Button13Click() {
    // The whole chart bitmap goes to the clipboard as an image, at its own size.
    QGuiApplication::clipboard()->setImage(chart_bitmap);
}

} // namespace zel
