// TStringLoader, the caption loader that reads a window's texts from a language file.
#pragma once
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace zel {

enum class TStringLoaderOption {
    slAutoLoad = 0x1,    // load once the window has been built
    slAutoSave = 0x2,    // save when the window's design is stored
    slRuntimeOnly = 0x4, // neither of the two while the window is being designed
};
Q_DECLARE_FLAGS(TStringLoaderOptions, TStringLoaderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringLoaderOptions)

// Replaces the texts of every control of its window with texts from a language file keyed by control name
// and property name: section = the control's objectName, key = the property (Caption, Text, Hint ...); a
// list property has a section of its own (lb1Items), whose values are taken in file order. The window's own
// title is not in the file; the controls' texts are all the translation there is, so no table of words
// lives in the code.
//
// Which Qt property stands for which file key is decided by one table in strload.cpp. Our own components
// can add keys by declaring QString or QStringList Q_PROPERTYs with a capitalised name.
class TStringLoader : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoFileNameError =
        QStringLiteral("Es ist kein Name der Initialisierungsdatei angegeben");

    explicit TStringLoader(QWidget* owner);

    // The language file's path (backslashes allowed). Assigning an empty name also switches automatic
    // loading and saving off.
    class FileName {
    public:
        FileName& operator=(const QString& name);
        FileName& operator=(const FileName& other) { return *this = other.value_; }
        operator const QString&() const { return value_; }
        const QString& value() const { return value_; }
        bool isEmpty() const { return value_.isEmpty(); }

    private:
        friend class TStringLoader;
        explicit FileName(TStringLoader& loader) : loader_(loader) {}
        TStringLoader& loader_;
        QString value_;
    };
    FileName IniFileName{*this};

    TStringLoaderOptions Options() const { return options_; }
    // Automatic loading or saving without a file name is refused: the options stay as they were and
    // error() holds kNoFileNameError.
    bool SetOptions(TStringLoaderOptions options);
    const QString& error() const { return error_; }

    // Applies the file to the owner's controls. False without a file name, for a file that exists but
    // cannot be read, or on any failure on the way (texts already replaced stay replaced). A missing file
    // changes nothing and counts as success.
    bool Load();
    // Writes the current texts in the same layout; false without a file name or when a write fails.
    bool Save();

    // Hooks for the owner: after its controls are built, and when its design is stored.
    void Loaded(bool designing = false);
    void DesignStored(bool designing = false);

    // The controls the loader works on, in the window's order: named descendants of the owner, but not
    // the owner, other windows, the parts Qt builds inside a control, or the loader itself.
    QList<QObject*> components() const;

    // One text or list property of one control, as the file names it: a text property sits in section
    // `section` under key `key`; a list property is section `section` (control name + property name) with
    // one key per item, key + index.
    struct Slot {
        QString section;
        QString key;
        bool list = false;
        QStringList values; // the text, or the items
    };
    // The current texts of every control, in the order Save writes them.
    QList<Slot> texts() const;

private:
    bool run_auto(TStringLoaderOption which, bool designing);

    QWidget* owner_;
    TStringLoaderOptions options_;
    QString error_;
};

} // namespace zel
