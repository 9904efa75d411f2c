// Ttxt_input, the text input dialog that keeps a recording's comment.
#pragma once
#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zel {

// The text input dialog "Texteingabe": the single store of a recording's free comment. Memo1 keeps its
// text between openings, also after Cancel; saving, loading and printing read and write it directly.
// Enter starts no sixth line.
class Ttxt_input : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;

    explicit Ttxt_input(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;       // "Maximal 5 Zeilen"
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Abbrechen

    // Memo1's lines as the field counts them: an empty last line after a final line break is no line.
    QStringList lines() const;
    void set_lines(const QStringList& lines);
    int line_count() const;

    // Key preview: sees every key before the controls; true when the key is discarded.
    bool FormKeyPress(int key);
    void FormShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace zel
