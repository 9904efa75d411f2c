// Statistics export: file bytes, names, the export directory, the minute tick, the switch and the failures.
#include "app/application.h"
#include "output/statistics_export.h"
#include "support/recorder_fixture.h"
#include "ui/textutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel {
namespace {

// FakeClock's 06.12.2026 13:25:56 as a time code and as the minute stamp of both files.
const QString kCode = QStringLiteral("UVMGNZGH");
// The first line expected in every NPA file written at the fixed clock, with the part name padded
// to 20 characters.
const QByteArray kPartLine = "@ZEL08               ,VS= 1,LL=8,CD=06:12:26:13:25,CX= 3, CY= 3,WC= 0,NP= 0\r\n";
// The start expected in every TRF file: the part-name line, then the minute-stamp line.
const QByteArray kTrfHead = "$ZEL08               \r\n&06:12:26:13:25\r\n";

// Default captions "Kanal 1" up to the last channel, indexed from 1 like the channel arrays.
PerChannel<QString> default_names() {
    PerChannel<QString> names;
    for (int i = 1; i <= kChannels; ++i)
        names[i] = QStringLiteral("Kanal %1").arg(i);
    return names;
}

// Ends each line in CR LF, as both export files do.
QByteArray crlf(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// One export input, and the bytes each file must hold after its fixed first lines.
struct BytesCase {
    const char* name;
    // ut and ot are the lower and upper limits passed to fill_characteristics.
    double ut;
    double ot;
    std::vector<std::pair<int, QString>> captions; // changed channel captions
    int count;                                     // N
    std::vector<std::pair<int, QString>> ticked;   // channel and its display text
    QString inspector;
    QString batch;
    QByteArray npa; // after the part line
    QByteArray trf; // after the part and date lines
};
void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportBytes : public testing::TestWithParam<BytesCase> {
protected:
    test::ScratchDir dir;
    test::FakeClock clock;
};

// Builds the characteristics from the names and limits, ticks the listed channels with their
// display texts, and runs one export into the working directory.
TEST_P(ExportBytes, WritesBothFilesByteForByte) {
    const BytesCase& c = GetParam();
    PerChannel<QString> names = default_names();
    for (const auto& [i, caption] : c.captions)
        names[i] = caption;
    ExportState state;
    // A fresh state holds the ascii folder, as the Missing directory case shows; clearing it puts
    // the files in the working directory.
    state.export_directory.clear();
    // Each channel's nominal lies midway between the limits, and both tolerances are half their
    // distance. -0.5 and 2 give 0.750 and 1.250; -1 and 1 give 0.000 and 1.000.
    fill_characteristics(state, names, c.ut, c.ot);
    ExportInput in;
    in.inspector = c.inspector;
    in.batch = c.batch;
    in.characteristic_count = c.count;
    // Each ticked channel adds its name and its display text, read as a number, to the TRF file. A
    // comma counts as the point and inner blanks are dropped. Very large values use exponent form,
    // and text that is no number is written as 0.000.
    for (const auto& [i, text] : c.ticked) {
        in.ticked[i] = true;
        in.display[i] = text;
    }
    ASSERT_EQ(run_export(state, in, clock), QString());
    EXPECT_EQ(dir.read(kCode + ".NPA"), kPartLine + c.npa);
    EXPECT_EQ(dir.read(kCode + ".TRF"), kTrfHead + c.trf);
    EXPECT_EQ(state.export_count, 1);
    // After an export the part name is padded to 20 characters.
    EXPECT_EQ(state.part_name, QStringLiteral("ZEL08               "));
}

// Only the first N channels get a "=" line in the NPA file. Captions and the inspector are cut or
// padded to 20 characters, and the batch is cut to five. Non-ASCII letters are written as one
// Latin-1 byte each. With no inspector the line still holds 20 blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBytes,
    testing::Values(
        BytesCase{"OneChannelDefaultLimits",
                  -1,
                  1,
                  {},
                  1,
                  {{1, "1,5"}},
                  "Meier",
                  "A1",
                  crlf({"=Kanal 1             ,0.000,1.000,1.000,    ,3,1,LE=1"}),
                  crlf({"/Meier               ", "%A1", "*Kanal 1             ", "1.500"})},
        BytesCase{"NothingEnabledNothingTicked",
                  -1,
                  1,
                  {},
                  0,
                  {},
                  "",
                  "12345678",
                  "",
                  crlf({"/                    ", "%12345"})},
        BytesCase{"DisplayFormsAndOwnNumbers",
                  2,
                  4,
                  {},
                  3,
                  {{2, ",5"}, {3, "-0,25"}, {4, "-1e30"}, {5, " 1 2,5 "}, {8, "----"}},
                  "Schmidt",
                  "",
                  crlf({"=Kanal 1             ,3.000,1.000,1.000,    ,3,1,LE=1",
                        "=Kanal 2             ,3.000,1.000,1.000,    ,3,1,LE=1",
                        "=Kanal 3             ,3.000,1.000,1.000,    ,3,1,LE=1"}),
                  crlf({"/Schmidt             ", "%", "*Kanal 2             ", "0.500", "*Kanal 3             ",
                        "-0.250", "*Kanal 4             ", "-1.000E+30", "*Kanal 5             ", "12.500",
                        "*Kanal 8             ", "0.000"})},
        BytesCase{"LongNamesCutShortPadded",
                  -0.5,
                  2,
                  {{1, "Durchmesser Welle innen oben"}, {2, "Länge"}},
                  2,
                  {{1, "12.3456"}, {2, "-7"}},
                  QStringLiteral("Müller-Lüdenscheidt Hans"),
                  "Ch-7",
                  crlf({"=Durchmesser Welle in,0.750,1.250,1.250,    ,3,1,LE=1",
                        "=L\xe4nge               ,0.750,1.250,1.250,    ,3,1,LE=1"}),
                  crlf({"/M\xfcller-L\xfc"
                        "denscheidt ",
                        "%Ch-7", "*Durchmesser Welle in", "12.346", "*L\xe4nge               ", "-7.000"})}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// All channels are ticked, each display shows its channel number, and every characteristic uses
// the default limits.
class ExportFiles : public testing::Test {
protected:
    test::ScratchDir dir;
    test::FakeClock clock;
    ExportState state;
    ExportInput in;

    void SetUp() override {
        fill_characteristics(state, default_names(), -1, 1);
        in.characteristic_count = kChannels;
        for (int i = 1; i <= kChannels; ++i) {
            in.ticked[i] = true;
            in.display[i] = QString::number(i);
        }
    }
    // Lists the regular files in a folder of the scratch directory, sorted by name.
    QStringList files(const QString& sub = QStringLiteral(".")) const {
        return QDir(dir.file(sub)).entryList(QDir::Files, QDir::Name);
    }
};

struct DirectoryCase {
    const char* name;
    const char* cfg_name; // nullptr: no file
    QByteArray cfg;
    QString directory;
    QString folder; // made before the export
    QString npa_path;
};
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportDirectory : public testing::TestWithParam<DirectoryCase> {
protected:
    test::ScratchDir dir;
    test::FakeClock clock;
};

// Writes the settings file and folder if the case has them, reads the directory as start-up does,
// exports with an empty input, and checks where the NPA file landed.
TEST_P(ExportDirectory, ReadAtStartAndUsedAsPrefix) {
    const DirectoryCase& c = GetParam();
    if (c.cfg_name) dir.write(QLatin1String(c.cfg_name), c.cfg);
    if (!c.folder.isEmpty()) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(c.folder));
    }
    ExportState state;
    // Without a file nothing is read, and the state keeps its default.
    if (std::optional<QString> d = read_export_directory_file()) state.export_directory = *d;
    EXPECT_EQ(state.export_directory, c.directory);
    fill_characteristics(state, default_names(), -1, 1);
    ASSERT_EQ(run_export(state, ExportInput{}, clock), QString());
    EXPECT_TRUE(dir.exists(c.npa_path)) << qPrintable(c.npa_path);
}

// Only the first line counts. A trailing backslash makes a folder; without one, the last part
// prefixes the file names. An empty line means the working directory. File and folder names match
// whatever their case, and blanks are kept. 99 characters plus the backslash make the 100 that are
// kept, so "xyz" is dropped. Backslashes become slashes on disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportDirectory,
    testing::Values(
        DirectoryCase{"Missing", nullptr, "", QStringLiteral("ascii\\"), "ascii", "ascii/" + kCode + ".NPA"},
        DirectoryCase{"TrailingBackslash", "asc_pfad.cfg", "stat\\in\\\r\nignored\\\r\n", QStringLiteral("stat\\in\\"),
                      "stat/in", "stat/in/" + kCode + ".NPA"},
        DirectoryCase{"NoTrailingBackslashIsNamePrefix", "asc_pfad.cfg", "stat\\pre\r\n", QStringLiteral("stat\\pre"),
                      "stat", "stat/pre" + kCode + ".NPA"},
        DirectoryCase{"EmptyLineIsWorkingDirectory", "asc_pfad.cfg", "\r\nother\\\r\n", QString(), "", kCode + ".NPA"},
        DirectoryCase{"NameFoundWhateverItsCase", "ASC_PFAD.CFG", "out\\", QStringLiteral("out\\"), "out",
                      "out/" + kCode + ".NPA"},
        DirectoryCase{"FolderFoundWhateverItsCase", "asc_pfad.cfg", "OUT\\", QStringLiteral("OUT\\"), "out",
                      "out/" + kCode + ".NPA"},
        DirectoryCase{"BlanksKept", "asc_pfad.cfg", " sp ace\\ \r\n", QStringLiteral(" sp ace\\ "), " sp ace",
                      " sp ace/ " + kCode + ".NPA"},
        DirectoryCase{"First100Characters", "asc_pfad.cfg", QByteArray(99, 'd') + "\\xyz\r\n",
                      QString(99, u'd') + u'\\', QString(99, u'd'), QString(99, u'd') + u'/' + kCode + ".NPA"}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

TEST_F(ExportFiles, BothFilesTakeTheFirstTimeCodeFreeForBoth) {
    state.export_directory.clear();
    // Taken: this second's NPA name, the next second's TRF name, and a dangling link at this second's TRF
    // name. Only the exclusive create tells them taken, as it must for a name that appears at any moment: none
    // is opened, written or followed.
    const QString next = time_code(clock.time.addSecs(1));
    const QString after = time_code(clock.time.addSecs(2));
    ASSERT_NE(next, kCode);
    ASSERT_NE(after, next);
    dir.write(kCode + ".NPA", "old npa");
    dir.write(next + ".TRF", "older trf");
    ASSERT_TRUE(QFile::link(dir.file("target"), dir.file(kCode + ".TRF")));

    ASSERT_EQ(run_export(state, in, clock), QString());
    EXPECT_EQ(dir.read(kCode + ".NPA"), "old npa");
    EXPECT_EQ(dir.read(next + ".TRF"), "older trf");
    EXPECT_FALSE(dir.exists(next + ".NPA")) << "no lone half of a pair";
    EXPECT_FALSE(dir.exists("target"));
    // Both base names move on together to the code two seconds later, the first one both files can
    // take.
    EXPECT_EQ(state.npa_base_name, after);
    EXPECT_EQ(state.trf_base_name, after);
    EXPECT_TRUE(dir.read(after + ".NPA").startsWith(kPartLine)); // the stamp stays the time of writing
    EXPECT_TRUE(dir.read(after + ".TRF").startsWith(kTrfHead));
    EXPECT_TRUE(dir.read(after + ".TRF").endsWith("*Kanal 8             \r\n8.000\r\n"));

    // The same second again: the pair moves on together, nothing written before changes.
    const QByteArray npa = dir.read(after + ".NPA");
    // Same clock again: this second, the next one and the one after are all taken now, so the pair
    // moves to three seconds on.
    ASSERT_EQ(run_export(state, in, clock), QString());
    EXPECT_EQ(dir.read(after + ".NPA"), npa);
    EXPECT_EQ(state.npa_base_name, time_code(clock.time.addSecs(3)));
    EXPECT_EQ(state.trf_base_name, state.npa_base_name);
    // The old NPA and the older TRF each gain two new files beside them.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.NPA")}, QDir::Files).size(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.TRF")}, QDir::Files).size(), 3);
    EXPECT_EQ(state.export_count, 2);
}

TEST_F(ExportFiles, MissingDirectoryIsAnInvalidNameThatNamesTheFolder) {
    state.export_directory = QStringLiteral("nowhere\\");
    // The message gives the failing name, relative and with slashes, then the absolute export
    // folder.
    EXPECT_EQ(run_export(state, in, clock),
              QStringLiteral("Ungültiger Dateiname\nnowhere/") + kCode + ".NPA\n\nExportverzeichnis: " + dir.path() +
                  "/nowhere/");
    EXPECT_EQ(state.export_count, 0);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(dir.exists("nowhere"));
    // Without a separator the last part is a prefix of the names: the folder above it is the one tried.
    state.export_directory = QStringLiteral("nowhere\\pre");
    // A tail without a separator is a name prefix, so the folder above it is the one tried.
    EXPECT_EQ(export_folder(state.export_directory), dir.path() + "/nowhere/");
    EXPECT_EQ(export_folder(QStringLiteral("pre")), dir.path() + "/");
    // An absolute folder comes back unchanged.
    EXPECT_EQ(export_folder(dir.path() + "/abs/"), dir.path() + "/abs/");
}

// The values go where the header went, even when the name leads elsewhere by then.
TEST_F(ExportFiles, ValuesFollowTheDescriptorNotASymlinkSwappedIn) {
    state.export_directory.clear();
    ExportPair out;
    // Creation, the NPA file, the TRF header and each TRF value are separate steps that share the
    // pair's open files.
    ASSERT_EQ(create_export_files(state, clock.time, out), QString());
    ASSERT_EQ(write_npa_file(state, out, kChannels, clock), QString());
    ASSERT_EQ(write_trf_header(state, out, clock), QString());
    const QString trf = dir.file(kCode + ".TRF");
    dir.write("victim", "victim");
    // After the header is written, the file is moved away and a link to another file is put under
    // its name before the value is appended.
    ASSERT_TRUE(QFile::rename(trf, dir.file("moved.TRF")));
    ASSERT_TRUE(QFile::link(dir.file("victim"), trf));

    ASSERT_EQ(append_trf_value(state, out, 1, 1.5), QString());
    EXPECT_EQ(dir.read("victim"), "victim");
    EXPECT_TRUE(QFileInfo(trf).isSymLink());
    EXPECT_TRUE(dir.read("moved.TRF").startsWith(kTrfHead));
    EXPECT_TRUE(dir.read("moved.TRF").endsWith("*Kanal 1             \r\n1.500\r\n"));

    ExportPair never_created;
    // A pair never created has no file to append to: the append returns an error text and creates
    // nothing.
    EXPECT_FALSE(append_trf_value(state, never_created, 1, 1.0).isEmpty()) << "no file is made by an append";
}

// Runs body in a child process, so a file size limit or a dropped identity stays there; returns its text.
QString in_child(const std::function<void()>& setup, const std::function<QString()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return QStringLiteral("no pipe");
    // The child runs setup, then body, writes the text into the pipe and leaves through _exit. No
    // destructors or exit handlers of the forked copy run.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setup();
        const QByteArray out = body().toUtf8();
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        _exit(written == out.size() ? 0 : 1);
    }
    // The parent closes its write end, so the read loop stops at end of file once the child has
    // exited.
    close(fds[1]);
    QByteArray got;
    char buf[256];
    for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, r);
    close(fds[0]);
    int status = 0;
    // Reaps the child. A child that left early yields empty text, which fails the expected-text
    // check.
    waitpid(pid, &status, 0);
    return QString::fromUtf8(got);
}

TEST_F(ExportFiles, ReadOnlyDirectoryIsAccessDenied) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ro")));
    state.export_directory = QStringLiteral("ro\\");
    // The scratch directory must stay open to the unprivileged child. ro gets read and execute
    // permission only.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    chmod(QFile::encodeName(dir.file("ro")).constData(), 0555);
    const QString error = in_child(
        [] {
            // Root writes anywhere: the child drops to an unprivileged identity first.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        },
        [&] { return run_export(state, in, clock); });
    // Gives write permission back to ro once the child has run.
    chmod(QFile::encodeName(dir.file("ro")).constData(), 0755);
    EXPECT_EQ(error, QStringLiteral("Dateizugriff verweigert\nro/") + kCode + ".NPA\n\nExportverzeichnis: " +
                         dir.path() + "/ro/");
    EXPECT_TRUE(files(QStringLiteral("ro")).isEmpty());
}

TEST_F(ExportFiles, FullDiskStopsTheExportAndKeepsEarlierFiles) {
    state.export_directory.clear();
    ASSERT_EQ(run_export(state, in, clock), QString());
    const QByteArray npa = dir.read(kCode + ".NPA");
    const QByteArray trf = dir.read(kCode + ".TRF");
    // The first NPA file is longer than 200 bytes, so a 200-byte size limit cuts the next one
    // short.
    ASSERT_GT(npa.size(), 200);
    // 64 seconds later gives new time codes and moves the minute stamp from 25 to 27.
    clock.time = clock.time.addSecs(64);
    const QString later = time_code(clock.time);
    const QString error = in_child(
        [] {
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the child.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both 200 bytes, set only in the child.
            const rlimit limit{200, 200};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] { return run_export(state, in, clock); });
    EXPECT_EQ(error,
              QStringLiteral("Kann Datei %1.NPA nicht erstellen\n\nExportverzeichnis: %2/").arg(later, dir.path()));
    EXPECT_EQ(dir.read(kCode + ".NPA"), npa);
    EXPECT_EQ(dir.read(kCode + ".TRF"), trf);
    // What was written of the failed file stays; the export stopped before its TRF file.
    EXPECT_EQ(dir.read(later + ".NPA"), npa.left(200).replace("13:25", "13:27"));
    EXPECT_FALSE(dir.exists(later + ".TRF"));
}

TEST(ExportTick, ExportsOnEveryPeriodthTickAndOnlyAnExportResets) {
    ExportState state;
    std::vector<bool> due;
    // With period 3, every third tick is due: ticks 3 and 6 export, and after seven ticks the
    // counter stands at 1.
    for (int tick = 0; tick < 7; ++tick)
        due.push_back(export_tick_due(state, 3));
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true, false}));
    EXPECT_EQ(state.minute_counter, 1);
    // A shorter period takes effect at the next tick; the counter is not reset by the change.
    EXPECT_FALSE(export_tick_due(state, 3));
    EXPECT_TRUE(export_tick_due(state, 1));
    EXPECT_EQ(state.minute_counter, 0);
    EXPECT_TRUE(export_tick_due(state, 0));
}

// The export as the main window runs it.
class ExportWindow : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(); }
    QLabel* label(TForm1& f, const char* name) { return f.findChild<QLabel*>(QLatin1String(name)); }
};

TEST_F(ExportWindow, StartUpReadsDirectoryAndFillsTableFromCaptionsAndLimits) {
    // Written before start-up, which reads it.
    dir.write("asc_pfad.cfg", "out\\\r\n");
    TForm1& f = start();
    EXPECT_EQ(f.export_state.export_directory, QStringLiteral("out\\"));
    f.channel_check[2]->setText(QStringLiteral("Höhe über Grundplatte links"));
    f.limits.lower_limit[1] = 2;
    f.limits.upper_limit[1] = 4;
    f.limits.lower_limit[2] = -100; // only channel 1's pair counts
    // Names come from the check-box captions cut to 20 characters. Every channel's nominal and
    // tolerances come from channel 1's limits: 2 and 4 give nominal 3 and tolerance 1.
    f.fill_characteristic_table();
    EXPECT_EQ(f.export_state.characteristics[1].name, QStringLiteral("Kanal 1"));
    EXPECT_EQ(f.export_state.characteristics[2].name, QStringLiteral("Höhe über Grundplatt"));
    for (int i = 1; i <= kChannels; ++i) {
        EXPECT_EQ(f.export_state.characteristics[i].nominal, 3.0);
        EXPECT_EQ(f.export_state.characteristics[i].upper_tolerance, 1.0);
        EXPECT_EQ(f.export_state.characteristics[i].lower_tolerance, 1.0);
    }
    // Before any export the part name is not padded.
    EXPECT_EQ(f.export_state.part_name, QStringLiteral("ZEL08"));
}

TEST_F(ExportWindow, SwitchShowsPartNameAndPeriodFieldAndStartsTheTick) {
    TForm1& f = start();
    f.fill_characteristic_table();
    QLabel* name_label = label(f, "Label16");
    QLabel* unit_label = label(f, "Label17");
    ASSERT_TRUE(name_label && unit_label);
    EXPECT_EQ(name_label->text(), QStringLiteral("Basisdateiname:"));
    EXPECT_TRUE(unit_label->isHidden());
    EXPECT_TRUE(f.Edit4->isHidden());
    // A text of its own, so the test can see the switch replace it with the part name.
    f.Edit2->setText(QStringLiteral("probe"));

    struct Step {
        bool tick;
        const char* period;
        const char* label;
        bool shown;
        const char* edit2;
        bool running;
    };
    // With the switch on, the label reads "Teilename" and the period field shows, but the tick
    // runs only for a period above zero. With the switch off, the field hides and the tick stops.
    for (const Step& s :
         {Step{true, "1", "Teilename", true, "ZEL08", true}, Step{false, "1", "Basisdateiname:", false, "ZEL08", false},
          Step{true, "0", "Teilename", true, "ZEL08", false},
          Step{false, "0", "Basisdateiname:", false, "ZEL08", false},
          Step{true, "5", "Teilename", true, "ZEL08", true}}) {
        {
            // Keeps Edit4's typing handler from running, so the period is read only when the
            // switch changes.
            const QSignalBlocker quiet(f.Edit4);
            f.Edit4->setText(QLatin1String(s.period));
        }
        f.cb1->setChecked(s.tick);
        EXPECT_EQ(name_label->text(), QLatin1String(s.label)) << s.tick << s.period;
        EXPECT_EQ(unit_label->isHidden(), !s.shown);
        EXPECT_EQ(f.Edit4->isHidden(), !s.shown);
        EXPECT_EQ(f.Edit2->text(), QLatin1String(s.edit2));
        EXPECT_EQ(f.Timer6->isActive(), s.running) << s.tick << s.period;
    }
    // The period of the last step stays in the main state.
    EXPECT_EQ(f.main_state.export_period, 5);

    // Once an export has run, the part name is padded, and so is what Edit2 shows.
    f.export_state.export_directory.clear();
    f.main_state.export_period = 1;
    // Period 1 makes this tick due at once, so one export runs and pads the part name.
    f.Timer6Timer();
    f.cb1->setChecked(false);
    // Toggling the switch fills Edit2 again from the now padded name.
    f.cb1->setChecked(true);
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("ZEL08               "));
}

TEST_F(ExportWindow, TypingAPeriodKeepsARunningTickInStep) {
    TForm1& f = start();
    f.Timer6->setTimerType(Qt::PreciseTimer); // so its remaining time is exact
    f.cb1->setChecked(true);
    ASSERT_TRUE(f.Timer6->isActive());
    // Let some time pass: a restarted timer would be due a whole minute from now again.
    QThread::msleep(50);
    const int remaining = f.Timer6->remainingTime();
    // After the pause, the time left must fall short of a minute by more than 40 ms, showing that
    // time has passed.
    ASSERT_LT(remaining, 60000 - 40);
    // Each text, one with a leading blank among them, keeps the same running timer: its time left
    // never grows back.
    for (const char* text : {"1", "12", "2", " 3"}) {
        f.Edit4->setText(QLatin1String(text));
        ASSERT_TRUE(f.Timer6->isActive()) << text;
        EXPECT_LE(f.Timer6->remainingTime(), remaining) << text;
    }
    EXPECT_EQ(f.main_state.export_period, 3);
    // A negative period stops the tick.
    f.Edit4->setText(QStringLiteral("-2"));
    EXPECT_FALSE(f.Timer6->isActive());
}

TEST_F(ExportWindow, TickCountsMinutesExportsAndShowsTheCount) {
    TForm1& f = start();
    f.fill_characteristic_table();
    f.export_state.export_directory.clear();
    f.Combo1->setEditText(QStringLiteral("Meier"));
    f.Edit1->setText(QStringLiteral("Ch-12345"));
    // The comma in the display text is read as the point, so the value exports as 1.500.
    f.channel_label[1]->setText(QStringLiteral("1,5"));
    // Period 2: the first tick only counts, and the second exports.
    f.Edit4->setText(QStringLiteral("2"));
    f.cb1->setChecked(true);
    const QStringList filters{QStringLiteral("*.NPA"), QStringLiteral("*.TRF")};

    f.Timer6Timer();
    EXPECT_TRUE(QDir(dir.path()).entryList(filters, QDir::Files).isEmpty());
    // Shows "-" while no export has run.
    EXPECT_EQ(f.Label18->text(), QStringLiteral("-"));
    f.Timer6Timer();
    EXPECT_EQ(f.Label18->text(), QStringLiteral("1"));
    EXPECT_EQ(f.export_state.minute_counter, 0);
    EXPECT_EQ(dir.read(kCode + ".TRF"),
              kTrfHead + crlf({"/Meier               ", "%Ch-12", "*Kanal 1             ", "1.500"}));
    EXPECT_EQ(dir.read(kCode + ".NPA"), kPartLine + crlf({"=Kanal 1             ,0.000,1.000,1.000,    ,3,1,LE=1"}));

    // Two minutes on, so the second export's names differ from the first pair's.
    clock.time = clock.time.addSecs(120);
    f.Timer6Timer();
    f.Timer6Timer();
    EXPECT_EQ(f.Label18->text(), QStringLiteral("2"));
    // Two pairs in all.
    EXPECT_EQ(QDir(dir.path()).entryList(filters, QDir::Files).size(), 4);
    EXPECT_TRUE(prompts.records.empty());
}

TEST_F(ExportWindow, FailureShowsTheErrorAndTheTickGoesOn) {
    TForm1& f = start();
    f.fill_characteristic_table();
    // This folder does not exist yet.
    f.export_state.export_directory = QStringLiteral("missing\\");
    f.Edit4->setText(QStringLiteral("1"));
    f.cb1->setChecked(true);
    // Period 1 makes this tick due, and the export fails.
    f.Timer6Timer();
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, QStringLiteral("message"));
    EXPECT_EQ(prompts.records[0].text,
              QStringLiteral("Ungültiger Dateiname\nmissing/") + kCode + ".NPA\n\nExportverzeichnis: " + dir.path() +
                  "/missing/");
    EXPECT_EQ(f.Label18->text(), QStringLiteral("-"));
    EXPECT_EQ(f.export_state.export_count, 0);
    // The due tick resets the counter even though the export failed.
    EXPECT_EQ(f.export_state.minute_counter, 0);
    EXPECT_TRUE(f.Timer6->isActive());

    // The operator makes the folder; the next tick exports.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("missing")));
    f.Timer6Timer();
    EXPECT_EQ(f.Label18->text(), QStringLiteral("1"));
    EXPECT_TRUE(dir.exists("missing/" + kCode + ".TRF"));
    // The successful export adds no further message.
    EXPECT_EQ(prompts.records.size(), 1u);
}

} // namespace
} // namespace zel
