// zel08-spc: reads the recorder's files in the working directory, prints the figures, writes PDF, pictures and
// the AQDEF file.
#include "quality/spc_command.h"

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "quality/outputs.h"
#include "quality/pages.h"
#include "settings/settings.h"
#include "ui/textutil.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zel::quality {

// run_spc returns kExitBadInput and kExitWriteFailed for the two cases that this text's last line
// describes.
QString spc_usage() {
    return QStringLiteral(
        "Aufruf: zel08-spc [Optionen] NAME\n"
        "Wertet die Aufzeichnungen des Rekorders im aktuellen Verzeichnis aus.\n"
        "  NAME                  Basisname der Aufzeichnungsdateien (PATH NAME 1..8 EXTENSION aus zel08.ini)\n"
        "                        oder ein gespeicherter Satz (NAME.txt / NAME.bmp mit NAME.D1 ... NAME.D8)\n"
        "  --recording N|all     welche Aufzeichnung der Dateien (Vorgabe: die letzte)\n"
        "  --channels 1,2,...    nur diese Kanäle\n"
        "  --interval T          Abtastintervall in 0,1 s (Vorgabe: aus vmw.vmc)\n"
        "  --lsl [K=]WERT        untere Grenze (UGW), für Kanal K oder alle (Vorgabe: Band von Kanal 1 in vmw.vmc)\n"
        "  --usl [K=]WERT        obere Grenze (OGW), ebenso\n"
        "  --subgroup N          Untergruppengröße 2..10 (Vorgabe 5)\n"
        "  --part NUMMER         Teilenummer (K1001), --part-name TEXT Teilebezeichnung (K1002)\n"
        "  --characteristic K=NAME  Merkmalsbezeichnung von Kanal K (K2002)\n"
        "  --json                Kennwerte als JSON statt Tabelle\n"
        "  --dfq DATEI           AQDEF-Transferdatei schreiben\n"
        "  --pdf DATEI           eine Seite je Kanal als PDF\n"
        "  --png VERZEICHNIS     eine Seite je Kanal als PNG-Bild\n"
        "Fehlerhafte Eingaben: Meldung und Rückgabewert 2; eine Ausgabe, die nicht geschrieben werden kann: 1.\n");
}

namespace {

// Cleans the text with clean_number_text before text_to_real converts it. Returns nullopt when the
// conversion fails.
std::optional<double> typed_real(const QString& text) {
    return text_to_real(clean_number_text(text));
}

QString bad(const QString& what) {
    return QStringLiteral("zel08-spc: %1").arg(what);
}

// "[K=]VALUE" for the limit options.
QString parse_limit(const QString& opt, const QString& value, std::optional<double>& all, std::map<int, double>& per) {
    // Text after the first '=' is the number and text before it is the channel. "2=0.5" sets
    // per[2] = 0.5, while "0.5" sets all. The number is checked first, so "9=x" reports the number
    // rather than the channel. A repeated channel keeps the last value.
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    const QString number = eq < 0 ? value : value.mid(eq + 1);
    const auto v = typed_real(number);
    if (!v) return bad(QStringLiteral("%1: \"%2\" ist keine Zahl").arg(opt, number));
    if (eq < 0) {
        all = *v;
        return {};
    }
    const auto c = text_to_int(value.left(eq).trimmed());
    if (!c || *c < 1 || *c > 8)
        return bad(QStringLiteral("%1: Kanal \"%2\" gibt es nicht (1..8)").arg(opt, value.left(eq)));
    per[*c] = *v;
    return {};
}

} // namespace

// Scans left to right, so options may come before or after the name. A repeated option overwrites
// the earlier value, except --channels, which adds to the list. --lsl/--usl fill the common value
// or the per-channel map separately.
QString parse_spc_arguments(const QStringList& args, SpcOptions& o) {
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        bool has_value = false;
        // Only options starting with "--" are split, at the first '='. So "--pdf=a=b.pdf" gives
        // the value "a=b.pdf", while "-h=x" stays one word and is reported as unknown.
        if (a.startsWith(QStringLiteral("--")) && a.contains(QLatin1Char('='))) {
            value = a.mid(a.indexOf(QLatin1Char('=')) + 1);
            a = a.left(a.indexOf(QLatin1Char('=')));
            has_value = true;
        }
        // Takes the attached value if there is one. Otherwise it consumes the next argument as it
        // stands, even one starting with a dash, so "--pdf --json" names a PDF file "--json".
        auto next = [&]() -> std::optional<QString> {
            if (has_value) return value;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Called only by options that take a value. Flag options never call it, so the value in
        // "--json=x" is not looked at.
        auto need = [&](std::optional<QString>& v) -> QString {
            v = next();
            return v ? QString() : bad(QStringLiteral("%1 braucht einen Wert").arg(a));
        };
        std::optional<QString> v;
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            o.help = true;
        } else if (a == QStringLiteral("--json")) {
            o.json = true;
        } else if (a == QStringLiteral("--recording")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            // "all" is matched ignoring case. Any other value must be a number from 1; the upper
            // bound is checked in evaluate once the recordings are counted.
            if (v->compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
                o.all_recordings = true;
            } else {
                const auto n = text_to_int(v->trimmed());
                if (!n || *n < 1)
                    return bad(QStringLiteral("--recording: \"%1\" ist weder eine Nummer ab 1 noch all").arg(*v));
                o.recording = *n;
            }
        } else if (a == QStringLiteral("--channels")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            for (const QString& part : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const auto c = text_to_int(part.trimmed());
                if (!c || *c < 1 || *c > 8)
                    return bad(QStringLiteral("--channels: Kanal \"%1\" gibt es nicht (1..8)").arg(part));
                // Duplicates are dropped and the list is sorted, so "3,1,3" becomes 1 and 3. Only
                // separators such as ",," leave the list empty, which is refused. Repeated
                // --channels options add to the same list.
                if (std::find(o.channels.begin(), o.channels.end(), *c) == o.channels.end()) o.channels.push_back(*c);
            }
            if (o.channels.empty()) return bad(QStringLiteral("--channels: keine Kanäle angegeben"));
            std::sort(o.channels.begin(), o.channels.end());
        } else if (a == QStringLiteral("--interval")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            const auto n = text_to_int(v->trimmed());
            if (!n || *n < 1)
                return bad(QStringLiteral("--interval: \"%1\" ist kein Intervall ab 1 (in 0,1 s)").arg(*v));
            o.interval = *n;
        } else if (a == QStringLiteral("--lsl") || a == QStringLiteral("--usl")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            const bool lower = a == QStringLiteral("--lsl");
            // Hands parse_limit the common optional and the per-channel map of the bound this
            // option names.
            if (QString e = parse_limit(a, *v, lower ? o.lsl_all : o.usl_all, lower ? o.lsl : o.usl); !e.isEmpty())
                return e;
        } else if (a == QStringLiteral("--subgroup")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            const auto n = text_to_int(v->trimmed());
            if (!n || *n < kMinSubgroup || *n > kMaxSubgroup)
                return bad(QStringLiteral("--subgroup: \"%1\" liegt nicht zwischen 2 und 10").arg(*v));
            o.subgroup = *n;
        } else if (a == QStringLiteral("--part")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            o.part_number = *v;
        } else if (a == QStringLiteral("--part-name")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            o.part_name = *v;
        } else if (a == QStringLiteral("--characteristic")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            const qsizetype eq = v->indexOf(QLatin1Char('='));
            // Without '=' the channel is absent and the form error follows. The name is everything
            // after the first '='; it may be empty and may itself contain '='.
            const auto c = eq < 0 ? std::nullopt : text_to_int(v->left(eq).trimmed());
            if (!c || *c < 1 || *c > 8)
                return bad(QStringLiteral("--characteristic: \"%1\" hat nicht die Form KANAL=NAME").arg(*v));
            o.characteristic[*c] = v->mid(eq + 1);
        } else if (a == QStringLiteral("--dfq") || a == QStringLiteral("--pdf") || a == QStringLiteral("--png")) {
            if (QString e = need(v); !e.isEmpty()) return e;
            if (v->isEmpty()) return bad(QStringLiteral("%1 braucht einen Namen").arg(a));
            (a == QStringLiteral("--dfq") ? o.dfq : a == QStringLiteral("--pdf") ? o.pdf : o.png) = *v;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return bad(QStringLiteral("unbekannte Option %1").arg(a));
        } else {
            positional << args[i];
        }
    }
    // --help skips the name check, so "--help" succeeds without a name.
    if (o.help) return {};
    if (positional.size() != 1)
        return bad(positional.isEmpty()
                       ? QStringLiteral("kein Name einer Aufzeichnung angegeben")
                       : QStringLiteral("nur ein Name einer Aufzeichnung, nicht %1").arg(positional.join(' ')));
    o.name = positional.front();
    // Giving both a number and "all" is refused. Two numbers are not refused; the later one wins.
    if (o.recording && o.all_recordings) return bad(QStringLiteral("--recording nur einmal"));
    // Only channels with both bounds given per channel are compared here. Limits from a common
    // value or from vmw.vmc are checked per channel in evaluate.
    for (const auto& [c, low] : o.lsl)
        if (o.usl.count(c) && !(low < o.usl.at(c)))
            return bad(QStringLiteral("Kanal %1: UGW nicht kleiner als OGW").arg(c));
    return {};
}

// Fills e step by step: settings, state file, input files, choice of recording, then one report
// per channel. On any fault it sets error and returns e as far as it got, so callers must check
// error before using e.
Evaluation evaluate(const SpcOptions& o, QString& error) {
    Evaluation e;
    const MainSettings settings = read_settings(IniFile::load(settings_file_path()));
    e.decimals = settings.decimals;
    e.start_on_change = settings.start_on_change;
    e.subgroup_size = o.subgroup;

    StateValues state;
    const QString state_name = resolve_path(QStringLiteral("vmw.vmc"));
    // Without vmw.vmc the StateValues defaults stand: band -1 to 1 and interval 10, which is 1.0
    // s.
    if (QFileInfo::exists(state_name)) {
        QByteArray bytes;
        if (error = read_input_file(state_name, bytes); !error.isEmpty()) return e;
        if (error = parse_state_values(bytes, state_name, state); !error.isEmpty()) return e;
    } else if (!o.interval || !((o.lsl_all || o.lsl.size()) && (o.usl_all || o.usl.size()))) {
        e.notices << QStringLiteral("vmw.vmc fehlt: Grenzen -1 und 1, Intervall 1.0 s angenommen, wo nicht angegeben");
    }
    e.interval = o.interval.value_or(state.interval);

    // A saved set by its picture or text file, else recording files, else a saved set by its base name.
    ReadResult read;
    const QString lower = o.name.toLower();
    QString base = o.name;
    // The suffix check ignores case, so "Probe.BMP" gives base "Probe". Without such a suffix the
    // whole name is used for the recording files.
    if (lower.endsWith(QStringLiteral(".txt")) || lower.endsWith(QStringLiteral(".bmp"))) {
        base = o.name.left(o.name.size() - 4);
        e.saved_set = true;
        read = read_saved_set(base, o.channels);
    } else {
        read = read_recordings(settings.file_path, o.name, settings.file_extension, o.channels);
        // Falls back to a saved set of the same name only when no recording file exists and
        // nothing failed. saved_set becomes true only if that search found a .D file.
        if (read.error.isEmpty() && read.channels.empty()) {
            read = read_saved_set(o.name, o.channels);
            e.saved_set = !read.channels.empty();
        }
    }
    if (!read.error.isEmpty()) {
        error = read.error;
        return e;
    }
    e.source = e.saved_set ? base : o.name;
    // A saved set named by .txt or .bmp but without any .D file gets its own message. Otherwise
    // the message names both places that were searched.
    if (read.channels.empty() && e.saved_set) {
        error = QStringLiteral("Gespeicherter Satz %1: keine Wertedatei %1.D1 ... %1.D8").arg(base);
        return e;
    }
    if (read.channels.empty()) {
        error =
            QStringLiteral("Keine Aufzeichnung \"%1\" gefunden: weder %2 noch %3.D1 ... %3.D8")
                .arg(o.name, native_path(settings.file_path + o.name + QStringLiteral("1") + settings.file_extension),
                     base);
        return e;
    }
    // Each channel asked for by --channels must have a file. Without --channels, whatever channels
    // were found are taken.
    for (int c : o.channels) {
        const bool found = std::any_of(read.channels.begin(), read.channels.end(),
                                       [c](const ChannelInput& ch) { return ch.channel == c; });
        if (!found) {
            error = QStringLiteral("Kanal %1: keine Datei zu \"%2\"").arg(c).arg(o.name);
            return e;
        }
    }
    // Saved sets carry no start time, so start on change is switched off for them and its closing
    // notice is not given.
    if (e.saved_set && e.start_on_change) e.start_on_change = false;

    const std::vector<RecordingKey> keys = recording_keys(read.channels);
    // Empty only when no file found contains a run, since only runs contribute keys.
    if (keys.empty()) {
        error = QStringLiteral("Die Dateien zu \"%1\" enthalten keine Aufzeichnung").arg(o.name);
        return e;
    }
    std::vector<RecordingKey> chosen;
    const int total = static_cast<int>(keys.size());
    if (o.all_recordings) {
        chosen = keys;
        e.recording_label =
            total == 1 ? QStringLiteral("Aufzeichnung 1 von 1") : QStringLiteral("alle %1 Aufzeichnungen").arg(total);
    } else {
        // Without --recording the last one in start order is chosen: with three recordings n is 3
        // and the label reads "Aufzeichnung 3 von 3". The parser guarantees n is at least 1, so n
        // - 1 is a valid index.
        const int n = o.recording.value_or(total);
        if (n > total) {
            error = QStringLiteral("Aufzeichnung %1 gibt es nicht: die Dateien zu \"%2\" enthalten %3")
                        .arg(n)
                        .arg(o.name)
                        .arg(total);
            return e;
        }
        chosen.push_back(keys[static_cast<std::size_t>(n - 1)]);
        e.recording_label = QStringLiteral("Aufzeichnung %1 von %2").arg(n).arg(total);
    }

    // Runs are moved out of read.channels into the report. For each chosen key, the first run with
    // that date and time text is taken. With --recording all, a channel's runs therefore follow
    // the key order.
    for (ChannelInput& ch : read.channels) {
        ChannelReport r;
        r.channel = ch.channel;
        r.file = ch.file;
        r.characteristic = o.characteristic.count(ch.channel) ? o.characteristic.at(ch.channel)
                                                              : QStringLiteral("Kanal %1").arg(ch.channel);
        for (const RecordingKey& k : chosen)
            for (Run& run : ch.runs)
                if (RecordingKey{run.date_text, run.time_text, run.start} == k) {
                    r.runs.push_back(std::move(run));
                    break;
                }
        // A channel lacking the chosen recording is left out with a notice rather than an error.
        // It becomes an error only if no channel remains.
        if (r.runs.empty()) {
            e.notices << QStringLiteral("Kanal %1: %2 enthält die gewählte Aufzeichnung nicht, ausgelassen")
                             .arg(ch.channel)
                             .arg(ch.file);
            continue;
        }
        long long skipped = 0;
        for (const Run& run : r.runs) {
            // run_starts holds the index in values where each run begins, counted after NaN
            // samples are dropped. Runs with 4 and then 3 finite samples give 0 and 4.
            r.run_starts.push_back(static_cast<long long>(r.values.size()));
            for (double v : run.samples)
                std::isfinite(v) ? r.values.push_back(v) : void(++skipped);
        }
        // Precedence per bound: the channel's own option, then the common option, then the vmw.vmc
        // band, which is -1 and 1 without the file.
        r.lsl = o.lsl.count(ch.channel) ? o.lsl.at(ch.channel) : o.lsl_all.value_or(state.lower);
        r.usl = o.usl.count(ch.channel) ? o.usl.at(ch.channel) : o.usl_all.value_or(state.upper);
        // Checked here because limits from the common option or the state file pass no check in
        // the parser. Equal limits fail too.
        if (!(*r.lsl < *r.usl)) {
            error = QStringLiteral("Kanal %1: UGW %2 ist nicht kleiner als OGW %3")
                        .arg(ch.channel)
                        .arg(shortest(*r.lsl), shortest(*r.usl));
            return e;
        }
        r.figures = compute_figures(r.values, r.run_starts, skipped, o.subgroup, r.lsl, r.usl);
        if (skipped)
            e.notices << QStringLiteral("Kanal %1: %2 Zeilen ohne Zahl übersprungen").arg(ch.channel).arg(skipped);
        if (r.figures.left_over)
            e.notices << QStringLiteral("Kanal %1: %2 Werte am Ende einer Aufzeichnung füllen keine Untergruppe, "
                                        "nicht in der x̄-R-Karte")
                             .arg(ch.channel)
                             .arg(r.figures.left_over);
        if (r.figures.n == 0) e.notices << QStringLiteral("Kanal %1: keine Werte").arg(ch.channel);
        e.channels.push_back(std::move(r));
    }
    if (e.channels.empty()) {
        error = QStringLiteral("Keine der Dateien zu \"%1\" enthält die gewählte Aufzeichnung").arg(o.name);
        return e;
    }
    // Without --part, the source becomes the part number; for a saved set that is the base without
    // its suffix.
    e.part_number = o.part_number.isEmpty() ? e.source : o.part_number;
    e.part_name = o.part_name;
    if (e.saved_set) e.notices << QStringLiteral("Gespeicherter Satz: ohne Startzeit, die Werte tragen keine Uhrzeit");
    if (e.start_on_change)
        e.notices << QStringLiteral("Start bei Änderung: die Zeit des ersten Werts ist der Beginn der Änderung");
    return e;
}

namespace {

// Encodes the image as PNG in memory, so it can join the other outputs before anything is written.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only the last path component of the source names the PNG files. An empty one becomes "zel08".
QString file_stem(const QString& source) {
    QString s = QFileInfo(native_path(source)).fileName();
    return s.isEmpty() ? QStringLiteral("zel08") : s;
}

} // namespace

// Returns 0 on success, kExitBadInput for argument or evaluation faults, and kExitWriteFailed when
// an output fails. Messages and notices go to err; the figures go to out only on full success.
int run_spc(const QStringList& args, QString& out, QString& err) {
    SpcOptions o;
    if (QString e = parse_spc_arguments(args, o); !e.isEmpty()) {
        // Argument errors are followed by the usage text. Evaluation errors are reported without
        // it.
        err = e + QLatin1Char('\n') + spc_usage();
        return kExitBadInput;
    }
    if (o.help) {
        out = spc_usage();
        return 0;
    }
    QString error;
    const Evaluation e = evaluate(o, error);
    if (!error.isEmpty()) {
        err = error + QLatin1Char('\n');
        return kExitBadInput;
    }
    // Notices are added to err before any output is built, so they appear even when a write fails
    // later.
    for (const QString& n : e.notices)
        err += QStringLiteral("Hinweis: ") + n + QLatin1Char('\n');

    // Every output is made whole before the first is written; each file is replaced only once complete.
    std::vector<std::pair<QString, QByteArray>> files;
    if (!o.dfq.isEmpty()) files.emplace_back(native_path(o.dfq), dfq_bytes(e));
    if (!o.pdf.isEmpty()) {
        QByteArray pdf = pdf_bytes(e);
        // An empty PDF ends the command before any file is written, since writing starts only
        // after every output is built.
        if (pdf.isEmpty()) {
            err += QStringLiteral("Kann Datei %1 nicht erstellen\n").arg(o.pdf);
            return kExitWriteFailed;
        }
        files.emplace_back(native_path(o.pdf), std::move(pdf));
    }
    if (!o.png.isEmpty()) {
        const QString dir = native_path(o.png);
        // The directory is made while the outputs are still being built. The PNG files in it are
        // written only in the loop below.
        if (!QDir().mkpath(dir)) {
            err += QStringLiteral("Kann Verzeichnis %1 nicht erstellen\n").arg(o.png);
            return kExitWriteFailed;
        }
        // Makes one picture per channel report, named from the source stem and channel number:
        // stem "T" and channel 3 give "T_kanal3.png".
        for (std::size_t i = 0; i < e.channels.size(); ++i)
            files.emplace_back(
                QDir(dir).filePath(
                    QStringLiteral("%1_kanal%2.png").arg(file_stem(e.source)).arg(e.channels[i].channel)),
                png_bytes(page_image(e, i)));
    }
    // Files are written in the order DFQ, PDF, then the PNGs. The first failure stops the loop,
    // and files written before it remain.
    for (const auto& [path, bytes] : files) {
        if (QString w = write_file_atomic(path, bytes); !w.isEmpty()) {
            // The writer's short texts ("Ungültiger Dateiname") do not say which of the outputs failed.
            err += (w.contains(path) ? w : QStringLiteral("%1: %2").arg(path, w)) + QLatin1Char('\n');
            return kExitWriteFailed;
        }
    }
    // The table or JSON is produced only after every requested file has been written.
    out = o.json ? QString::fromUtf8(json_text(e)) : table_text(e);
    return 0;
}

} // namespace zel::quality
