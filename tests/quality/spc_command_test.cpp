// The zel08-spc command in a working directory: choosing recordings, limits, bad input, and every output read
// back (the AQDEF file field by field, JSON, the PDF through poppler's tools).
#include "platform/cp1252.h"
#include "quality/outputs.h"
#include "quality/spc_command.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zel::quality {
namespace {

QByteArray run_bytes(const char* inspector, const char* time, const char* date, const char* batch,
                     const QList<QByteArray>& samples, bool v_line = false) {
    // The inspector and batch arrive as UTF-8 text and are converted to Windows-1252 bytes. The
    // time, date and samples are plain ASCII and are copied unchanged.
    QByteArray b = to_cp1252(QString::fromUtf8(inspector)) + "\r\n" + time + "\r\n" + date + "\r\n" +
                   to_cp1252(QString::fromUtf8(batch)) + "\r\n";
    for (const QByteArray& s : samples)
        b += s + "\r\n";
    // Appends a V60 line that closes the run without adding a sample.
    if (v_line) b += "V60 -9999.000\r\n";
    return b;
}

QByteArray state_bytes(const char* lower, const char* upper, int interval) {
    QByteArray b = QByteArray(lower) + "\r\n" + upper + "\r\n1\r\n";
    for (int i = 4; i <= 24; ++i)
        b += "0\r\n";
    return b + "\r\n" + QByteArray::number(interval) + "\r\n";
}

struct Spc {
    // Stays -1 only if run_spc is never reached.
    int status = -1;
    QString out, err;
};

Spc spc(const QStringList& args) {
    Spc r;
    // Runs the command in-process; its standard output and error text land in out and err.
    r.status = run_spc(args, r.out, r.err);
    return r;
}

// Two channels, two recordings; channel 2 was switched on only for the second.
class SpcCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The NK value reappears as K2022 3 in the AQDEF head below.
        dir.write(QStringLiteral("zel08.ini"), "[Parameter]\r\nNK=3\r\n");
        // A band of -1..1 for channel 1. The interval 15 spaces ticks 1.5 s apart in the AQDEF
        // value lines.
        dir.write(QStringLiteral("vmw.vmc"), state_bytes("-1.00000000000000E+0000", " 1.00000000000000E+0000", 15));
        // run1.asc is channel 1 with two recordings. The second recording has three numbers and
        // one "----", and its last value, 1.5, lies above the band.
        dir.write(QStringLiteral("run1.asc"),
                  run_bytes("Anna Müller", "13:25:56", "06.12.2026", "B-42", {"0.100", "0.200", "0.300"}, true) +
                      run_bytes("Bert", "14:00:00", "06.12.2026", "B-43", {"0.500", "----", "0.700", "1.500"}, true));
        // run2.asc is channel 2 and holds only the second recording, with the same header as
        // channel 1's second run.
        dir.write(QStringLiteral("run2.asc"),
                  run_bytes("Bert", "14:00:00", "06.12.2026", "B-43", {"-0.250", "-0.500"}, true));
    }
    test::ScratchDir dir;
};

QJsonObject json_of(const Spc& r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

TEST_F(SpcCommand, ChoosesTheLastRecordingUnlessTold) {
    struct Case {
        QStringList args;
        QString label;
        QList<int> counts; // n per channel
    };
    const QList<Case> cases = {
        {{}, QStringLiteral("Aufzeichnung 2 von 2"), {3, 2}},
        {{QStringLiteral("--recording"), QStringLiteral("1")}, QStringLiteral("Aufzeichnung 1 von 2"), {3}},
        {{QStringLiteral("--recording=all")}, QStringLiteral("alle 2 Aufzeichnungen"), {6, 2}},
        {{QStringLiteral("--channels"), QStringLiteral("2")}, QStringLiteral("Aufzeichnung 1 von 1"), {2}},
    };
    for (const Case& c : cases) {
        const Spc r = spc(QStringList{QStringLiteral("run"), QStringLiteral("--json")} + c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject o = json_of(r);
        EXPECT_EQ(o[QStringLiteral("aufzeichnung")].toString(), c.label);
        const QJsonArray ch = o[QStringLiteral("kanaele")].toArray();
        ASSERT_EQ(ch.size(), c.counts.size()) << c.label.toStdString();
        for (qsizetype i = 0; i < ch.size(); ++i)
            EXPECT_EQ(ch[i].toObject()[QStringLiteral("n")].toInt(), c.counts[i]);
    }
    // Recording 1 lacks channel 2: told, not silently dropped.
    EXPECT_TRUE(spc({QStringLiteral("run"), QStringLiteral("--recording"), QStringLiteral("1")})
                    .err.contains(QStringLiteral("Kanal 2:")));
}

TEST_F(SpcCommand, LimitsFromTheStateFileOrTheCommandLine) {
    struct Case {
        QStringList args;
        double lsl1, usl1, lsl2, usl2;
    };
    const QList<Case> cases = {
        {{}, -1, 1, -1, 1}, // channel 1's band for every channel, as the recorder's chart
        {{QStringLiteral("--lsl"), QStringLiteral("-0,5")}, -0.5, 1, -0.5, 1},
        {{QStringLiteral("--usl"), QStringLiteral("2=0.25"), QStringLiteral("--lsl=2=-0.75")}, -1, 1, -0.75, 0.25},
    };
    for (const Case& c : cases) {
        const Spc r = spc(QStringList{QStringLiteral("run"), QStringLiteral("--json")} + c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonArray ch = json_of(r)[QStringLiteral("kanaele")].toArray();
        EXPECT_DOUBLE_EQ(ch[0].toObject()[QStringLiteral("ugw")].toDouble(), c.lsl1);
        EXPECT_DOUBLE_EQ(ch[0].toObject()[QStringLiteral("ogw")].toDouble(), c.usl1);
        EXPECT_DOUBLE_EQ(ch[1].toObject()[QStringLiteral("ugw")].toDouble(), c.lsl2);
        EXPECT_DOUBLE_EQ(ch[1].toObject()[QStringLiteral("ogw")].toDouble(), c.usl2);
    }
}

TEST_F(SpcCommand, TableHasGermanLabelsAndDecimalPoints) {
    const Spc r = spc({QStringLiteral("run"), QStringLiteral("--recording"), QStringLiteral("all")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    for (const char* label : {"Mittelwert", "Standardabweichung s", "Sigma innerhalb", "Cpk", "Ppk", "übersprungen",
                              "außerhalb UGW/OGW", "R-Karte OEG"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(label))) << label;
    // Channel 1 over both recordings: 0.1 0.2 0.3 0.5 0.7 1.5, mean 0.55; 1.5 is beyond the upper limit.
    EXPECT_TRUE(r.out.contains(QStringLiteral("0.55000"))) << r.out.toStdString();
    // One of the six values lies outside, 1/6 = 16.67 %.
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 = 16.67 %"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("0,55")));
    // The "----" line is reported on standard error with its channel.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Kanal 1: 1 Zeilen ohne Zahl übersprungen")));
}

TEST_F(SpcCommand, BadInputNamesFileAndLineAndWritesNothing) {
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QStringList args;
        const char* message;
        // Input name passed as the first argument; the saved-set case overrides it with set.bmp.
        const char* input = "run";
    };
    const QList<Case> cases = {
        {"NoHeader", "run1.asc", "1.0\r\n2.0\r\n", {}, "Datei ./run1.asc, Zeile 1: kein Aufzeichnungskopf"},
        {"StateFileLimit", "vmw.vmc", state_bytes("-1", "eins", 10), {}, "Datei vmw.vmc, Zeile 2: keine Zahl"},
        {"NoSuchRecording",
         nullptr,
         {},
         {QStringLiteral("--recording"), QStringLiteral("3")},
         "Aufzeichnung 3 gibt es nicht"},
        {"NoSuchChannel", nullptr, {}, {QStringLiteral("--channels"), QStringLiteral("1,5")}, "Kanal 5: keine Datei"},
        {"LimitsCrossed",
         nullptr,
         {},
         {QStringLiteral("--lsl"), QStringLiteral("2")},
         "Kanal 1: UGW 2 ist nicht kleiner"},
        {"SubgroupTooLarge",
         nullptr,
         {},
         {QStringLiteral("--subgroup"), QStringLiteral("11")},
         "zel08-spc: --subgroup"},
        {"SavedSetWithoutSamples",
         "set.txt",
         "Pr\xfc"
         "fer: A\r\n",
         {},
         "Gespeicherter Satz set: keine Wertedatei",
         "set.bmp"},
        {"UnknownOption", nullptr, {}, {QStringLiteral("--fast")}, "zel08-spc: unbekannte Option --fast"},
        {"LimitNoNumber", nullptr, {}, {QStringLiteral("--usl"), QStringLiteral("1=x")}, "zel08-spc: --usl: \"x\""},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory with a minimal valid set of files. c.file then
        // overwrites or adds one file, so exactly one thing is wrong per case.
        test::ScratchDir fresh;
        fresh.write(QStringLiteral("zel08.ini"), "[Parameter]\r\nNK=3\r\n");
        fresh.write(QStringLiteral("vmw.vmc"), state_bytes("-1", "1", 10));
        fresh.write(QStringLiteral("run1.asc"), run_bytes("A", "10:00:00", "01.01.2026", "B", {"0.5"}));
        if (c.file) fresh.write(QString::fromLatin1(c.file), c.bytes);
        // Both outputs are requested, so the checks below show that neither was created when the
        // input was bad.
        const Spc r = spc(QStringList{QString::fromLatin1(c.input), QStringLiteral("--dfq"), QStringLiteral("out.dfq"),
                                      QStringLiteral("--pdf"), QStringLiteral("out.pdf")} +
                          c.args);
        EXPECT_EQ(r.status, kExitBadInput) << c.name;
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(fresh.exists(QStringLiteral("out.dfq"))) << c.name;
        EXPECT_FALSE(fresh.exists(QStringLiteral("out.pdf"))) << c.name;
    }
}

TEST_F(SpcCommand, OutputThatCannotBeWrittenFailsWithoutLeavingPartOfIt) {
    dir.write(QStringLiteral("report.pdf"), "old");
    const Spc r = spc({QStringLiteral("run"), QStringLiteral("--pdf"), QStringLiteral("report.pdf"),
                       QStringLiteral("--dfq"), QStringLiteral("no/such/dir/out.dfq")});
    EXPECT_EQ(r.status, kExitWriteFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("out.dfq"))) << r.err.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("report.pdf")), QByteArray("old")); // written after the failed one: untouched
    // No temporary or hidden files named after report remain in the directory.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*report*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// Field by field: the part and characteristic lines, then one value line per tick with a portion per channel.
TEST_F(SpcCommand, AqdefFileFieldByField) {
    const Spc r = spc({QStringLiteral("run"), QStringLiteral("--dfq"), QStringLiteral("out.dfq"),
                       QStringLiteral("--part"), QStringLiteral("4711"), QStringLiteral("--part-name"),
                       QStringLiteral("Welle"), QStringLiteral("--characteristic"), QStringLiteral("2=Länge")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray bytes = dir.read(QStringLiteral("out.dfq"));
    // The file must end in CRLF. After that ending is dropped, splitting at \n leaves one entry
    // per line, and every entry except the last must still end in \r.
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.chopped(2).split('\n');
    for (QByteArray& l : lines) {
        if (&l != &lines.back()) {
            ASSERT_TRUE(l.endsWith('\r'));
            l.chop(1);
        }
    }
    // Two characteristics. The part number and name come from --part and --part-name. K2110 and
    // K2111 carry the -1..1 band from vmw.vmc for both channels. Channel 2's name is given as
    // 2=Länge and appears as a single byte, not UTF-8.
    const QList<QByteArray> head = {"K0100 2",   "K1001 4711", "K1002 Welle", "K2001/1 1", "K2002/1 Kanal 1",
                                    "K2022/1 3", "K2110/1 -1", "K2111/1 1",   "K2001/2 2", "K2002/2 L\xe4nge",
                                    "K2022/2 3", "K2110/2 -1", "K2111/2 1"};
    // Value lines follow the default recording 2, in which channel 1 has four ticks and channel 2
    // has two.
    ASSERT_EQ(lines.size(), head.size() + 4); // the longer channel has four ticks
    for (qsizetype i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]) << i;

    struct Tick {
        const char* v1;
        int a1;
        const char* v2;
        int a2;
        const char* when; // 14:00:00 plus tick × 1.5 s, whole seconds
    };
    // Seconds are cut, not rounded: 1.5 s becomes 14:00:01 and 4.5 s becomes 14:00:04. The "----"
    // tick and the ticks beyond channel 2's two values give an empty value with the no-measurement
    // attribute.
    const Tick ticks[] = {{"0.500", 0, "-0.250", 0, "06.12.2026/14:00:00"},
                          {"", kAqdefNoMeasurement, "-0.500", 0, "06.12.2026/14:00:01"},
                          {"0.700", 0, "", kAqdefNoMeasurement, "06.12.2026/14:00:03"},
                          {"1.500", 0, "", kAqdefNoMeasurement, "06.12.2026/14:00:04"}};
    for (int t = 0; t < 4; ++t) {
        // A value line holds one portion per characteristic, and each portion has seven fields.
        // Fields 3 and 5 are not checked.
        const QList<QByteArray> portions = lines[head.size() + t].split(kAqdefCharacteristicSeparator);
        ASSERT_EQ(portions.size(), 2) << t;
        for (int c = 0; c < 2; ++c) {
            const QList<QByteArray> f = portions[c].split(kAqdefFieldSeparator);
            ASSERT_EQ(f.size(), 7) << t;
            EXPECT_EQ(f[0], QByteArray(c ? ticks[t].v2 : ticks[t].v1)) << "K0001 tick " << t;
            EXPECT_EQ(f[1].toInt(), c ? ticks[t].a2 : ticks[t].a1) << "K0002 tick " << t;
            EXPECT_EQ(f[2], QByteArray(ticks[t].when)) << "K0004 tick " << t;
            EXPECT_EQ(f[4], QByteArray("B-43")) << "K0006";
            EXPECT_EQ(f[6], QByteArray("Bert")) << "K0008";
        }
    }
}

TEST_F(SpcCommand, SavedSetHasNoTimesButItsInspectorAndBatch) {
    // Inspector and batch come from keyed lines in set.txt. The values come from set.D1, which is
    // channel 1.
    dir.write(QStringLiteral("set.txt"), "Pr\xfc"
                                         "fer: Carla\r\nCharge: C-7\r\nKommentar\r\n");
    dir.write(QStringLiteral("set.D1"), "1.000\r\n1.100\r\n----\r\n");
    // The saved set is named by its .bmp file.
    const Spc r =
        spc({QStringLiteral("set.bmp"), QStringLiteral("--json"), QStringLiteral("--dfq"), QStringLiteral("set.dfq")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = json_of(r);
    EXPECT_TRUE(o[QStringLiteral("gespeicherter_satz")].toBool());
    const QJsonObject ch = o[QStringLiteral("kanaele")].toArray()[0].toObject();
    // Of the three lines, "----" is skipped, leaving two values.
    EXPECT_EQ(ch[QStringLiteral("n")].toInt(), 2);
    EXPECT_EQ(ch[QStringLiteral("uebersprungen")].toInt(), 1);
    const QJsonObject run = ch[QStringLiteral("aufzeichnungen")].toArray()[0].toObject();
    EXPECT_EQ(run[QStringLiteral("pruefer")].toString(), QStringLiteral("Carla"));
    EXPECT_EQ(run[QStringLiteral("charge")].toString(), QStringLiteral("C-7"));
    const QList<QByteArray> lines = dir.read(QStringLiteral("set.dfq")).split('\n');
    const QByteArray first_value = lines[8]; // after K0100, K1001, K1002 and five characteristic lines
    // A saved set has no start time, so the time field is empty and standard error says so.
    EXPECT_EQ(first_value.split(kAqdefFieldSeparator).value(2), QByteArray()) << first_value.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ohne Startzeit")));
}

TEST_F(SpcCommand, StartOnChangeIsSaidInTheOutput) {
    // Replaces the ini file, so NK is not set in this test.
    dir.write(QStringLiteral("zel08.ini"), "[Parameter]\r\nSTART_ON_CHANGE=1\r\n");
    const Spc r = spc({QStringLiteral("run")});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("Start bei Änderung: die Zeit des ersten Werts ist der Beginn der Änderung")));
}

bool has_tool(const char* name) {
    // Looks the program up on the executable search path.
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

QString tool_output(const QString& program, const QStringList& args) {
    // Waits at most 60 s and returns standard output only; the exit status is not looked at.
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(SpcCommand, PdfHasOnePagePerChannelWithItsFigures) {
    // Missing tools make the test fail instead of being skipped.
    if (!has_tool("pdfinfo") || !has_tool("pdftotext"))
        GTEST_FAIL() << "poppler-utils missing (install-deps.sh --tests)";
    const Spc r =
        spc({QStringLiteral("run"), QStringLiteral("--recording"), QStringLiteral("all"), QStringLiteral("--pdf"),
             QStringLiteral("out.pdf"), QStringLiteral("--png"), QStringLiteral("pictures")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString info = tool_output(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("out.pdf"))});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    const QString text =
        tool_output(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), dir.file(QStringLiteral("out.pdf")), QStringLiteral("-")});
    // pdftotext separates pages with form feeds. SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Kanal 1"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Kanal 2")));
    for (const char* s : {"Histogramm", "Werteverlauf", "R-Karte", "Kennwerte", "Prüfer: Anna Müller", "Charge: B-42",
                          "06.12.2026", "13:25:56", "run1.asc", "0.55000"})
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(s))) << s;
    // (-0.25 + -0.5) / 2 = -0.375.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("-0.37500"))) << pages[1].toStdString(); // channel 2's mean

    const QStringList pictures = QDir(dir.file(QStringLiteral("pictures"))).entryList(QDir::Files, QDir::Name);
    // Each picture is named after the input and the channel number.
    EXPECT_EQ(pictures, (QStringList{QStringLiteral("run_kanal1.png"), QStringLiteral("run_kanal2.png")}));
    const QImage page(dir.file(QStringLiteral("pictures/run_kanal1.png")));
    EXPECT_EQ(page.size(), QSize(1169, 827)); // A4 landscape at 100 dots per inch
}

#ifdef ZEL08_SPC_BINARY
TEST_F(SpcCommand, ProgramExitStatusAndStreams) {
    struct Case {
        QStringList args;
        int status;
        const char* out;
        const char* err;
    };
    const QList<Case> cases = {
        {{QStringLiteral("run")}, 0, "Mittelwert", ""},
        {{QStringLiteral("--help")}, 0, "Aufruf: zel08-spc", ""},
        {{QStringLiteral("missing")}, 2, "", "Keine Aufzeichnung \"missing\" gefunden"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // ZEL08_SPC_BINARY holds the path of the built program. It runs in the scratch directory
        // so that "run" finds the recordings written in SetUp.
        p.start(QStringLiteral(ZEL08_SPC_BINARY), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QString::fromUtf8(c.out)));
        // An empty expected text always matches, so only cases that name a text check that stream.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8(c.err)));
    }
}
#endif

} // namespace
} // namespace zel::quality

namespace zel::quality {
namespace {

// Tick times are counted from the start in whole seconds, across midnight and the end of a month.
TEST(AqdefTickTimes, StartPlusTickTimesInterval) {
    struct Case {
        const char* name;
        QDateTime start;
        int interval;
        QList<QByteArray> expected;
    };
    // The interval is in tenths of a second, so 10 is 1 s, and the third tick crosses into the
    // next day and year.
    const QList<Case> cases = {
        {"AcrossMidnight",
         QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::UTC),
         10,
         {"31.12.2026/23:59:58", "31.12.2026/23:59:59", "01.01.2027/00:00:00"}},
        {"FractionalInterval",
         QDateTime(QDate(2026, 2, 28), QTime(8, 0, 0), Qt::UTC),
         25,
         {"28.02.2026/08:00:00", "28.02.2026/08:00:02", "28.02.2026/08:00:05"}},
        {"TenthOfASecond",
         QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0), Qt::UTC),
         1,
         {"01.06.2026/12:00:00", "01.06.2026/12:00:00", "01.06.2026/12:00:00"}},
    };
    for (const Case& c : cases) {
        // The evaluation is built by hand with one channel and one run of three samples, so
        // dfq_bytes writes three value lines.
        Evaluation e;
        e.interval = c.interval;
        ChannelReport ch;
        ch.channel = 1;
        quality::Run run;
        run.start = c.start;
        run.date_text = c.start.toString(QStringLiteral("dd.MM.yyyy"));
        run.time_text = c.start.toString(QStringLiteral("HH:mm:ss"));
        run.samples = {1.0, 2.0, 3.0};
        ch.runs.push_back(run);
        e.channels.push_back(ch);
        // The file ends in a line break, so the last piece of the split is empty and the three
        // value lines sit at size−4 to size−2. Their trailing \r stays on the last field, not on
        // field 2.
        const QList<QByteArray> lines = dfq_bytes(e).split('\n');
        ASSERT_GE(lines.size(), 3) << c.name;
        const QList<QByteArray> values = lines.mid(lines.size() - 4, 3);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(values[t].split(kAqdefFieldSeparator).value(2), c.expected[t]) << c.name << " tick " << t;
    }
}

} // namespace
} // namespace zel::quality
