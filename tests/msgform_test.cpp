/*
 * Tests the Messages window as a user would see it: a coloured log, a table of the latest values,
 * a Run page of summary figures, and the time formatting the table uses. Tests built on the
 * fixture get a fresh form, feed it through its public calls and then read the widgets or the text
 * accessors back. Order matters inside a test: the locale, charger columns and calibrations are
 * set before the values or runs whose text depends on them. The default locale is shared by the
 * whole process, so the fixture puts it back after each test. Expected texts are written with a
 * dot and converted for locales with another separator.
 */
#include "ui/MsgForm.h"

#include "runsummary/runsummary.h"
#include "testapp.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

// The form is a widget, so this program needs a QApplication, not just a QCoreApplication, and it
// must exist before the first form is constructed.
CM_TEST_APPLICATION(QApplication);

namespace {

struct ValueCase {
    // Zero-based index in the value table: 0 time, 1 voltage, 2 current, 3 temperature, 4 state, 5
    // error.
    uint8_t row;
    double value;
    const char* text; // '.' stands for the locale's decimal separator
};

// Rows 1 to 3 show four significant digits, padded on the left to three characters, so 12 gives "
// 12" and 12.3456 gives "12.35". Rounding comes before the choice of notation: 9999.4 stays
// "9999", but 9999.6 rounds to 10000, which needs a fifth digit and turns into "1E004". At the
// small end 0.000099996 rounds up to 0.0001 and stays plain, while 0.00001234 takes an exponent of
// at least three digits. Unknown error codes are written in hexadecimal, so 16 reads "10h".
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

// Replaces each dot in the text, so it suits only texts whose dots are all decimal separators.
// With a comma, "1.235E004" becomes "1,235E004".
std::string WithSeparator(const char* text, const QString& sep) {
    return QString(text).replace('.', sep).toStdString();
}

// A new fixture object, and so a new form, is made for each test; log lines, columns, calibrations
// and the clock never carry over from one test to the next.
class MsgFormTest : public ::testing::Test {
protected:
    // Runs also when an assertion ended the test early, so a German default cannot leak into the
    // tests that follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    TfrmMessages form;

    // Blocks count from 0, and one block is one log line. A number past the end gives an invalid
    // block with empty text, so a missing line shows up as a failed comparison.
    QTextBlock Line(int i) { return form.messages->document()->findBlockByNumber(i); }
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
    EXPECT_TRUE(form.messages->document()->isEmpty());

    // The order is the contract: a name's position here is the row number that ShowValue and
    // ValueText take.
    const QStringList names = {"Time, h:mm:ss",       "Voltage, V", "Current, A",
                               "Temperature, counts", "State",      "Error"};
    ASSERT_EQ(form.ListView->columnCount(), 2);
    EXPECT_EQ(form.ListView->headerItem()->text(0), "Variable");
    EXPECT_EQ(form.ListView->headerItem()->text(1), "Value");
    // 100 pixels, or wider where a name would be cut short ("Temperature, counts").
    EXPECT_GE(form.ListView->columnWidth(0), 100);
    // The width depends on the font in use, so it is compared with the measured names instead of a
    // fixed number.
    for (const QString& name : names)
        EXPECT_GE(form.ListView->columnWidth(0),
                  form.ListView->fontMetrics().horizontalAdvance(name))
            << name.toStdString();
    ASSERT_EQ(form.ListView->topLevelItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.ListView->topLevelItem(i)->text(0), names[i]);
        // A row that has not been given a value shows a dash, which keeps it apart from a real
        // zero.
        EXPECT_EQ(form.ValueText(i), "-");
    }
}

TEST_F(MsgFormTest, ShowValueFormatsUnderPointAndCommaLocales) {
    // The form was built before either locale became the default, so this passes only if the
    // separator is looked up when a value is shown, not once at construction.
    for (QLocale::Language lang : {QLocale::English, QLocale::German}) {
        QLocale::setDefault(QLocale(lang));
        const QString sep = QLocale().decimalPoint();
        for (const ValueCase& c : valueCases) {
            form.ShowValue(c.row, c.value);
            // Only the general format follows the locale; time keeps its own dot.
            const bool general = c.row >= 1 && c.row <= 3;
            const std::string want = general ? WithSeparator(c.text, sep) : c.text;
            // The row is a uint8_t, which a stream would print as a character; the cast makes the
            // failure message show a number.
            EXPECT_EQ(form.ValueText(c.row).toStdString(), want)
                << "row " << int(c.row) << " value " << c.value << " sep " << sep.toStdString();
        }
    }
}

// h:mm:ss with tenths, so that 123 s and 150 s cannot be taken for each other; hours go on past a
// day; times it cannot hold read in seconds, negative ones with a sign.
TEST(FormatTimeValue, WritesHoursMinutesSecondsAndTenths) {
    const double inf = std::numeric_limits<double>::infinity();
    // The upper limit lies between two neighbours here: 2147483647 is still split, as 596523 h, 14
    // min and 7 s, while 2147483648 falls back to seconds with six significant digits. Rounding to
    // tenths comes before the split, otherwise 59.96 would read as 60.0 seconds. The sign is
    // decided after rounding, so -0.04 loses it.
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
    // The last value sent is 49, padded to three characters.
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
    // An empty document already has one block. Three messages must give exactly three, so the
    // first one fills that block instead of leaving a blank line above it.
    ASSERT_EQ(form.messages->document()->blockCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QTextBlock b = Line(i);
        EXPECT_EQ(b.text(), cases[i].line);
        // A fragment is a stretch of characters with one format. Checking the first fragment's
        // colour, and below that it is as long as the line, proves that prefix and text share the
        // colour.
        EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), cases[i].colour);
        EXPECT_EQ(b.begin().fragment().length(), cases[i].line.size()); // one colour per line
    }
}

TEST_F(MsgFormTest, ClearMessagesEmptiesTheLogFromItsMenu) {
    form.AddMessage(0, "one");
    form.AddMessage(2, "two");
    ASSERT_EQ(form.PopupMenu->actions().size(), 1);
    EXPECT_EQ(form.ClearMessages1->text(), "Clear Messages");
    // Triggering the action instead of calling the handler also tests that the menu entry is
    // connected to it.
    form.ClearMessages1->trigger();
    EXPECT_TRUE(form.messages->document()->isEmpty());
    form.AddMessage(0, "three");
    EXPECT_EQ(form.messages->document()->blockCount(), 1);
    EXPECT_EQ(Line(0).text(), "[Info] three");
}

// MaxLogLines lines of messages are kept, the count line on top of them.
TEST_F(MsgFormTest, LogKeepsTheMostRecentLinesAndTellsHowManyWereDropped) {
    form.ClearMessages1Click(); // the cap must survive a clear
    const QTextDocument* doc = form.messages->document();
    // Fills the log exactly to the cap. The kind cycles with the number, so a line's prefix can be
    // worked out from its text: 0 is Info, 1 Warning, 2 Error, 3 Info again.
    for (int i = 0; i < TfrmMessages::MaxLogLines; ++i)
        form.AddMessage(i % 3, QString::number(i));
    EXPECT_EQ(doc->blockCount(), TfrmMessages::MaxLogLines); // all kept, no count yet
    EXPECT_EQ(Line(0).text(), "[Info] 0");

    const int total = TfrmMessages::MaxLogLines + 25;
    for (int i = TfrmMessages::MaxLogLines; i < total; ++i)
        form.AddMessage(i % 3, QString::number(i));
    EXPECT_EQ(doc->blockCount(), TfrmMessages::MaxLogLines + 1);
    EXPECT_EQ(Line(0).text(), "[Info] 25 older lines were dropped.");
    EXPECT_EQ(Line(0).begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
    // A block's length includes its paragraph separator, a fragment's does not, hence the minus
    // one.
    EXPECT_EQ(Line(0).begin().fragment().length(), Line(0).length() - 1); // one colour
    EXPECT_EQ(Line(1).text(), "[Warning] 25");
    EXPECT_EQ(Line(2).text(), "[Error] 26");
    EXPECT_EQ(Line(2).begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    // The last number is MaxLogLines + 24, so the Warning prefix holds only while MaxLogLines
    // leaves a remainder of 1 when divided by 3. A new cap with another remainder needs another
    // prefix here.
    EXPECT_EQ(doc->lastBlock().text(), QString("[Warning] %1").arg(total - 1));
    EXPECT_FALSE(doc->isUndoRedoEnabled()); // no history grows behind the log

    // One message over the cap must now report 1. Had the clear kept the old count of 25, it would
    // read 26.
    form.ClearMessages1Click(); // a new count from an empty log on
    for (int i = 0; i < TfrmMessages::MaxLogLines + 1; ++i)
        form.AddMessage(0, QString::number(i));
    EXPECT_EQ(doc->blockCount(), TfrmMessages::MaxLogLines + 1);
    EXPECT_EQ(Line(0).text(), "[Info] 1 older lines were dropped.");
    EXPECT_EQ(Line(1).text(), "[Info] 1");
}

// Log times: off, the lines are as always; on, the clock's time follows the prefix of each new
// line (kept when the option goes off again), never the count of dropped lines.
TEST_F(MsgFormTest, LogTimesPutTheTimeOfDayAfterThePrefix) {
    EXPECT_FALSE(form.LogTimes());
    QTime now(14, 2, 31);
    int asked = 0;
    // Replaces the time source with one that reads the local variable by reference, so the test
    // moves time by assigning to it and can count the readings.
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
        // Time moves on only after a timed line, which gives 31, 32 and 33 seconds. A line stamped
        // with the time of a later or earlier message would therefore differ.
        now = now.addSecs(c.times ? 1 : 0);
    }
    EXPECT_EQ(asked, 3); // off, the clock is not read
    ASSERT_EQ(form.messages->document()->blockCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(Line(i).text(), cases[i].line) << i;
        EXPECT_EQ(Line(i).begin().fragment().length(), Line(i).length() - 1) << i; // one colour
    }

    // Past the cap, the count of dropped lines has no time; the lines kept have theirs.
    form.ClearMessages1Click();
    // The last case above switched the times off, so they are switched on again for this part.
    form.SetLogTimes(true);
    now = QTime(23, 59, 59);
    // Two messages too many drop 0 and 1, which leaves 2 as the first line under the count. The
    // clock stands still here, so the kept lines share one time.
    for (int i = 0; i < TfrmMessages::MaxLogLines + 2; ++i)
        form.AddMessage(1, QString::number(i));
    EXPECT_EQ(Line(0).text(), "[Info] 2 older lines were dropped.");
    EXPECT_EQ(Line(1).text(), "[Warning] 23:59:59 2");
    EXPECT_EQ(form.messages->document()->lastBlock().text(),
              QString("[Warning] 23:59:59 %1").arg(TfrmMessages::MaxLogLines + 1));
}

// The log follows new lines only from the bottom; scrolled up, the view stays on the same
// lines, also while the oldest lines are dropped above them.
TEST_F(MsgFormTest, LogFollowsNewLinesOnlyFromTheBottom) {
    // Stops 5 short of the cap, so that the lines added below cross it while the view is scrolled
    // up.
    for (int i = 0; i < TfrmMessages::MaxLogLines - 5; ++i)
        form.AddMessage(0, QString::number(i));
    form.resize(675, 284);
    // The scroll bar has a meaningful range only once the form is shown and laid out at a known
    // size.
    form.show();
    QScrollBar* bar = form.messages->verticalScrollBar();
    // The position is in viewport coordinates, so this is the line at the top of what can be seen,
    // whatever its number in the document.
    const auto topLine = [&] {
        return form.messages->cursorForPosition(QPoint(0, 0)).block().text();
    };
    form.AddMessage(0, "at the bottom");
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() / 2);
    const QString reading = topLine();
    const int at = bar->value();
    // The log holds MaxLogLines - 4 lines at this point. The first 4 of the 20 fill it and the
    // other 16 each drop an old one, which is the number in the count line.
    for (int i = 0; i < 20; ++i) // the cap is passed: lines go above the view
        form.AddMessage(2, QString("new %1").arg(i));
    EXPECT_EQ(Line(0).text(), "[Info] 16 older lines were dropped.");
    EXPECT_EQ(topLine(), reading);
    // Sixteen lines went and one count line came above the view, so the same text now sits higher
    // in the document. The bar has to move down in value to keep it in place; an unchanged value
    // would show later lines.
    EXPECT_LT(bar->value(), at);
    EXPECT_LT(bar->value(), bar->maximum());

    // Going back to the bottom is enough to make the log follow again.
    bar->setValue(bar->maximum());
    form.AddMessage(0, "followed");
    EXPECT_EQ(bar->value(), bar->maximum());
    // Looks at the lowest pixel row of the viewport, to prove that the new line is really visible
    // and not only that the bar is at its end.
    EXPECT_EQ(form.messages->cursorForPosition(QPoint(0, form.messages->viewport()->height() - 1))
                  .block()
                  .text(),
              "[Info] followed");
}

namespace {

// Only the kind is set; the figures come from the type's defaults. At 511.5, half of 1023, the
// thermistor equals its series resistor, 10 kOhm, which means 25 degrees. Changing those defaults
// changes the expected texts below.
TTemperatureCalibration Ntc10k() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Ntc; // beta 3950, 10 kOhm at 25 degrees and in series, 1023
    return c;
}

// A scale that is easy to check by hand: 452 counts times 0.1 plus 0 is 45.2 degrees.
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
    // Entry i of the calibrations, counts and texts belongs to charger i. A thermistor reading at
    // either end of the range, 0 or 1023, corresponds to no finite, nonzero resistance, so the
    // text is a dash with the raw counts in brackets.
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
            // The same form serves all the cases, so columns and calibrations are both replaced
            // before the heading is checked and values are shown.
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
    // Back to no named chargers: calls without a charger index must still reach a value.
    form.SetChargerColumns({});
    form.SetTemperatureCalibrations({Ntc10k()});
    form.ShowValue(vrVoltage, 12.5);
    EXPECT_EQ(form.ValueText(vrVoltage), "12.5");
    EXPECT_EQ(form.ListView->topLevelItem(vrVoltage)->text(0), "Voltage, V");
}

// A thermistor is hottest at the run's lowest count: the degrees rows come from the other end.
TEST_F(MsgFormTest, TheRunPageGivesACalibratedChargersExtremesInDegreesAndCounts) {
    // Keeps the order in which the page lists the rows, so the comparisons below check order as
    // well as content.
    const auto temperatures = [&](int charger) {
        QList<QPair<QString, QString>> rows;
        for (const auto& row : form.RunRows(charger))
            if (row.first.startsWith("Temperature"))
                rows << row;
        return rows;
    };
    using Rows = QList<QPair<QString, QString>>;
    TRunSummary run;
    // A run without samples shows dashes, so the count must be above zero for the extremes to
    // appear.
    run.Samples = 20;
    run.TemperatureMin = 270.13; // 50 degrees
    run.TemperatureMax = 511.5;  // 25 degrees
    form.ShowRun("run.csv", run);
    EXPECT_EQ(temperatures(0),
              (Rows{{"Temperature min, counts", "270.13"}, {"Temperature max, counts", "511.5"}}));

    form.SetTemperatureCalibrations({Ntc10k()});
    form.ShowRun("run.csv", run);
    // The degrees minimum comes from the highest count, 511.5, and the maximum from the lowest,
    // 270.13. The counts rows keep their own order.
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
    // The highest count feeds the degrees minimum, so only that row loses its figure; the maximum
    // still comes from 270.13.
    run.TemperatureMax = 1023;
    form.ShowRun("run.csv", run);
    EXPECT_EQ(temperatures(0)[0], qMakePair(QString("Temperature min, \u00B0C"), QString("-")));
    EXPECT_EQ(temperatures(0)[1], qMakePair(QString("Temperature max, \u00B0C"), QString("50.0")));

    // A bench of both: the degrees rows once, "-" for the charger without them.
    form.SetChargerColumns({"Charger 1", "Charger 2"});
    // The second charger's linear scale rises with the count, so its ends are not swapped: 270.13
    // gives 27.0 and 512 gives 51.2.
    form.SetTemperatureCalibrations({TTemperatureCalibration(), Tenths()});
    run.TemperatureMax = 512;
    form.ShowRun("a.csv", run, 0);
    form.ShowRun("b.csv", run, 1);
    // Both chargers list the same rows in the same order, so they can be set side by side. The
    // counts come first here, unlike on the page of a single calibrated charger.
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
    // Each input is finite, but the product of two such values would be 1e600, far beyond the
    // largest double of about 1.8e308, and becomes infinite.
    const TChargeSample rows[] = {
        {0, 1e300, 300, 1e300, 6, 0}, {1, 1e300, 301, -1e300, 6, 0}, {2, 1e300, 302, 1e300, 8, 0}};
    std::size_t next = 0;
    // The callback hands over one sample per call and returns false at the end. Taking the front
    // relies on these samples giving at least one run.
    const TRunSummary run = SummarizeRuns([&](TChargeSample& s) {
                                if (next == std::size(rows))
                                    return false;
                                s = rows[next++];
                                return true;
                            }).front();
    TRunSummary unknown;
    // Both sample counts are above zero, so dashes must come from the unknown figures themselves
    // and not from the run being empty.
    unknown.Samples = 3;
    unknown.CoolDownSamples = 1;
    for (double* figure :
         {&unknown.Duration, &unknown.GapSeconds, &unknown.ChargeIn, &unknown.ChargeOut,
          &unknown.EnergyIn, &unknown.EnergyOut, &unknown.VoltageMin, &unknown.VoltageMax,
          &unknown.VoltageEnd, &unknown.CurrentMax, &unknown.TemperatureMin,
          &unknown.TemperatureMax, &unknown.CoolDownSeconds, &unknown.CoolDownTemperature})
        *figure = std::numeric_limits<double>::quiet_NaN();
    // Covers infinity as well as NaN, in the time spent in one state.
    unknown.StateSeconds[6] = std::numeric_limits<double>::infinity();
    // With a calibration the degrees rows are listed too, so the conversion is tested with NaN
    // extremes.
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
