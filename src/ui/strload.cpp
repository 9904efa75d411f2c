// TStringLoader, the caption loader that reads a window's texts from a language file.
#include "ui/strload.h"

#include "platform/cp1252.h"
#include "platform/file_reader.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>

#include <exception>

namespace zel {
namespace {

// Key names of a list section are read into a buffer of this many bytes (each name ends with a NUL and
// the list with one more), as the platform's reader does; keys beyond it are not seen.
constexpr qsizetype kKeyNameBuffer = 8192;

// Returns nullptr when o is not a T, which is what every applies test in the tables below checks.
template <class T> T* as(QObject* o) {
    return qobject_cast<T*>(o);
}
template <class T> const T* as(const QObject* o) {
    return qobject_cast<const T*>(o);
}

// A label that shows a picture is an image, not a caption: a text would wipe the picture.
const QLabel* text_label(const QObject* o) {
    const QLabel* l = as<QLabel>(o);
    // A label showing a pixmap or a movie gets no Caption entry at all, so Save writes none for it
    // and Load sets none.
    return l && l->pixmap().isNull() && !l->movie() ? l : nullptr;
}

void set_label_text(QLabel* l, const QString& text) {
    // A label sized to its text keeps fitting it, as the designer's auto-size labels do.
    const bool fitted = l->size() == l->sizeHint();
    l->setText(text);
    if (fitted) l->adjustSize();
}

// Lines as a memo counts them: an empty last line after a final line break is no line.
QStringList memo_lines(const QString& text) {
    // split always yields at least one element, so last() is safe: "a\nb\n" gives a, b and a
    // trailing empty string, which is removed, and an empty text gives no lines at all.
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString memo_text(const QStringList& lines) {
    QString text = lines.join(u'\n');
    // This reverses memo_lines: the lines a and an empty one join to "a\n", and the extra break
    // makes "a\n\n", which memo_lines splits back into a and an empty line.
    if (!lines.isEmpty() && lines.last().isEmpty()) text += u'\n';
    return text;
}

QStringList combo_items(const QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items.append(c->itemText(i));
    return items;
}

QStringList list_items(const QListWidget* l) {
    QStringList items;
    for (int i = 0; i < l->count(); ++i)
        items.append(l->item(i)->text());
    return items;
}

// One file key for one kind of control; get and set cast without checking, so they may only be
// called on an object for which applies returned true.
struct TextProperty {
    const char* key;
    bool (*applies)(const QObject*);
    QString (*get)(const QObject*);
    void (*set)(QObject*, const QString&);
};

// The same for properties held as a list of items, where each item is stored under its own
// numbered key.
struct ListProperty {
    const char* key;
    bool (*applies)(const QObject*);
    QStringList (*get)(const QObject*);
    void (*set)(QObject*, const QStringList&);
};

// The one place that says which Qt property a key of the language file stands for.
const TextProperty kTextProperties[] = {
    {"Caption", [](const QObject* o) { return text_label(o) != nullptr; },
     [](const QObject* o) { return text_label(o)->text(); },
     [](QObject* o, const QString& v) { set_label_text(as<QLabel>(o), v); }},
    {"Caption", [](const QObject* o) { return as<QAbstractButton>(o) != nullptr; },
     [](const QObject* o) { return as<QAbstractButton>(o)->text(); },
     [](QObject* o, const QString& v) { as<QAbstractButton>(o)->setText(v); }},
    {"Caption", [](const QObject* o) { return as<QGroupBox>(o) != nullptr; },
     [](const QObject* o) { return as<QGroupBox>(o)->title(); },
     [](QObject* o, const QString& v) { as<QGroupBox>(o)->setTitle(v); }},
    {"Caption", [](const QObject* o) { return as<QAction>(o) != nullptr; },
     [](const QObject* o) { return as<QAction>(o)->text(); },
     [](QObject* o, const QString& v) { as<QAction>(o)->setText(v); }},
    {"Text", [](const QObject* o) { return as<QLineEdit>(o) != nullptr; },
     [](const QObject* o) { return as<QLineEdit>(o)->text(); },
     [](QObject* o, const QString& v) { as<QLineEdit>(o)->setText(v); }},
    {"Text", [](const QObject* o) { return as<QComboBox>(o) != nullptr; },
     [](const QObject* o) { return as<QComboBox>(o)->currentText(); },
     [](QObject* o, const QString& v) {
         auto* c = as<QComboBox>(o);
         if (c->isEditable())
             c->setEditText(v);
         else
             c->setCurrentText(v); // a drop-down list only takes one of its items
     }},
    {"Hint", [](const QObject* o) { return o->isWidgetType(); },
     [](const QObject* o) { return static_cast<const QWidget*>(o)->toolTip(); },
     [](QObject* o, const QString& v) { static_cast<QWidget*>(o)->setToolTip(v); }},
    {"Hint", [](const QObject* o) { return as<QAction>(o) != nullptr; },
     [](const QObject* o) { return as<QAction>(o)->toolTip(); },
     [](QObject* o, const QString& v) { as<QAction>(o)->setToolTip(v); }},
    {"Title", [](const QObject* o) { return as<QFileDialog>(o) != nullptr; },
     [](const QObject* o) { return as<QFileDialog>(o)->windowTitle(); },
     [](QObject* o, const QString& v) { as<QFileDialog>(o)->setWindowTitle(v); }},
    {"Filter", [](const QObject* o) { return as<QFileDialog>(o) != nullptr; },
     [](const QObject* o) { return as<QFileDialog>(o)->nameFilters().join(QStringLiteral(";;")); },
     [](QObject* o, const QString& v) { as<QFileDialog>(o)->setNameFilter(v); }},
    {"FileName", [](const QObject* o) { return as<QFileDialog>(o) != nullptr; },
     [](const QObject* o) {
         // Only the base name of the first selected file is kept, and the text is empty when
         // nothing is selected.
         const QStringList files = as<QFileDialog>(o)->selectedFiles();
         return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
     },
     [](QObject* o, const QString& v) { as<QFileDialog>(o)->selectFile(v); }},
    {"DefaultExt", [](const QObject* o) { return as<QFileDialog>(o) != nullptr; },
     [](const QObject* o) { return as<QFileDialog>(o)->defaultSuffix(); },
     [](QObject* o, const QString& v) { as<QFileDialog>(o)->setDefaultSuffix(v); }},
};

// One object may match several entries across both tables: a QLabel takes Caption and Hint, and a
// combo box takes Items, Text and Hint.
const ListProperty kListProperties[] = {
    {"Items", [](const QObject* o) { return as<QListWidget>(o) != nullptr; },
     [](const QObject* o) { return list_items(as<QListWidget>(o)); },
     [](QObject* o, const QStringList& v) {
         auto* l = as<QListWidget>(o);
         l->clear();
         l->addItems(v);
     }},
    {"Items", [](const QObject* o) { return as<QComboBox>(o) != nullptr; },
     [](const QObject* o) { return combo_items(as<QComboBox>(o)); },
     [](QObject* o, const QStringList& v) {
         auto* c = as<QComboBox>(o);
         c->clear();
         c->addItems(v);
     }},
    {"Lines", [](const QObject* o) { return as<QPlainTextEdit>(o) != nullptr; },
     [](const QObject* o) { return memo_lines(as<QPlainTextEdit>(o)->toPlainText()); },
     [](QObject* o, const QStringList& v) { as<QPlainTextEdit>(o)->setPlainText(memo_text(v)); }},
    {"Lines", [](const QObject* o) { return as<QTextEdit>(o) != nullptr; },
     [](const QObject* o) { return memo_lines(as<QTextEdit>(o)->toPlainText()); },
     [](QObject* o, const QStringList& v) { as<QTextEdit>(o)->setPlainText(memo_text(v)); }},
};

// Our own components publish texts as capitalised QString / QStringList properties of their own classes.
QList<QMetaProperty> own_properties(const QObject* o, QMetaType::Type type) {
    // Walks from the most derived class up through its bases and keeps only classes whose name
    // starts with zel::; starting each class at propertyOffset lists every property once, under
    // the class that declares it.
    QList<QMetaProperty> out;
    for (const QMetaObject* mo = o->metaObject(); mo; mo = mo->superClass()) {
        if (!QByteArrayView(mo->className()).startsWith("zel::")) continue;
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            const QByteArrayView name(p.name());
            // A capitalised first letter marks a file key; Name is left out, and read-only
            // properties are skipped because Load could not write them back.
            if (p.metaType().id() == type && !name.isEmpty() && QChar(name[0]).isUpper() && name != "Name" &&
                p.isWritable())
                out.append(p);
        }
    }
    return out;
}

// Controls that Qt builds from parts of their own: their children are no components.
bool is_compound(const QObject* o) {
    // Only the control's children are left out; the control itself is still collected when it has
    // a name.
    return as<QAbstractButton>(o) || as<QLabel>(o) || as<QLineEdit>(o) || as<QComboBox>(o) ||
           as<QAbstractScrollArea>(o) || as<QAbstractSpinBox>(o) || as<QAbstractSlider>(o) || as<QStatusBar>(o) ||
           as<QProgressBar>(o) || as<QTabBar>(o) || as<QFileDialog>(o);
}

// Depth-first in children() order. A window other than a file dialog is skipped with its whole
// subtree. An unnamed or qt_ child is not collected, but its children are still searched.
// Non-widget children such as actions are collected without descending into them.
void collect(const QObject* parent, const QObject* skip, const QWidget* central, QList<QObject*>& out) {
    for (QObject* child : parent->children()) {
        if (child == skip) continue;
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w && w->isWindow() && !as<QFileDialog>(child)) continue; // a window of its own
        const QString& name = child->objectName();
        // The central widget of a main window is left out itself, but the recursion below still
        // reaches its children.
        if (!name.isEmpty() && !name.startsWith(u"qt_") && child != central) out.append(child);
        if (w && !is_compound(child)) collect(child, skip, central, out);
    }
}

// A value as the file keeps it: one line, and quoted where the reader would otherwise strip blanks or quotes.
QString file_value(QString v) {
    // Line breaks become blanks because a value must fit on one line. A value with a leading or
    // trailing blank, or one wrapped in matching quotes such as 'x', is wrapped in double quotes;
    // a lone quote character of size 1 is left as it is.
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    if (v.isEmpty()) return v;
    const bool blanks = v.front().isSpace() || v.back().isSpace();
    const bool quoted = v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    return blanks || quoted ? u'"' + v + u'"' : v;
}

// A value as the platform's reader hands it over: a C string ends at its first NUL.
QString read_value(const QString& v) {
    const qsizetype nul = v.indexOf(QChar(0));
    return nul < 0 ? v : v.left(nul);
}

std::optional<QString> header_of(const QByteArray& line) {
    // Decoded from cp1252 and trimmed, so an indented "  [ lb1Items ]" yields lb1Items. Without a
    // closing bracket, the rest of the line is the name; a line not starting with [ gives nullopt.
    const QString t = from_cp1252(line).trimmed();
    if (!t.startsWith(u'[')) return std::nullopt;
    qsizetype close = t.indexOf(u']');
    if (close < 0) close = t.size();
    return t.sliced(1, close - 1).trimmed();
}

// Drops the named sections (header and entries) from the file, so a list saved with fewer items than the
// file held does not come back with the old tail.
bool drop_sections(const QString& path, const QStringList& sections) {
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    f.close();
    QByteArray kept;
    bool dropping = false, dropped = false;
    // Lines are cut after each '\n', which stays part of the line, so kept lines are copied byte
    // for byte; text before the first header is always kept.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(start, end - start);
        start = end;
        // Only a header line changes the state, and the entries after it are dropped or kept along
        // with it; section names match ignoring case.
        if (const auto name = header_of(line)) dropping = sections.contains(*name, Qt::CaseInsensitive);
        if (dropping)
            dropped = true;
        else
            kept += line;
    }
    // The file is rewritten only when a section was dropped; the result of write_file_atomic
    // counts as success when it is empty.
    return !dropped || write_file_atomic(path, kept).isEmpty();
}

// The values of a list section in file order, as far as the key-name buffer reaches.
QStringList list_values(const IniFile& ini, const QString& section) {
    // values[i] is taken as the value of keys[i], so the item order is the file's order, not the
    // digits in the key names.
    const QStringList keys = ini.keys(section);
    const QStringList values = ini.values(section);
    QStringList out;
    qsizetype used = 1; // the list's closing NUL
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Each key costs its cp1252 length plus its NUL. With 7-byte keys, 1 + 1170 × 7 = 8191
        // still fits, but a 1171st key would need 8198, so the list ends there.
        used += to_cp1252(keys[i]).size() + 1;
        if (used > kKeyNameBuffer) break;
        out.append(read_value(values[i]));
    }
    return out;
}

} // namespace

TStringLoader::FileName& TStringLoader::FileName::operator=(const QString& name) {
    if (name == value_) return *this;
    value_ = name;
    // Only slAutoLoad and slAutoSave are cleared; slRuntimeOnly and error() keep their state.
    if (value_.isEmpty())
        loader_.options_ &= ~TStringLoaderOptions(TStringLoaderOption::slAutoLoad | TStringLoaderOption::slAutoSave);
    return *this;
}

TStringLoader::TStringLoader(QWidget* owner) : QObject(owner), owner_(owner) {
    // Parented to the owner, so the loader is deleted with it; components() leaves the loader out
    // by pointer, whatever its name.
    setObjectName(QStringLiteral("StringLoader1"));
}

bool TStringLoader::SetOptions(TStringLoaderOptions options) {
    // Only the two automatic flags need a file name; slRuntimeOnly alone, or no flags at all, is
    // always accepted and clears error().
    if (IniFileName.isEmpty() && (options & (TStringLoaderOption::slAutoLoad | TStringLoaderOption::slAutoSave))) {
        error_ = kNoFileNameError;
        return false;
    }
    error_.clear();
    options_ = options;
    return true;
}

bool TStringLoader::run_auto(TStringLoaderOption which, bool designing) {
    if (!options_.testFlag(which)) return true;
    // A flag that is off counts as success, and at design time slRuntimeOnly turns both hooks into
    // no-ops.
    if (designing && options_.testFlag(TStringLoaderOption::slRuntimeOnly)) return true;
    // This records kNoFileNameError as SetOptions does; on success, error() is left as it was.
    if (IniFileName.isEmpty()) {
        error_ = kNoFileNameError;
        return false;
    }
    return which == TStringLoaderOption::slAutoLoad ? Load() : Save();
}

void TStringLoader::Loaded(bool designing) {
    // The result is dropped, and of Load's failures only a missing file name shows up in error().
    run_auto(TStringLoaderOption::slAutoLoad, designing);
}

void TStringLoader::DesignStored(bool designing) {
    run_auto(TStringLoaderOption::slAutoSave, designing);
}

QList<QObject*> TStringLoader::components() const {
    QList<QObject*> out;
    if (!owner_) return out;
    // Only a QMainWindow has a central widget to leave out; for any other owner, nullptr matches
    // no child.
    const auto* main = qobject_cast<const QMainWindow*>(owner_);
    collect(owner_, this, main ? main->centralWidget() : nullptr, out);
    return out;
}

QList<TStringLoader::Slot> TStringLoader::texts() const {
    QList<Slot> out;
    // For each control the order is the text table, its own QString properties, the list table,
    // then its own QStringList properties; a text slot holds its one text as values[0].
    for (const QObject* c : components()) {
        const QString name = c->objectName();
        for (const TextProperty& p : kTextProperties)
            if (p.applies(c)) out.append({name, QLatin1String(p.key), false, {p.get(c)}});
        for (const QMetaProperty& p : own_properties(c, QMetaType::QString))
            out.append({name, QLatin1String(p.name()), false, {p.read(c).toString()}});
        for (const ListProperty& p : kListProperties)
            if (p.applies(c)) out.append({name + QLatin1String(p.key), QLatin1String(p.key), true, p.get(c)});
        for (const QMetaProperty& p : own_properties(c, QMetaType::QStringList))
            out.append({name + QLatin1String(p.name()), QLatin1String(p.name()), true, p.read(c).toStringList()});
    }
    return out;
}

bool TStringLoader::Load() {
    if (IniFileName.isEmpty()) return false;
    try {
        const QString path = resolve_path(IniFileName);
        // A missing file changes nothing; one that is there and cannot be read as a file fails the load.
        ReadFailure why = ReadFailure::None;
        const auto bytes = read_file_bytes(path, ReadLimits::settings_bytes, &why);
        // Only Missing lets the load go on, with an empty file, which matches no key and so sets
        // nothing before returning true.
        if (!bytes && why != ReadFailure::Missing) return false;
        const IniFile ini = IniFile::parse(bytes.value_or(QByteArray()));
        for (QObject* c : components()) {
            const QString name = c->objectName();
            // A key present with an empty value still sets an empty text; an absent key leaves the
            // property alone, and an equal text is not set again.
            auto apply_text = [&](const QString& key, const QString& current, auto&& set) {
                if (const auto v = ini.value(name, key)) {
                    const QString text = read_value(*v);
                    if (text != current) set(text);
                }
            };
            auto apply_list = [&](const QString& key, auto&& set) {
                const QStringList items = list_values(ini, name + key);
                // An empty or absent section leaves the items as they are, so the file cannot
                // empty a list.
                if (!items.isEmpty()) set(items);
            };
            // Lists first: refilling a combo box's items resets the text it shows.
            for (const ListProperty& p : kListProperties)
                if (p.applies(c)) apply_list(QLatin1String(p.key), [&](const QStringList& v) { p.set(c, v); });
            for (const QMetaProperty& p : own_properties(c, QMetaType::QStringList))
                apply_list(QLatin1String(p.name()), [&](const QStringList& v) { p.write(c, v); });
            for (const TextProperty& p : kTextProperties)
                if (p.applies(c)) apply_text(QLatin1String(p.key), p.get(c), [&](const QString& v) { p.set(c, v); });
            for (const QMetaProperty& p : own_properties(c, QMetaType::QString))
                apply_text(QLatin1String(p.name()), p.read(c).toString(), [&](const QString& v) { p.write(c, v); });
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TStringLoader::Save() {
    if (IniFileName.isEmpty()) return false;
    try {
        const QString path = resolve_path(IniFileName);
        const QList<Slot> entries = texts();
        QStringList list_sections;
        for (const Slot& s : entries)
            if (s.list) list_sections.append(s.section);
        // Old list sections go first: saving 3 items over a section that held 5 would otherwise
        // leave Items3 and Items4, which Load would read back. If dropping fails, nothing is
        // written.
        if (!drop_sections(path, list_sections)) return false;
        for (const Slot& s : entries) {
            if (!s.list) {
                if (!ini_write_string(path, s.section, s.key, file_value(s.values.value(0)))) return false;
                continue;
            }
            // Keys are the property name plus an index, such as Items0 and Items1. An empty list
            // writes no keys, so Load keeps the control's items. A failed write stops here, and
            // the earlier writes and the dropped sections stay in the file.
            for (qsizetype i = 0; i < s.values.size(); ++i)
                if (!ini_write_string(path, s.section, s.key + QString::number(i), file_value(s.values[i])))
                    return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zel
