#include "alarms/alarmevents.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <climits>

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

void AppendText(QByteArray& Row, const QString& Text) {
    QByteArray Bytes = Text.toUtf8();
    if (Bytes.contains(',') || Bytes.contains('"') || Bytes.contains('\n') || Bytes.contains('\r'))
        Bytes = '"' + Bytes.replace("\"", "\"\"") + '"';
    Row += Bytes;
}

QByteArray Real(double Value) {
    return QString::number(Value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

} // namespace

QString AlarmEventsFileOf(const QString& RunFile) {
    return RunFile + QLatin1String(AlarmEventsSuffix);
}

QByteArray AlarmEventRow(const TAlarmEvent& E, const QString& Charger) {
    QByteArray Row;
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
        Row += ",,";
    }
    Row += '\n';
    return Row;
}

QString AppendAlarmEvent(const QString& RunFile, const TAlarmEvent& Event, const QString& Charger) {
    QFile File(AlarmEventsFileOf(RunFile));
    const bool Fresh = !QFileInfo::exists(File.fileName());
    if (!File.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return File.errorString();
    QByteArray Bytes;
    if (Fresh)
        Bytes = QByteArray(AlarmEventsHeader) + '\n';
    Bytes += AlarmEventRow(Event, Charger);
    if (File.write(Bytes) != Bytes.size())
        return File.errorString();
    return QString();
}

int CountAlarmsRaised(const QString& RunFile, int MaxRows) {
    QFile File(AlarmEventsFileOf(RunFile));
    if (!File.open(QIODevice::ReadOnly))
        return 0;
    int Raised = 0;
    for (int Row = 0; Row <= MaxRows && !File.atEnd(); ++Row) {
        const QByteArray Line = File.readLine(4096);
        // The fourth field: commas inside quotes come only in the text fields after it, and in
        // the charger's name, which is quoted then.
        QList<QByteArray> Fields;
        QByteArray Field;
        bool Quoted = false;
        for (const char C : Line) {
            if (C == '"')
                Quoted = !Quoted;
            else if (C == ',' && !Quoted) {
                Fields << Field;
                Field.clear();
                if (Fields.size() == 4)
                    break;
            } else
                Field += C;
        }
        if (Fields.size() == 4 && Fields[3] == "raised")
            ++Raised;
    }
    return Raised;
}

namespace {

// The fields of the record at Pos, which moves past its line end; false at the end of the text.
bool NextRecord(const QByteArray& Text, qsizetype& Pos, QList<QByteArray>& Fields) {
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
        } else if (C == '"') {
            Quoted = true;
        } else if (C == ',') {
            Fields << Field;
            Field.clear();
        } else if (C == '\n') {
            ++Pos;
            break;
        } else if (C != '\r') {
            Field += C;
        }
    }
    Fields << Field;
    return true;
}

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
        if (F.join(',') == AlarmEventsHeader)
            continue;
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
    if (Total)
        *Total = qint64(Rows.size());
    if (Rows.size() > std::size_t(std::max(MaxRows, 0)))
        Rows.resize(std::size_t(std::max(MaxRows, 0)));
    return Rows;
}
