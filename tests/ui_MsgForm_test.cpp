#include "ui/MsgForm.h"

#include "runexport/runmeta.h"
#include "runsummary/runsummary.h"
#include "testapp.h"
#include "ui/RunMetaEditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

CM_TEST_APPLICATION(QApplication);

namespace {

struct ValueCase {
    uint8_t row;
    double value;
    const char* text; // '.' stands for the locale's decimal separator
};

const ValueCase valueCases[] = {
    {0, 0, "0:00:00.0"},
    {0, 3725.4, "1:02:05.4"},
    {0, 90000, "25:00:00.0"},
    {4, 0, "Battery powered"},
    {4, 7, "Just powered"},
    {4, 8, "Sleep"},
    {4, 9, "Unknown charger state!!!"},
    {4, 255, "Unknown charger state!!!"},
    {5, 0, "No error"},
    {5, 1, "Over voltage error"},
    {5, 2, "Timeout error"},
    {5, 3, "Charge completed well"},
    {5, 4, "Unknown error code, 4h"},
    {5, 16, "Unknown error code, 10h"},
    {5, 255, "Unknown error code, FFh"},
    {1, 3.0766666666666667, "3.077"},
    {3, 291, "291"},
    {2, 0, "  0"},
    {2, 12, " 12"},
    {2, 0.5, "0.5"},
    {1, 12.3456, "12.35"},
    {1, 1200, "1200"},
    {1, 0.0001, "0.0001"},
    {1, 9999.4, "9999"},
    {1, 9999.6, "1E004"},
    {1, 12346, "1.235E004"},
    {1, 0.00001234, "1.234E-005"},
    {1, 20000, "2E004"},
    {1, 1.5e300, "1.5E300"},
    {2, -0.11809593023255813, "-0.1181"},
    {2, -3, " -3"},
    {3, 0.000099996, "0.0001"},
};

std::string WithSeparator(const char* text, const QString& sep) {
    return QString(text).replace('.', sep).toStdString();
}

class MsgFormTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    TfrmMessages form;

    // The log's document with the lines of this turn of the event loop in it.
    QTextDocument* Log() {
        form.Flush();
        return form.messages->document();
    }
    QTextBlock Line(int i) { return Log()->findBlockByNumber(i); }
};

} // namespace

TEST_F(MsgFormTest, StartsOnOutputWithEmptyLogAndDashes) {
    EXPECT_EQ(form.windowTitle(), "Messages");
    ASSERT_EQ(form.PageControl->count(), 3); // the Run page after the two of the log
    EXPECT_EQ(form.PageControl->tabText(0), "Output");
    EXPECT_EQ(form.PageControl->tabText(1), "Values");
    EXPECT_EQ(form.PageControl->tabText(2), "Run");
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    EXPECT_TRUE(form.messages->isReadOnly());
    EXPECT_TRUE(Log()->isEmpty());

    const QStringList names = {"Time, h:mm:ss",       "Voltage, V", "Current, A",
                               "Temperature, counts", "State",      "Error"};
    ASSERT_EQ(form.ListView->columnCount(), 2);
    EXPECT_EQ(form.ListView->headerItem()->text(0), "Variable");
    EXPECT_EQ(form.ListView->headerItem()->text(1), "Value");
    // 100 pixels, or wider where a name would be cut short ("Temperature, counts").
    EXPECT_GE(form.ListView->columnWidth(0), 100);
    for (const QString& name : names)
        EXPECT_GE(form.ListView->columnWidth(0),
                  form.ListView->fontMetrics().horizontalAdvance(name))
            << name.toStdString();
    ASSERT_EQ(form.ListView->topLevelItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.ListView->topLevelItem(i)->text(0), names[i]);
        EXPECT_EQ(form.ValueText(i), "-");
    }
}

TEST_F(MsgFormTest, ShowValueFormatsUnderPointAndCommaLocales) {
    for (QLocale::Language lang : {QLocale::English, QLocale::German}) {
        QLocale::setDefault(QLocale(lang));
        const QString sep = QLocale().decimalPoint();
        for (const ValueCase& c : valueCases) {
            form.ShowValue(c.row, c.value);
            // Only the general format follows the locale; time keeps its own dot.
            const bool general = c.row >= 1 && c.row <= 3;
            const std::string want = general ? WithSeparator(c.text, sep) : c.text;
            EXPECT_EQ(form.ValueText(c.row).toStdString(), want)
                << "row " << int(c.row) << " value " << c.value << " sep " << sep.toStdString();
        }
    }
}

// h:mm:ss with tenths, so that 123 s and 150 s cannot be taken for each other; hours go on past a
// day; times it cannot hold read in seconds, negative ones with a sign.
TEST(FormatTimeValue, WritesHoursMinutesSecondsAndTenths) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Seconds;
        const char* Text;
    } cases[] = {
        {0, "0:00:00.0"},
        {0.04, "0:00:00.0"},
        {59.96, "0:01:00.0"}, // the tenths carry into the minute
        {123, "0:02:03.0"},
        {123.44, "0:02:03.4"},
        {150, "0:02:30.0"},
        {3599.95, "1:00:00.0"},
        {86400 * 2 + 5, "48:00:05.0"},
        {2147483647.0, "596523:14:07.0"},
        {-5.25, "-0:00:05.2"}, // an exact half to the even tenth
        {-3725, "-1:02:05.0"},
        {-0.04, "0:00:00.0"}, // no "-0"
        {2147483648.0, "2.14748e+09 s"},
        {1e300, "1e+300 s"},
        {std::nan(""), "nan s"},
        {inf, "inf s"},
        {-inf, "-inf s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeValue(c.Seconds).toStdString(), c.Text) << c.Seconds;
}

TEST_F(MsgFormTest, ShowValueKeepsOnlyTheLatestText) {
    for (int i = 0; i < 50; ++i)
        form.ShowValue(3, i);
    EXPECT_EQ(form.ValueText(3), " 49");
    EXPECT_EQ(form.ListView->topLevelItemCount(), 6);
    EXPECT_EQ(form.ValueText(2), "-"); // other rows untouched
}

TEST_F(MsgFormTest, MessagesAreColouredAndPrefixed) {
    struct {
        uint8_t kind;
        QString text;
        QString line;
        QColor colour;
    } const cases[] = {
        {0, "Com port was opened well.", "[Info] Com port was opened well.", Qt::black},
        {1, "careful", "[Warning] careful", QColor(0, 0, 255)},
        {2, "Unable to open com port", "[Error] Unable to open com port", QColor(255, 0, 0)},
    };
    for (const auto& c : cases)
        form.AddMessage(c.kind, c.text);
    ASSERT_EQ(Log()->blockCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QTextBlock b = Line(i);
        EXPECT_EQ(b.text(), cases[i].line);
        EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), cases[i].colour);
        EXPECT_EQ(b.begin().fragment().length(), cases[i].line.size()); // one colour per line
    }
}

TEST_F(MsgFormTest, ClearMessagesEmptiesTheLogFromItsMenu) {
    form.AddMessage(0, "one");
    form.AddMessage(2, "two");
    ASSERT_EQ(form.PopupMenu->actions().size(), 1);
    EXPECT_EQ(form.ClearMessages1->text(), "Clear Messages");
    form.ClearMessages1->trigger();
    EXPECT_TRUE(Log()->isEmpty());
    form.AddMessage(0, "three");
    EXPECT_EQ(Log()->blockCount(), 1);
    EXPECT_EQ(Line(0).text(), "[Info] three");
}

// MaxLogLines lines of messages are kept, the count line on top of them.
TEST_F(MsgFormTest, LogKeepsTheMostRecentLinesAndTellsHowManyWereDropped) {
    form.ClearMessages1Click(); // the cap must survive a clear
    for (int i = 0; i < TfrmMessages::MaxLogLines; ++i)
        form.AddMessage(i % 3, QString::number(i));
    EXPECT_EQ(Log()->blockCount(), TfrmMessages::MaxLogLines); // all kept, no count yet
    EXPECT_EQ(Line(0).text(), "[Info] 0");

    const int total = TfrmMessages::MaxLogLines + 25;
    for (int i = TfrmMessages::MaxLogLines; i < total; ++i)
        form.AddMessage(i % 3, QString::number(i));
    EXPECT_EQ(Log()->blockCount(), TfrmMessages::MaxLogLines + 1);
    EXPECT_EQ(Line(0).text(), "[Info] 25 older lines were dropped.");
    EXPECT_EQ(Line(0).begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
    EXPECT_EQ(Line(0).begin().fragment().length(), Line(0).length() - 1); // one colour
    EXPECT_EQ(Line(1).text(), "[Warning] 25");
    EXPECT_EQ(Line(2).text(), "[Error] 26");
    EXPECT_EQ(Line(2).begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(Log()->lastBlock().text(), QString("[Warning] %1").arg(total - 1));
    EXPECT_FALSE(Log()->isUndoRedoEnabled()); // no history grows behind the log

    form.ClearMessages1Click(); // a new count from an empty log on
    for (int i = 0; i < TfrmMessages::MaxLogLines + 1; ++i)
        form.AddMessage(0, QString::number(i));
    EXPECT_EQ(Log()->blockCount(), TfrmMessages::MaxLogLines + 1);
    EXPECT_EQ(Line(0).text(), "[Info] 1 older lines were dropped.");
    EXPECT_EQ(Line(1).text(), "[Info] 1");
}

// Log times: off, the lines are as always; on, the clock's time follows the prefix of each new
// line (kept when the option goes off again), never the count of dropped lines.
TEST_F(MsgFormTest, LogTimesPutTheTimeOfDayAfterThePrefix) {
    EXPECT_FALSE(form.LogTimes());
    QTime now(14, 2, 31);
    int asked = 0;
    form.Clock = [&] {
        ++asked;
        return now;
    };
    const struct {
        bool times;
        uint8_t kind;
        const char* text;
        const char* line;
    } cases[] = {
        {false, 0, "Com port was opened well.", "[Info] Com port was opened well."},
        {true, 0, "Com port was opened well.", "[Info] 14:02:31 Com port was opened well."},
        {true, 1, "careful", "[Warning] 14:02:32 careful"},
        {true, 2, "Unable to open com port", "[Error] 14:02:33 Unable to open com port"},
        {false, 2, "after", "[Error] after"},
    };
    for (const auto& c : cases) {
        form.SetLogTimes(c.times);
        form.AddMessage(c.kind, c.text);
        now = now.addSecs(c.times ? 1 : 0);
    }
    EXPECT_EQ(asked, 3); // off, the clock is not read
    ASSERT_EQ(Log()->blockCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(Line(i).text(), cases[i].line) << i;
        EXPECT_EQ(Line(i).begin().fragment().length(), Line(i).length() - 1) << i; // one colour
    }

    // Past the cap, the count of dropped lines has no time; the lines kept have theirs.
    form.ClearMessages1Click();
    form.SetLogTimes(true);
    now = QTime(23, 59, 59);
    for (int i = 0; i < TfrmMessages::MaxLogLines + 2; ++i)
        form.AddMessage(1, QString::number(i));
    EXPECT_EQ(Line(0).text(), "[Info] 2 older lines were dropped.");
    EXPECT_EQ(Line(1).text(), "[Warning] 23:59:59 2");
    EXPECT_EQ(Log()->lastBlock().text(),
              QString("[Warning] 23:59:59 %1").arg(TfrmMessages::MaxLogLines + 1));
}

// The log follows new lines only from the bottom; scrolled up, the view stays on the same
// lines, also while the oldest lines are dropped above them.
TEST_F(MsgFormTest, LogFollowsNewLinesOnlyFromTheBottom) {
    for (int i = 0; i < TfrmMessages::MaxLogLines - 5; ++i)
        form.AddMessage(0, QString::number(i));
    form.resize(675, 284);
    form.show();
    QScrollBar* bar = form.messages->verticalScrollBar();
    const auto topLine = [&] {
        form.Flush();
        return form.messages->cursorForPosition(QPoint(0, 0)).block().text();
    };
    form.AddMessage(0, "at the bottom");
    form.Flush();
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() / 2);
    const QString reading = topLine();
    const int at = bar->value();
    for (int i = 0; i < 20; ++i) // the cap is passed: lines go above the view
        form.AddMessage(2, QString("new %1").arg(i));
    EXPECT_EQ(Line(0).text(), "[Info] 16 older lines were dropped.");
    EXPECT_EQ(topLine(), reading);
    EXPECT_LT(bar->value(), at);
    EXPECT_LT(bar->value(), bar->maximum());

    bar->setValue(bar->maximum());
    form.AddMessage(0, "followed");
    form.Flush();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(form.messages->cursorForPosition(QPoint(0, form.messages->viewport()->height() - 1))
                  .block()
                  .text(),
              "[Info] followed");
}

namespace {

// How lines reach the log: each turn of the event loop brings Batch lines, and the turn ends
// either in a reader's Flush or by the event loop itself.
struct TurnCase {
    const char* name;
    int batch;
    bool eventLoop;
};

const TurnCase turnCases[] = {
    {"one line a turn", 1, false},
    {"seven a turn", 7, false},
    {"seventy a turn, the event loop's", 70, true},
    {"a thousand a turn, the event loop's", 1000, true},
    {"more than the log keeps in a turn", TfrmMessages::MaxLogLines + 1, false},
    {"three logs' worth in a turn", 3 * TfrmMessages::MaxLogLines, false},
};

// The line numbered Index, of kind Index % 4: info, warning, error, and a kind the link never
// sends, shown as an error.
uint8_t KindOf(int index) {
    return uint8_t(index % 4);
}
QString LineOf(int index) {
    static const char* const prefixes[] = {"[Info] ", "[Warning] ", "[Error] ", "[Error] "};
    return prefixes[index % 4] + QString::number(index);
}
QColor ColourOf(int index) {
    static const QColor colours[] = {Qt::black, QColor(0, 0, 255), QColor(255, 0, 0),
                                     QColor(255, 0, 0)};
    return colours[index % 4];
}

// The first of the log's lines, from its line First on, that is not LineOf(From + i) in its
// colour alone; empty when all are.
std::string FirstWrongLine(const QTextDocument* doc, int first, int from) {
    int i = 0;
    for (QTextBlock b = doc->findBlockByNumber(first); b.isValid(); b = b.next(), ++i) {
        const QTextFragment f = b.begin().fragment();
        if (b.text() != LineOf(from + i) || f.length() != b.length() - 1 ||
            f.charFormat().foreground().color() != ColourOf(from + i))
            return "line " + std::to_string(first + i) + ": " + b.text().toStdString();
    }
    return std::string();
}

} // namespace

// However the lines come, after MaxLogLines + N of them the log holds the newest MaxLogLines,
// each in its own colour after its prefix, under one black line that counts the N dropped.
TEST_F(MsgFormTest, DroppedLinesAreCountedHoweverTheLinesComeInTurns) {
    const int max = TfrmMessages::MaxLogLines;
    for (const TurnCase& c : turnCases) {
        for (int extra : {1, 25, max + 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(extra) + " over");
            form.ClearMessages1Click();
            const int total = max + extra;
            for (int i = 0; i < total;) {
                const int end = std::min(total, i + c.batch);
                for (; i < end; ++i)
                    form.AddMessage(KindOf(i), QString::number(i));
                const QString last = LineOf(end - 1);
                if (c.eventLoop) {
                    ASSERT_TRUE(WaitUntil(
                        [&] { return form.messages->document()->lastBlock().text() == last; }));
                } else {
                    form.Flush();
                }
            }
            ASSERT_EQ(Log()->blockCount(), max + 1);
            EXPECT_EQ(Line(0).text(), QString("[Info] %1 older lines were dropped.").arg(extra));
            EXPECT_EQ(Line(0).begin().fragment().charFormat().foreground().color(),
                      QColor(Qt::black));
            EXPECT_EQ(Line(0).begin().fragment().length(), Line(0).length() - 1);
            EXPECT_EQ(FirstWrongLine(Log(), 1, extra), "");
        }
    }
}

// A storm of lines paints nothing while it comes; the lines show once the event loop's turn
// ends, without a display cycle or a reader asking, in a paint or two rather than one a line.
TEST_F(MsgFormTest, LinesShowAsTheTurnEndsInOnePaint) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    form.resize(675, 284);
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.messages->viewport()->isVisible(); }));
    RunEvents(5);
    form.messages->viewport()->installEventFilter(&counter);

    for (const int lines : {1, 1000, 2 * TfrmMessages::MaxLogLines}) {
        SCOPED_TRACE(lines);
        counter.paints = 0;
        const int before = form.messages->document()->blockCount();
        for (int i = 0; i < lines; ++i)
            form.AddMessage(KindOf(i), QString::number(i));
        EXPECT_EQ(counter.paints, 0);
        EXPECT_EQ(form.messages->document()->blockCount(), before); // not yet in
        const QString last = LineOf(lines - 1);
        ASSERT_TRUE(
            WaitUntil([&] { return form.messages->document()->lastBlock().text() == last; }));
        ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
        RunEvents(5);
        EXPECT_LE(counter.paints, 3);
    }
}

// Scrolled up, the view stays on the line it shows while older lines go above it, the count
// line coming on top, whatever the lines of a turn; once that line itself went, the view
// stays at the top.
TEST_F(MsgFormTest, AScrolledUpViewStaysOnItsLinesWhileOldLinesGo) {
    const int max = TfrmMessages::MaxLogLines;
    form.resize(675, 284);
    form.show();
    QScrollBar* bar = form.messages->verticalScrollBar();
    const auto topLine = [&] {
        form.Flush();
        return form.messages->cursorForPosition(QPoint(0, 0)).block().text();
    };
    for (const TurnCase& c : turnCases) {
        if (c.batch > 1000)
            continue; // these take the shown line too: below
        SCOPED_TRACE(c.name);
        form.ClearMessages1Click();
        int next = 0;
        for (; next < max - 1; ++next)
            form.AddMessage(KindOf(next), QString::number(next));
        form.Flush();
        bar->setValue(1000 + 3 * c.batch); // the line shown stays in the log for three turns
        const QString reading = topLine();
        for (int turn = 0; turn < 3; ++turn) {
            for (int i = 0; i < c.batch; ++i, ++next)
                form.AddMessage(KindOf(next), QString::number(next));
            const QString last = LineOf(next - 1);
            if (c.eventLoop) {
                ASSERT_TRUE(WaitUntil(
                    [&] { return form.messages->document()->lastBlock().text() == last; }));
            }
            EXPECT_EQ(topLine(), reading) << "turn " << turn;
            EXPECT_LT(bar->value(), bar->maximum());
        }
        EXPECT_EQ(Line(0).text(), QString("[Info] %1 older lines were dropped.").arg(next - max));
    }

    bar->setValue(5);
    for (int i = 0; i < max; ++i)
        form.AddMessage(KindOf(i), QString::number(i));
    form.Flush();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(topLine(), Line(0).text());
}

namespace {

TTemperatureCalibration Ntc10k() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Ntc; // beta 3950, 10 kOhm at 25 degrees and in series, 1023
    return c;
}

TTemperatureCalibration Tenths() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Linear;
    c.Gain = 0.1;
    c.Offset = 0;
    return c;
}

} // namespace

// One unit for the row while the chargers agree; on a mixed bench each value names its own.
TEST_F(MsgFormTest, TheTemperatureRowFollowsEachChargersCalibration) {
    const TTemperatureCalibration none;
    const struct {
        const char* name;
        QList<TTemperatureCalibration> calibrations;
        std::vector<double> counts;
        const char* row;
        std::vector<const char*> texts; // '.' stands for the locale's decimal separator
    } cases[] = {
        {"no calibration: the counts", {none}, {341}, "Temperature, counts", {"341"}},
        {"a thermistor", {Ntc10k()}, {511.5}, "Temperature, \u00B0C", {"25.0"}},
        {"a linear scale", {Tenths()}, {452}, "Temperature, \u00B0C", {"45.2"}},
        {"an open thermistor: its reading",
         {Ntc10k()},
         {1023},
         "Temperature, \u00B0C",
         {"- (1023 counts)"}},
        {"two calibrated",
         {Ntc10k(), Tenths()},
         {511.5, 452},
         "Temperature, \u00B0C",
         {"25.0", "45.2"}},
        {"two of neither", {none, none}, {341, 20}, "Temperature, counts", {"341", " 20"}},
        {"mixed: each with its unit",
         {Ntc10k(), none},
         {511.5, 341},
         "Temperature",
         {"25.0 \u00B0C", "341 counts"}},
        {"mixed, open",
         {none, Ntc10k()},
         {12.5, 0},
         "Temperature",
         {"12.5 counts", "- (0 counts)"}},
    };
    for (QLocale::Language lang : {QLocale::English, QLocale::German}) {
        QLocale::setDefault(QLocale(lang));
        const QString sep = QLocale().decimalPoint();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", separator " + sep.toStdString());
            QStringList names;
            for (qsizetype i = 0; i < c.calibrations.size(); ++i)
                names << QString("Charger %1").arg(i + 1);
            form.SetChargerColumns(names);
            form.SetTemperatureCalibrations(c.calibrations);
            EXPECT_EQ(form.ListView->topLevelItem(vrTemperature)->text(0).toStdString(), c.row);
            for (size_t i = 0; i < c.counts.size(); ++i) {
                form.ShowValue(vrTemperature, c.counts[i], int(i));
                EXPECT_EQ(form.ValueText(vrTemperature, int(i)).toStdString(),
                          WithSeparator(c.texts[i], sep));
            }
        }
    }
    // The other rows keep their units whatever the calibration.
    QLocale::setDefault(QLocale(QLocale::English));
    form.SetChargerColumns({});
    form.SetTemperatureCalibrations({Ntc10k()});
    form.ShowValue(vrVoltage, 12.5);
    EXPECT_EQ(form.ValueText(vrVoltage), "12.5");
    EXPECT_EQ(form.ListView->topLevelItem(vrVoltage)->text(0), "Voltage, V");
}

// A thermistor is hottest at the run's lowest count: the degrees rows come from the other end.
TEST_F(MsgFormTest, TheRunPageGivesACalibratedChargersExtremesInDegreesAndCounts) {
    const auto temperatures = [&](int charger) {
        QList<QPair<QString, QString>> rows;
        for (const auto& row : form.RunRows(charger))
            if (row.first.startsWith("Temperature"))
                rows << row;
        return rows;
    };
    using Rows = QList<QPair<QString, QString>>;
    TRunSummary run;
    run.Samples = 20;
    run.TemperatureMin = 270.13; // 50 degrees
    run.TemperatureMax = 511.5;  // 25 degrees
    form.ShowRun("run.csv", run);
    EXPECT_EQ(temperatures(0),
              (Rows{{"Temperature min, counts", "270.13"}, {"Temperature max, counts", "511.5"}}));

    form.SetTemperatureCalibrations({Ntc10k()});
    form.ShowRun("run.csv", run);
    EXPECT_EQ(temperatures(0), (Rows{{"Temperature min, \u00B0C", "25.0"},
                                     {"Temperature max, \u00B0C", "50.0"},
                                     {"Temperature min, counts", "270.13"},
                                     {"Temperature max, counts", "511.5"}}));
    // Without samples, or an extreme reading that gives no temperature: no degrees.
    form.ShowRun(QString(), TRunSummary());
    EXPECT_EQ(temperatures(0), (Rows{{"Temperature min, \u00B0C", "-"},
                                     {"Temperature max, \u00B0C", "-"},
                                     {"Temperature min, counts", "-"},
                                     {"Temperature max, counts", "-"}}));
    run.TemperatureMax = 1023;
    form.ShowRun("run.csv", run);
    EXPECT_EQ(temperatures(0)[0], qMakePair(QString("Temperature min, \u00B0C"), QString("-")));
    EXPECT_EQ(temperatures(0)[1], qMakePair(QString("Temperature max, \u00B0C"), QString("50.0")));

    // A bench of both: the degrees rows once, "-" for the charger without them.
    form.SetChargerColumns({"Charger 1", "Charger 2"});
    form.SetTemperatureCalibrations({TTemperatureCalibration(), Tenths()});
    run.TemperatureMax = 512;
    form.ShowRun("a.csv", run, 0);
    form.ShowRun("b.csv", run, 1);
    EXPECT_EQ(temperatures(0), (Rows{{"Temperature min, counts", "270.13"},
                                     {"Temperature max, counts", "512"},
                                     {"Temperature min, \u00B0C", "-"},
                                     {"Temperature max, \u00B0C", "-"}}));
    EXPECT_EQ(temperatures(1), (Rows{{"Temperature min, counts", "270.13"},
                                     {"Temperature max, counts", "512"},
                                     {"Temperature min, \u00B0C", "27.0"},
                                     {"Temperature max, \u00B0C", "51.2"}}));
}

// A run whose sums overflowed (finite rows of 1e300) shows those figures as "-", never "inf" or
// "nan"; nor does a summary whose every figure is not known.
TEST_F(MsgFormTest, TheRunPageShowsFiguresThatOverflowAsNone) {
    const TChargeSample rows[] = {
        {0, 1e300, 300, 1e300, 6, 0}, {1, 1e300, 301, -1e300, 6, 0}, {2, 1e300, 302, 1e300, 8, 0}};
    std::size_t next = 0;
    const TRunSummary run = SummarizeRuns([&](TChargeSample& s) {
                                if (next == std::size(rows))
                                    return false;
                                s = rows[next++];
                                return true;
                            }).front();
    TRunSummary unknown;
    unknown.Samples = 3;
    unknown.CoolDownSamples = 1;
    for (double* figure :
         {&unknown.Duration, &unknown.GapSeconds, &unknown.ChargeIn, &unknown.ChargeOut,
          &unknown.EnergyIn, &unknown.EnergyOut, &unknown.VoltageMin, &unknown.VoltageMax,
          &unknown.VoltageEnd, &unknown.CurrentMax, &unknown.TemperatureMin,
          &unknown.TemperatureMax, &unknown.CoolDownSeconds, &unknown.CoolDownTemperature})
        *figure = std::numeric_limits<double>::quiet_NaN();
    unknown.StateSeconds[6] = std::numeric_limits<double>::infinity();
    form.SetTemperatureCalibrations({Ntc10k()});
    for (const TRunSummary& s : {run, unknown}) {
        form.ShowRun("run.csv", s);
        QHash<QString, QString> shown;
        for (const auto& row : form.RunRows(0)) {
            shown.insert(row.first, row.second);
            EXPECT_FALSE(row.second.contains("inf", Qt::CaseInsensitive))
                << row.first.toStdString();
            EXPECT_FALSE(row.second.contains("nan", Qt::CaseInsensitive))
                << row.first.toStdString();
        }
        for (const char* figure :
             {"Charge in, Ah", "Charge out, Ah", "Energy in, Wh", "Energy out, Wh"})
            EXPECT_EQ(shown.value(figure), "-") << figure;
    }
}

// The Run page's metadata is that of the run each charger records: a run that went on in its -2
// keeps its first file's (where the Runs window reads it), one without a first file its own; on a
// bench the charger is chosen, one charger's new run leaving the other's fields alone.
TEST_F(MsgFormTest, TheRunPagesMetadataFollowsEachChargersRunFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char* name) { return dir.filePath(name); };
    for (const char* name : {"run-20261214-060000.csv", "run-20261214-060000-2.csv",
                             "run-Cart-20261214-070000-3.csv", "run-Cart-20261214-080000.csv"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    WriteRunMeta(path("run-20261214-060000.csv"), TRunMeta{"LFP", "", "", ""});
    WriteRunMeta(path("run-Cart-20261214-080000.csv"), TRunMeta{"NiMH", "", "", ""});
    const TRunSummary running;
    const struct {
        const char* shown;
        const char* metaOf; // empty: none
        const char* battery;
    } cases[] = {
        {"", "", ""},
        {"run-20261214-060000.csv", "run-20261214-060000.csv", "LFP"},
        {"run-20261214-060000-2.csv", "run-20261214-060000.csv", "LFP"},
        {"run-Cart-20261214-070000-3.csv", "run-Cart-20261214-070000-3.csv", ""},
        {"other.csv", "other.csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString shown = *c.shown ? QDir::toNativeSeparators(path(c.shown)) : QString();
        form.ShowRun(shown, running);
        EXPECT_EQ(form.RunMetaFile(), *c.metaOf ? path(c.metaOf) : QString());
        EXPECT_EQ(form.RunMeta->Run(), form.RunMetaFile());
        EXPECT_EQ(form.RunMeta->edBattery->isEnabled(), *c.metaOf != 0);
        EXPECT_EQ(form.RunMeta->edBattery->text(), c.battery);
    }

    // Two chargers: the editor shows the one chosen.
    EXPECT_TRUE(form.RunMetaCharger->isHidden());
    form.SetChargerColumns({"Charger 1", "Cart"});
    EXPECT_FALSE(form.RunMetaCharger->isHidden());
    ASSERT_EQ(form.RunMetaCharger->count(), 2);
    EXPECT_EQ(form.RunMetaCharger->currentIndex(), 0);
    form.ShowRun(QDir::toNativeSeparators(path("run-20261214-060000.csv")), running, 0);
    form.ShowRun(QDir::toNativeSeparators(path("run-Cart-20261214-080000.csv")), running, 1);
    EXPECT_EQ(form.RunMeta->edBattery->text(), "LFP");
    form.RunMeta->edDevice->setText("Cart 2");
    form.ShowRun(QDir::toNativeSeparators(path("run-Cart-20261214-070000-3.csv")), running, 1);
    EXPECT_EQ(form.RunMeta->edDevice->text(), "Cart 2"); // the other charger's run changed
    form.RunMeta->btnSaveMeta->click();
    EXPECT_EQ(RunMetaOf(path("run-20261214-060000.csv")).Device, "Cart 2");
    form.RunMetaCharger->setCurrentIndex(1);
    EXPECT_EQ(form.RunMeta->Run(), path("run-Cart-20261214-070000-3.csv"));
    EXPECT_TRUE(form.RunMeta->edBattery->text().isEmpty());
    form.SetChargerColumns({"Charger 1"});
    EXPECT_TRUE(form.RunMetaCharger->isHidden());
    EXPECT_FALSE(form.RunMeta->edBattery->isEnabled());
}
