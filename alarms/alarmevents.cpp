/*
 * Writes alarm events as CSV rows beside a run file, reads them back and assigns each row to a
 * run. Writing builds one row and appends it; reading splits the text into records, then fields,
 * then typed rows that keep the file's order. The assignment to runs leans on that order, since
 * both rows and runs are taken as going forward in time, and the count by run is built on it.
 * Nothing is kept between calls: the file is the only shared state.
 */
#include "alarms/alarmevents.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

const char* EventName(TAlarmEvent::TWhat What) {
    switch (What) {
    case TAlarmEvent::Raised:
        return "raised";
    case TAlarmEvent::Cleared:
        return "cleared";
    case TAlarmEvent::Noticed:
        return "notice";
    case TAlarmEvent::Acknowledged:
        return "acknowledged";
    }
    return "raised";
}

// A field with a comma, quote or line end is wrapped in quotes and its own quotes doubled: a"b
// becomes "a""b", which NextRecord undoes.
void AppendText(QByteArray& Row, const QString& Text) {
    QByteArray Bytes = Text.toUtf8();
    if (Bytes.contains(',') || Bytes.contains('"') || Bytes.contains('\n') || Bytes.contains('\r'))
        Bytes = '"' + Bytes.replace("\"", "\"\"") + '"';
    Row += Bytes;
}

// The shortest digits that read back as the same double, with a point for the decimal in any
// locale, so a figure never brings in a comma.
QByteArray Real(double Value) {
    return QString::number(Value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

} // namespace

QString AlarmEventsFileOf(const QString& RunFile) {
    return RunFile + QLatin1String(AlarmEventsSuffix);
}

QByteArray AlarmEventRow(const TAlarmEvent& E, const QString& Charger) {
    QByteArray Row;
    // An acknowledgement is tested for first because its event carries only a default rule, which
    // says nothing about samples. The comma after the figure is written either way, so the columns
    // stay in place.
    const bool OnSamples = E.What != TAlarmEvent::Acknowledged && !E.Rule.OnTime();
    if (OnSamples)
        Row += Real(E.SampleTime);
    Row += ',';
    Row += E.When.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
    Row += ',';
    AppendText(Row, Charger);
    Row += ',';
    Row += EventName(E.What);
    Row += ',';
    if (E.What != TAlarmEvent::Acknowledged) {
        AppendText(Row, E.Rule.Text());
        Row += ',';
        Row += Real(E.Value);
        Row += ',';
        AppendText(Row, E.What == TAlarmEvent::Cleared ? AlarmClearedText(E.Rule, E.Value)
                                                       : AlarmText(E.Rule, E.Value, E.Outcome));
    } else {
        // With the comma already written after the event, these two leave rule, value and text
        // empty and the row still has seven fields.
        Row += ",,";
    }
    Row += '\n';
    return Row;
}

QString AppendAlarmEvent(const QString& RunFile, const TAlarmEvent& Event, const QString& Charger) {
    QFile File(AlarmEventsFileOf(RunFile));
    // Asked before the open, since opening for append creates the file and it would then never
    // look new.
    const bool Fresh = !QFileInfo::exists(File.fileName());
    if (!File.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return File.errorString();
    // Header and row go out in a single unbuffered write, so a failure such as a full disk shows
    // in its result and not later at the close.
    QByteArray Bytes;
    if (Fresh)
        Bytes = QByteArray(AlarmEventsHeader) + '\n';
    Bytes += AlarmEventRow(Event, Charger);
    if (File.write(Bytes) != Bytes.size())
        return File.errorString();
    return QString();
}

int CountAlarmsRaised(const QString& RunFile, int MaxRows) {
    int Raised = 0;
    for (const TAlarmEventRow& Row : ReadAlarmEvents(RunFile, MaxRows))
        Raised += IsAlarmRaised(Row) ? 1 : 0;
    return Raised;
}

namespace {

// The fields of the record at Pos, which moves past its line end; false at the end of the text.
bool NextRecord(const QByteArray& Text, qsizetype& Pos, QList<QByteArray>& Fields) {
    // Splits one record by a scan with a single state, inside quotes or not. Inside them commas
    // and line ends are text and a doubled quote is one quote: "a,""b" gives the field a,"b.
    Fields.clear();
    if (Pos >= Text.size())
        return false;
    QByteArray Field;
    bool Quoted = false;
    for (; Pos < Text.size(); ++Pos) {
        const char C = Text[Pos];
        if (Quoted) {
            if (C != '"')
                Field += C;
            else if (Pos + 1 < Text.size() && Text[Pos + 1] == '"')
                Field += Text[++Pos];
            else
                Quoted = false;
        } else if (C == '"' && Field.isEmpty()) {
            // Only a field's first character opens a quote: a stray one in a damaged row is
            // text, and takes no rows after it into the field.
            Quoted = true;
        } else if (C == ',') {
            Fields << Field;
            Field.clear();
        } else if (C == '\n') {
            // The break skips the loop's own step, so the line end is passed here; without this
            // the next call would find the same line end again and never move on.
            ++Pos;
            break;
        } else if (C != '\r') {
            // A carriage return outside quotes is dropped, so files with CR LF line ends read the
            // same.
            Field += C;
        }
    }
    // The last field has no comma after it. A final row without a line end is still returned
    // through here.
    Fields << Field;
    return true;
}

// The whole field must be a number: "12.5" gives 12.5, while "12x", " 12" and an empty field give
// NaN. from_chars does not look at the locale, which matches how Real writes.
double Figure(const QByteArray& Field) {
    double Value = std::numeric_limits<double>::quiet_NaN();
    const auto Res = std::from_chars(Field.constData(), Field.constData() + Field.size(), Value);
    if (Field.isEmpty() || Res.ec != std::errc() || Res.ptr != Field.constData() + Field.size())
        return std::numeric_limits<double>::quiet_NaN();
    return Value;
}

} // namespace

std::vector<TAlarmEventRow> ParseAlarmEvents(const QByteArray& Text, int MaxRows, int* Skipped) {
    std::vector<TAlarmEventRow> Rows;
    int Bad = 0;
    qsizetype Pos = 0;
    QList<QByteArray> F;
    while (int(Rows.size()) < MaxRows && NextRecord(Text, Pos, F)) {
        if (F.size() == 1 && F[0].isEmpty())
            continue;
        if (F.size() < 4) {
            ++Bad;
            continue;
        }
        // The header is recognised wherever it stands, not just in the first line.
        if (F.join(',') == AlarmEventsHeader)
            continue;
        // Short rows are padded with empty fields and longer ones cut, so the indexes up to 6
        // below are valid; a row of four fields reads back with a NaN value and empty rule and
        // text.
        F.resize(7);
        TAlarmEventRow R;
        R.SampleTime = Figure(F[0]);
        R.When = QDateTime::fromString(QString::fromLatin1(F[1]), Qt::ISODate);
        R.Charger = QString::fromUtf8(F[2]);
        R.Event = QString::fromUtf8(F[3]);
        R.Rule = QString::fromUtf8(F[4]);
        R.Value = Figure(F[5]);
        R.Text = QString::fromUtf8(F[6]);
        Rows.push_back(std::move(R));
    }
    if (Skipped)
        *Skipped = Bad;
    return Rows;
}

std::vector<TAlarmEventRow> ReadAlarmEvents(const QString& RunFile, int MaxRows, qint64* Total,
                                            qint64 MaxCounted) {
    // An events file holds a few rows a charge; one grown past this is not read at all.
    constexpr qint64 MostBytes = 64 << 20;
    std::vector<TAlarmEventRow> Rows;
    QFile File(AlarmEventsFileOf(RunFile));
    if (QFileInfo(File.fileName()).isFile() && File.size() <= MostBytes &&
        File.open(QIODevice::ReadOnly))
        Rows = ParseAlarmEvents(File.readAll(), int(std::min<qint64>(MaxCounted, INT_MAX)));
    // Parsing went up to MaxCounted rather than MaxRows so that the total can be taken before the
    // cut: with 5 rows in the file and MaxRows 2, Total is 5 and 2 rows are returned. A negative
    // MaxRows counts as 0.
    if (Total)
        *Total = qint64(Rows.size());
    if (Rows.size() > std::size_t(std::max(MaxRows, 0)))
        Rows.resize(std::size_t(std::max(MaxRows, 0)));
    return Rows;
}

bool IsAlarmRaised(const TAlarmEventRow& Row) {
    return Row.Event == QLatin1String("raised");
}

std::vector<TAlarmEventRow> ReadRunEvents(const QStringList& Files, int MaxRows) {
    std::vector<TAlarmEventRow> Rows;
    for (const QString& File : Files)
        for (TAlarmEventRow& Row : ReadAlarmEvents(File, MaxRows))
            Rows.push_back(std::move(Row));
    return Rows;
}

namespace {

double Finite(double Value) {
    return std::isfinite(Value) ? Value : 0;
}

} // namespace

std::vector<std::size_t> AlarmEventRuns(const std::vector<TAlarmEventRow>& Rows,
                                        const std::vector<TRunSummary>& Runs) {
    // With no runs at all the zeros are no valid indexes, which is why AlarmsRaisedByRun returns
    // before using them.
    std::vector<std::size_t> Of(Rows.size(), 0);
    if (Runs.size() < 2)
        return Of;
    // The runs of a file follow one another: each begins where the one before ended.
    std::vector<QDateTime> Starts;
    // A first run from 10:00:00 with 3600 s on its clock and 600 s of cool-down puts the second
    // start at 11:10:00. Lengths below 0 or not finite count as 0, so the starts never go back, as
    // the binary search below requires. If the first start is invalid, all of them are.
    QDateTime At = Runs.front().Start;
    for (const TRunSummary& R : Runs) {
        Starts.push_back(At);
        const double Length = std::max(0.0, Finite(R.Duration - R.FirstTime)) +
                              std::max(0.0, Finite(R.CoolDownSeconds));
        // The cap keeps the milliseconds within qint64 whatever the summary holds.
        if (At.isValid())
            At = At.addMSecs(qint64(std::llround(std::min(Length, 1e12) * 1000)));
    }
    // A row's run is among the last few begun: bad data costs no more than this a row.
    constexpr std::size_t MostLooked = 256;
    const auto Covers = [&Runs](std::size_t Run, double Time) {
        const TRunSummary& R = Runs[Run];
        return Time >= Finite(R.FirstTime) - 1 && Time <= Finite(R.Duration) + 1;
    };
    std::size_t Current = 0;
    // NaN makes the comparison with the first timed row false, so that row is not taken for a
    // clock that fell back.
    double LastTime = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t I = 0; I < Rows.size(); ++I) {
        const TAlarmEventRow& E = Rows[I];
        const bool Timed = std::isfinite(E.SampleTime);
        // Local times to the second: a second's margin.
        const QDateTime By = E.When.isValid() ? E.When.addSecs(1) : QDateTime();
        std::size_t Chosen = Current;
        if (Starts.front().isValid() && By.isValid() && Starts.front() <= By) {
            // The last run begun by then (the starts only grow), then back to one whose clock
            // covers time_s.
            const auto Begun =
                std::upper_bound(Starts.begin() + std::ptrdiff_t(Current), Starts.end(), By);
            // Index is one past the last run begun by then. With starts at 10:00, 11:10 and 12:00
            // and a row at 11:30, Index is 2 and Last is 1. When no start from Current on
            // qualifies, Index equals Current and the row stays there.
            const std::size_t Index = std::size_t(Begun - Starts.begin());
            const std::size_t Last = Index > Current ? Index - 1 : Current;
            Chosen = Last;
            for (std::size_t K = Last, Looked = 0; Timed && K >= Current && Looked < MostLooked;
                 --K, ++Looked) {
                if (Covers(K, E.SampleTime)) {
                    Chosen = K;
                    break;
                }
                // K is unsigned: a step below 0 would wrap to a huge index that still passes K >=
                // Current.
                if (K == 0)
                    break;
            }
        } else if (Timed) {
            // In order: a clock that fell back began again in a later run.
            const std::size_t From =
                E.SampleTime < LastTime - 1 && Current + 1 < Runs.size() ? Current + 1 : Current;
            // After a row at 500 s, one at 20 s is below 499, so the search begins at the next run
            // if there is one. When no run looked at covers the time, the row stays with Current.
            for (std::size_t K = From; K < Runs.size() && K < From + MostLooked; ++K)
                if (Covers(K, E.SampleTime)) {
                    Chosen = K;
                    break;
                }
        }
        if (Timed)
            LastTime = E.SampleTime;
        // The chosen run is the lower bound for the next row, which keeps the indexes from ever
        // going down.
        Current = Chosen;
        Of[I] = Chosen;
    }
    return Of;
}

std::vector<int> AlarmsRaisedByRun(const std::vector<TAlarmEventRow>& Rows,
                                   const std::vector<TRunSummary>& Runs) {
    std::vector<int> Counts(Runs.size(), 0);
    if (Runs.empty())
        return Counts;
    const std::vector<std::size_t> Of = AlarmEventRuns(Rows, Runs);
    for (std::size_t I = 0; I < Rows.size(); ++I)
        Counts[Of[I]] += IsAlarmRaised(Rows[I]) ? 1 : 0;
    return Counts;
}
