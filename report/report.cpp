/*
 * Turns recorded charge runs into a PDF with a section of tables for each run, then current,
 * voltage and temperature graphs with one curve a run. ReadReportRuns gathers the input, and
 * SaveReport hands WriteReport to SaveWholeFile as its writer, so a failed report does not take
 * the place of an existing file. RunSection and Graphs both ask ReportedRun which part of a
 * recording to show, so tables and curves cover the same charge. All drawing shares one TPages,
 * whose cursor moves down the page in printer dots. The QPainter must be active before TPages is
 * made, since the page size is read from it.
 */
#include "report/report.h"

#include "alarms/alarmevents.h"
#include "chart/curvekey.h"
#include "chart/livegraph.h"
#include "chart/view/viewpaint.h"
#include "link/cconsts.h"
#include "platform/safesave.h"
#include "platform/version.h"
#include "runexport/runexport.h"
#include "runexport/runmeta.h"
#include "runlog/replay.h"
#include "runsummary/summarytext.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

// Dots an inch of the PDF. Widths, heights and cursor positions below are in these dots, and
// Graphs scales by this figure over 96.
constexpr int Dpi = 300;
constexpr int MostListed = 40; // gaps and alarms listed of each run; the rest counted

// A number with its unit: 1.23456 with 3 decimals and "Ah" gives "1.235 Ah". NaN and infinity give
// the no-value text without a unit. Unit is read as UTF-8 because of the degree sign.
QString Figure(double Value, int Decimals, const char* Unit) {
    if (!std::isfinite(Value))
        return QString::fromLatin1(NoValueText);
    return QString::number(Value, 'f', Decimals) + QLatin1Char(' ') + QString::fromUtf8(Unit);
}

// Counts stay as they are, marked "counts", when the run has no calibration, so a raw reading is
// not taken for degrees.
QString Temperature(double Counts, const TTemperatureCalibration& Calibration) {
    if (!Calibration.Calibrated())
        return Figure(Counts, 1, "counts");
    return Figure(Calibration.Celsius(Counts), 1, "\u00B0C");
}

// The run goes by the name of its first file, without the folder. value(0) makes this an empty
// text when there are no files, where an index would be out of range.
QString RunName(const TRunData& Run) {
    return QFileInfo(Run.Files.value(0)).fileName();
}

// The page, a cursor going down it, and the texts and tables it takes.
class TPages {
public:
    // The painter must already have begun on Writer: its viewport is the area inside the margins,
    // and that becomes the page's width and height. Both references must outlive this object.
    TPages(QPdfWriter& Writer, QPainter& Painter) : FWriter(Writer), FPainter(Painter) {
        const QRect Page = Painter.viewport();
        FWidth = Page.width();
        FHeight = Page.height();
        Body = QFont(QStringLiteral("DejaVu Sans"), 9);
        Small = QFont(QStringLiteral("DejaVu Sans"), 8);
        Heading = QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
        Title = QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    }

    double Width() const { return FWidth; }
    // The height still free below the cursor on this page.
    double Left() const { return FHeight - FY; }
    double Y() const { return FY; }
    // Moves the cursor without looking at the page's end, so room has to be asked for with Need
    // before drawing.
    void Down(double By) { FY += By; }
    int Pages() const { return FPages; }

    // The painter stays active over the page change. The cursor has to go back to the top with it,
    // or the next text would start where the last page ended.
    void NewPage() {
        FWriter.newPage();
        ++FPages;
        FY = 0;
    }
    // Room for Height from here, else a new page.
    void Need(double Height) {
        // At the top of a page no new one is started, even for something taller than the page: it
        // would not fit there either, and a blank page would be left behind.
        if (FY > 0 && FY + Height > FHeight)
            NewPage();
    }

    // Text wrapped to the width, line by line, so that a long one goes on over the next page.
    void Text(const QString& Text, const QFont& Font, double Indent = 0) {
        QString Lines = Text;
        // QTextLayout does not break lines at a newline character but does at the Unicode line
        // separator, so line breaks in notes are kept this way.
        Lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // Laid out against the PDF writer, so that the font is measured at the page's resolution
        // and not at a screen's.
        QTextLayout Layout(Lines, Font, &FWriter);
        QTextOption Option;
        Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine())
            Line.setLineWidth(FWidth - Indent);
        Layout.endLayout();
        FPainter.setPen(Qt::black);
        for (int I = 0; I < Layout.lineCount(); ++I) {
            const QTextLine Line = Layout.lineAt(I);
            Need(Line.height());
            // draw adds the line's own position within the layout, so its y is taken off again:
            // the cursor alone says where the line goes, also after a page change in the middle of
            // the text.
            Line.draw(&FPainter, QPointF(Indent, FY - Line.y()));
            FY += Line.height();
        }
    }
    void Gap(double Lines = 0.5) { FY += LineHeight(Body) * Lines; }
    double LineHeight(const QFont& Font) const { return QFontMetricsF(Font, &FWriter).height(); }

    // Rows of cells; the first column as wide as Widths[0] of the width, and so on.
    void Table(const std::vector<QStringList>& Rows, const std::vector<double>& Widths,
               bool HeaderRow) {
        // A row is one line of body text and a quarter more; cells never wrap. Longer text is cut
        // with an ellipsis, so anything that must be readable in full belongs in Text instead.
        const double Line = LineHeight(Body) * 1.25;
        for (std::size_t R = 0; R < Rows.size(); ++R) {
            // Room is asked for row by row, so a long table goes on over the next page between two
            // rows. The header is drawn once, at the table's start.
            Need(Line);
            double X = 0;
            QFont Font = Body;
            Font.setBold(HeaderRow && R == 0);
            FPainter.setFont(Font);
            // Cells beyond the given widths are not drawn, and a row with fewer cells leaves the
            // rest of its line blank.
            for (qsizetype C = 0; C < Rows[R].size() && C < qsizetype(Widths.size()); ++C) {
                const double W = Widths[std::size_t(C)] * FWidth;
                // Measured in the font in use, as bold header text is wider. Half a row height is
                // kept free at the right so that neighbouring columns do not touch.
                const QString Cell = QFontMetricsF(Font, &FWriter)
                                         .elidedText(Rows[R][C], Qt::ElideRight, W - Line / 2);
                FPainter.drawText(QRectF(X, FY, W, Line), Qt::AlignLeft | Qt::AlignVCenter, Cell);
                X += W;
            }
            FY += Line;
            if (HeaderRow && R == 0) {
                // A pen of width 0 draws a line one dot wide. Black is set again afterwards
                // because the cells of the next rows are drawn with the painter's current pen.
                FPainter.setPen(QPen(Qt::gray, 0));
                FPainter.drawLine(QPointF(0, FY), QPointF(FWidth, FY));
                FPainter.setPen(Qt::black);
            }
        }
    }

    QFont Body, Small, Heading, Title;

private:
    QPdfWriter& FWriter;
    QPainter& FPainter;
    double FWidth = 0, FHeight = 0, FY = 0;
    // Starts at 1 because beginning to paint already opens the first page; NewPage counts those
    // after it.
    int FPages = 1;
};

// One run's tables from top to bottom: title, summary, time in each state, gaps, alarms. The
// figures come from the part ReportedRun chose, while the alarms come from all the run's files.
void RunSection(TPages& P, const TReportRun& Run, const QString& Station) {
    const TRunData& D = Run.Data;
    const TReportedRun Reported = ReportedRun(D);
    const TRunSummary& S = Reported.Summary;
    const TTemperatureCalibration& Cal = Run.Calibration;
    // Asks for eight heading lines at once, so that the heading does not stand alone at the foot
    // of a page with its table on the next.
    P.Need(P.LineHeight(P.Heading) * 8);
    P.Text(QStringLiteral("Run ") + RunName(D), P.Heading);
    P.Gap(0.3);
    std::vector<QStringList> Title;
    Title.push_back(
        {QStringLiteral("Charger"), D.Charger.isEmpty() ? QStringLiteral("-") : D.Charger});
    if (!Station.isEmpty())
        Title.push_back({QStringLiteral("Station"), Station});
    Title.push_back({QStringLiteral("Start"),
                     S.Start.isValid() ? S.Start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                       : QStringLiteral("not known")});
    if (D.Files.size() > 1) {
        QStringList Names;
        for (const QString& F : D.Files)
            Names << QFileInfo(F).fileName();
        Title.push_back({QStringLiteral("Files"), Names.join(QStringLiteral(", "))});
    }
    // Fields the user left empty get no row, unlike the charger above, which shows a dash.
    for (const auto& [Label, Value] : {std::pair<const char*, QString>{"Battery", Run.Meta.Battery},
                                       {"Device under test", Run.Meta.Device},
                                       {"Operator", Run.Meta.Operator}})
        if (!Value.isEmpty())
            Title.push_back({QString::fromLatin1(Label), Value});
    P.Table(Title, {0.25, 0.75}, false);
    if (!Run.Meta.Notes.isEmpty()) {
        P.Text(QStringLiteral("Notes"), P.Body);
        // Notes go through Text, since they may be long or have several lines and a table cell
        // would cut them to one.
        P.Text(Run.Meta.Notes, P.Body, P.Width() * 0.04);
    }
    P.Gap();

    QString Duration = FormatChargeClock(S.Duration);
    if (S.Joined)
        Duration += QStringLiteral(" (joined at %1: the recorded part only)")
                        .arg(FormatChargeClock(S.FirstTime));
    QString Outcome = S.OutcomeText();
    // Outcome 0 has no time to show, so "at ..." is added for the others alone.
    if (S.Outcome != 0)
        Outcome += QStringLiteral(" at ") + FormatChargeClock(S.OutcomeTime);
    const QString TemperatureTitle = Cal.Calibrated() ? QStringLiteral("Temperature, \u00B0C")
                                                      : QStringLiteral("Temperature, counts");
    // Both ends of the count range go into each conversion, so nothing here assumes that the
    // smaller count is the colder one.
    const double TMin =
        Cal.Calibrated() ? Cal.LowestCelsius(S.TemperatureMin, S.TemperatureMax) : S.TemperatureMin;
    const double TMax = Cal.Calibrated() ? Cal.HighestCelsius(S.TemperatureMin, S.TemperatureMax)
                                         : S.TemperatureMax;
    const char* TUnit = Cal.Calibrated() ? "\u00B0C" : "counts";
    std::vector<QStringList> Rows = {
        {QStringLiteral("Summary"), QString()},
        {QStringLiteral("Duration"), Duration},
        {QStringLiteral("Outcome"), Outcome},
        {QStringLiteral("Samples"), QStringLiteral("%1 (%2 of the charge, %3 of its cool-down)")
                                        .arg(S.Samples)
                                        .arg(S.ChargeSamples())
                                        .arg(S.CoolDownSamples)},
        {QStringLiteral("Gaps"),
         QStringLiteral("%1, %2 in all").arg(S.Gaps).arg(FormatChargeClock(S.GapSeconds))},
        {QStringLiteral("Charge in"), Figure(S.ChargeIn, 3, "Ah")},
        {QStringLiteral("Charge out"), Figure(S.ChargeOut, 3, "Ah")},
        {QStringLiteral("Energy in"), Figure(S.EnergyIn, 2, "Wh")},
        {QStringLiteral("Energy out"), Figure(S.EnergyOut, 2, "Wh")},
        {QStringLiteral("Voltage"),
         QStringLiteral("%1 to %2, %3 at the end")
             .arg(Figure(S.VoltageMin, 3, "V"), Figure(S.VoltageMax, 3, "V"),
                  Figure(S.VoltageEnd, 3, "V"))},
        {QStringLiteral("Largest current"), Figure(S.CurrentMax, 3, "A")},
        {TemperatureTitle,
         QStringLiteral("%1 to %2").arg(Figure(TMin, 1, TUnit), Figure(TMax, 1, TUnit))},
        {QStringLiteral("Cool-down"), QStringLiteral("%1 samples, %2, %3 at its end")
                                          .arg(S.CoolDownSamples)
                                          .arg(FormatChargeClock(S.CoolDownSeconds))
                                          .arg(Temperature(S.CoolDownTemperature, Cal))},
    };
    P.Table(Rows, {0.25, 0.75}, true);
    P.Gap();

    std::vector<QStringList> States = {
        {QStringLiteral("State"), QStringLiteral("Time"), QStringLiteral("Share of the charge")}};
    // Shares are taken of the time summed over the states, not of the duration above, so they add
    // up to 100 % apart from rounding. States of 3000 s and 1000 s show 75.0 % and 25.0 %. With a
    // sum of zero the share is left blank instead of dividing by it.
    double Counted = 0;
    for (const auto& [State, Seconds] : S.StateSeconds)
        Counted += Seconds;
    for (const auto& [State, Seconds] : S.StateSeconds)
        States.push_back(
            {ChargerStateText(State), FormatChargeClock(Seconds),
             Counted > 0 ? QString::number(100 * Seconds / Counted, 'f', 1) + " %" : QString()});
    // One row means there is just the header.
    if (States.size() == 1)
        States.push_back({QStringLiteral("No time in any state"), QString(), QString()});
    P.Table(States, {0.45, 0.25, 0.3}, true);
    P.Gap();

    std::vector<QStringList> Gaps = {
        {QStringLiteral("Gap from"), QStringLiteral("To"), QStringLiteral("Length")}};
    // With 45 gaps, the first 40 are listed and the line below the table says "and 5 more gaps".
    for (std::size_t I = 0; I < Reported.Gaps.size() && I < std::size_t(MostListed); ++I) {
        const auto& [From, Length] = Reported.Gaps[I];
        Gaps.push_back(
            {FormatChargeClock(From), FormatChargeClock(From + Length), FormatChargeClock(Length)});
    }
    if (Reported.Gaps.empty())
        Gaps.push_back({QStringLiteral("No gaps"), QString(), QString()});
    P.Table(Gaps, {0.3, 0.3, 0.4}, true);
    if (Reported.Gaps.size() > std::size_t(MostListed))
        P.Text(QStringLiteral("and %1 more gaps").arg(Reported.Gaps.size() - MostListed), P.Small);
    P.Gap();

    // Every part's events: a run the log went on with in a -2 has its alarms there too.
    std::vector<TAlarmEventRow> Events = ReadRunEvents(D.Files);
    // Counted before the list is cut, since the line after the table needs the number left out.
    const qint64 Total = qint64(Events.size());
    if (Events.size() > std::size_t(MostListed))
        Events.resize(std::size_t(MostListed));
    std::vector<QStringList> Alarms = {{QStringLiteral("Time"), QStringLiteral("Event"),
                                        QStringLiteral("Rule"), QStringLiteral("Text")}};
    for (const TAlarmEventRow& E : Events) {
        // An event tied to a sample shows the charge's clock, as the gaps do; one without a finite
        // sample time shows its date and time of day.
        const QString When = std::isfinite(E.SampleTime)
                                 ? FormatChargeClock(E.SampleTime)
                                 : E.When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        Alarms.push_back({When, E.Event, E.Rule, E.Text});
    }
    if (Events.empty())
        Alarms.push_back({QStringLiteral("No alarms"), QString(), QString(), QString()});
    P.Table(Alarms, {0.15, 0.15, 0.25, 0.45}, true);
    if (Total > qint64(Events.size()))
        P.Text(QStringLiteral("and %1 more events").arg(Total - qint64(Events.size())), P.Small);
    P.Gap(1.5);
}

// The graphs as the monitor draws them, a curve a run.
void Graphs(TPages& P, QPainter& Painter, const TReportInput& Input) {
    TxyGraph Graph[3]; // current, voltage, temperature: file order
    for (int I = 0; I < 3; ++I) {
        ApplyMonitorLook(Graph[I]);
        ClearLiveGraph(Graph[I]); // axes that fit the curves
        SetMonitorTitles(Graph[I], I);
        // Plotting stays off while the curves are filled in and is switched on just before each
        // graph is painted.
        Graph[I].SetPlotting(false);
    }
    // One axis cannot carry two units: a single run without calibration puts the whole temperature
    // graph in counts, though the calibrated runs' own tables still show degrees.
    const bool Celsius = std::all_of(Input.Runs.begin(), Input.Runs.end(), [](const TReportRun& R) {
        return R.Calibration.Calibrated();
    });
    SetTemperatureTitle(Graph[2], Celsius);
    std::vector<TColor> Colors;
    for (std::size_t R = 0; R < Input.Runs.size(); ++R) {
        const TReportRun& Run = Input.Runs[R];
        const TReportedRun Reported = ReportedRun(Run.Data);
        // The colour is chosen with those already given out in view, and the same one serves the
        // run in all three graphs.
        const TColor Color = NextCurveColor(Colors);
        Colors.push_back(Color);
        std::vector<TPoint> Points[3];
        for (qint64 I = Reported.First; I < Reported.End; ++I) {
            const TChargeSample& S = Run.Data.Samples[std::size_t(I)];
            if (S.State == SleepState || S.Time == 0)
                continue; // as the monitor shows a run: no cool-down, no restarts
            Points[0].push_back({S.Time, S.Current});
            Points[1].push_back({S.Time, S.Voltage});
            const double T = Celsius ? Run.Calibration.Celsius(S.Temperature) : S.Temperature;
            // A temperature that is not a number is left out, so this curve can have fewer points
            // than the other two.
            if (!std::isnan(T))
                Points[2].push_back({S.Time, T});
        }
        for (int G = 0; G < 3; ++G) {
            // Series are numbered from 1, runs from 0.
            TSeries& Series = Graph[G].GetSeries(int32_t(R) + 1);
            Series.SetShowLine(true);
            Series.SetShowPoints(false);
            Series.SetLineColor(Color);
            Series.SetPointColor(Color);
            // Runs from different folders can have the same file name, so the name is made unique
            // within the graph's legend.
            Series.SetSeriesName(UniqueCurveName(Graph[G], RunName(Run.Data)));
            Series.SetShowInLegend(leNameLine);
            Series.InsertPoints(Points[G].data(), Points[G].data() + Points[G].size());
        }
    }
    const char* const Titles[3] = {"Current", "Voltage", "Temperature"};
    const int Order[3] = {1, 0, 2}; // voltage, current, temperature
    TViewOptions Options;
    Options.TimeAxisHms = true;
    // Either 45 % of the width or a third of the free height less four heading lines, whichever is
    // smaller, so that the three graphs with their titles fit one page. Inside 18 mm margins an A4
    // page is about 2055 dots wide, which gives 925; on the wider but shorter Letter page the
    // height decides.
    const double Height = std::min(P.Width() * 0.45, (P.Left() - P.LineHeight(P.Heading) * 4) / 3);
    for (const int G : Order) {
        P.Need(Height + P.LineHeight(P.Heading));
        P.Text(QString::fromLatin1(Titles[G]), P.Heading);
        Graph[G].SetPlotting(true);
        // Painted as on a screen of 96 dots an inch, the page's dots that many times finer: the
        // chart's fonts are sized in a screen's pixels.
        const double Scale = Dpi / 96.0;
        // The scale is 300 / 96 = 3.125, so 2055 dots become a picture 657 pixels wide. Moving to
        // the cursor comes before scaling, as the cursor is in dots. The clip is set after it and
        // so is in pixels. Restoring undoes all three; otherwise the next title would be drawn
        // enlarged and cut off.
        Painter.save();
        Painter.translate(0, P.Y());
        Painter.scale(Scale, Scale);
        Painter.setClipRect(QRectF(0, 0, P.Width() / Scale, Height / Scale));
        PaintGraph(Graph[G], Painter, QSize(int(P.Width() / Scale), int(Height / Scale)), nullptr,
                   Options, true);
        Painter.restore();
        P.Down(Height + P.LineHeight(P.Body) * 0.5);
    }
}

} // namespace

// Letter for the territories listed, A4 for all others. Only the locale's territory counts, not
// its language.
QPageSize ReportPageSize(const QLocale& Locale) {
    static const std::set<QLocale::Territory> Letter = {
        QLocale::UnitedStates, QLocale::Canada,     QLocale::Mexico,           QLocale::Philippines,
        QLocale::Chile,        QLocale::Colombia,   QLocale::Venezuela,        QLocale::CostaRica,
        QLocale::Guatemala,    QLocale::Panama,     QLocale::ElSalvador,       QLocale::Nicaragua,
        QLocale::Honduras,     QLocale::PuertoRico, QLocale::DominicanRepublic};
    return QPageSize(Letter.count(Locale.territory()) ? QPageSize::Letter : QPageSize::A4);
}

// Picks the part of a recording to report: the first with samples of a charge, or the first part
// of all when none has any. A file that begins with the cool-down of an earlier charge thus
// reports the charge after it. SplitRuns has to give at least one part, as the chosen one is read
// without a check.
TReportedRun ReportedRun(const TRunData& Run) {
    const std::vector<TRunPart> Parts = SplitRuns(Run);
    std::size_t Chosen = 0;
    for (std::size_t I = 0; I < Parts.size(); ++I)
        if (Parts[I].Summary.ChargeSamples() > 0) {
            Chosen = I;
            break;
        }
    TReportedRun R;
    R.Summary = Parts[Chosen].Summary;
    if (!R.Summary.Start.isValid())
        R.Summary.Start = Run.Start; // a file beginning with the cool-down before: its charge's
    R.First = Parts[Chosen].First;
    // End is one past the last sample: where the next part begins, or the end of the recording for
    // the last part.
    R.End = Chosen + 1 < Parts.size() ? Parts[Chosen + 1].First : qint64(Run.Samples.size());
    const TChargeSample* Last = nullptr;
    for (qint64 I = R.First; I < R.End; ++I) {
        const TChargeSample& S = Run.Samples[std::size_t(I)];
        if (S.State == SleepState)
            continue;
        // Compares each sample with the one before it, passing over those in the sleep state.
        // Samples at 100, 101 and 161 s, where the judge does not count a step of 60 s, give the
        // gap (101, 60), which the table shows as 101 s to 161 s. A time that repeats or goes back
        // is no gap.
        if (Last) {
            const double Dt = S.Time - Last->Time;
            if (Dt > 0 && !Parts[Chosen].Judge.Counts(Dt))
                R.Gaps.emplace_back(Last->Time, Dt);
        }
        Last = &S;
    }
    return R;
}

// Returns the number of pages, or 0 when the PDF could not be begun or ended. Out must already be
// open for writing.
int WriteReport(const TReportInput& Input, QIODevice& Out) {
    QPdfWriter Writer(&Out);
    // Resolution, page size and margins are set before painting begins, because TPages takes its
    // width and height from them once and keeps them.
    Writer.setResolution(Dpi);
    Writer.setPageSize(ReportPageSize(Input.Locale));
    Writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    QStringList Names;
    for (const TReportRun& R : Input.Runs)
        Names << RunName(R.Data);
    Writer.setTitle(QStringLiteral("Charge report: ") + Names.join(QStringLiteral(", ")));
    Writer.setCreator(QStringLiteral("Charge Monitor ") + ProgramVersion());
    // Declared after the writer and so destroyed before it: should a section throw, painting ends
    // while the writer still exists.
    QPainter Painter;
    if (!Painter.begin(&Writer))
        return 0;
    TPages P(Writer, Painter);
    P.Text(Input.Runs.size() == 1
               ? QStringLiteral("Charge report")
               : QStringLiteral("Charge report: %1 runs compared").arg(Input.Runs.size()),
           P.Title);
    P.Text(Names.join(QStringLiteral(", ")), P.Body);
    P.Gap();
    for (const TReportRun& Run : Input.Runs)
        RunSection(P, Run, Input.Station);
    // The graphs start on a fresh page, as their height is worked out from the room left.
    P.NewPage();
    Graphs(P, Painter, Input);
    const int Pages = P.Pages();
    // Ending the painter completes the PDF, so its failure makes the whole report fail.
    return Painter.end() ? Pages : 0;
}

// Returns the number of pages and throws std::runtime_error, with text fit to show the user, when
// the file could not be saved. An exception from the report itself passes through after the save
// is undone.
int SaveReport(const TReportInput& Input, const QString& FileName) {
    // All files of all runs are named as inputs, so that SaveWholeFile refuses to put the report
    // over a log it was made from.
    QStringList Inputs;
    for (const TReportRun& R : Input.Runs)
        Inputs += R.Data.Files;
    int Pages = 0;
    const TSaveResult Saved = SaveWholeFile(
        FileName,
        [&](QIODevice& Out) {
            // The page count leaves the writer through the captured variable, as the returned text
            // can only tell of a failure. Zero pages become such a text, and the save is then
            // given up.
            Pages = WriteReport(Input, Out);
            return Pages > 0 ? QString() : QStringLiteral("The PDF could not be made");
        },
        Inputs);
    if (!Saved.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(FileName, Saved.Reason), Saved).toStdString());
    return Pages;
}

// Reads the runs in the order given, which is also the order of sections and curves. Each list
// holds the files of one run; notes and calibration are looked up by the first of them. An empty
// CalibrationOf leaves the calibration at its default. Station and locale are not set here and are
// the caller's to fill in.
TReportInput
ReadReportRuns(const std::vector<QStringList>& Runs, const QString& FirstCharger,
               const std::function<TTemperatureCalibration(const QString&)>& CalibrationOf) {
    TReportInput Input;
    for (const QStringList& Files : Runs) {
        TReportRun Run;
        Run.Data = ReadRun(Files, FirstCharger);
        Run.Meta = RunMetaOf(Files.value(0));
        if (CalibrationOf)
            Run.Calibration = CalibrationOf(Files.value(0));
        // Moved, since a run carries all its samples.
        Input.Runs.push_back(std::move(Run));
    }
    return Input;
}
