#include "alarms/alarmevents.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

// The fields of a CSV line: quoted fields may hold commas and doubled quotes.
QStringList CsvFields(const QByteArray& Line) {
    QStringList Fields;
    QByteArray Field;
    bool Quoted = false;
    for (qsizetype I = 0; I < Line.size(); ++I) {
        const char C = Line[I];
        if (Quoted) {
            if (C == '"' && I + 1 < Line.size() && Line[I + 1] == '"') {
                Field += '"';
                ++I;
            } else if (C == '"') {
                Quoted = false;
            } else {
                Field += C;
            }
        } else if (C == '"') {
            Quoted = true;
        } else if (C == ',') {
            Fields << QString::fromUtf8(Field);
            Field.clear();
        } else if (C != '\r' && C != '\n') {
            Field += C;
        }
    }
    Fields << QString::fromUtf8(Field);
    return Fields;
}

} // namespace

std::vector<TAlarmEventRow> ReadAlarmEvents(const QString& RunFile, int MaxRows, qint64* Total,
                                            qint64 MaxCounted) {
    std::vector<TAlarmEventRow> Rows;
    qint64 Count = 0;
    QFile File(AlarmEventsFileOf(RunFile));
    if (QFileInfo(File.fileName()).isFile() && File.open(QIODevice::ReadOnly)) {
        while (!File.atEnd() && Count < MaxCounted) {
            QByteArray Line = File.readLine(4096);
            if (!Line.endsWith('\n') && !File.atEnd()) { // too long: skip to its end
                while (!File.atEnd() && !File.readLine(4096).endsWith('\n')) {
                }
                continue;
            }
            if (Line.startsWith(AlarmEventsHeader))
                continue;
            const QStringList F = CsvFields(Line);
            if (F.size() != 7)
                continue;
            if (int(Rows.size()) < MaxRows)
                Rows.push_back({F[0], F[1], F[2], F[3], F[4], F[5], F[6]});
            ++Count;
        }
    }
    if (Total)
        *Total = Count;
    return Rows;
}
