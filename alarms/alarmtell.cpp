/*
 * Words an alarm event for the log and packs it for the user's program. TellAlarm decides whether
 * an event is told at all, and AlarmCallOf is meant for events that are: it makes no check of its
 * own and would label an acknowledgement "notice".
 */
#include "alarms/alarmtell.h"

#include "link/ctypes.h"

#include <QLocale>

TAlarmTelling TellAlarm(const TAlarmEvent& Event, const QString& Charger) {
    TAlarmTelling T;
    if (Event.What == TAlarmEvent::Acknowledged)
        return T;
    T.Told = true;
    T.Text = Event.What == TAlarmEvent::Cleared ? AlarmClearedText(Event.Rule, Event.Value)
                                                : AlarmText(Event.Rule, Event.Value, Event.Outcome);
    // A cleared voltage rule gives "Alarm cleared: Charger 2: voltage back at 14.2 V (limit
    // 14.8)."
    const QString Head = Event.What == TAlarmEvent::Raised    ? QStringLiteral("Alarm: ")
                         : Event.What == TAlarmEvent::Cleared ? QStringLiteral("Alarm cleared: ")
                                                              : QStringLiteral("Notice: ");
    T.Kind = Event.What == TAlarmEvent::Raised ? mkWarning : mkInfo;
    T.Line = Head + Charger + QStringLiteral(": ") + T.Text + QLatin1Char('.');
    return T;
}

TAlarmCall AlarmCallOf(const TAlarmEvent& Event, const QString& Charger, const QString& Text) {
    const char* What = Event.What == TAlarmEvent::Raised    ? "raised"
                       : Event.What == TAlarmEvent::Cleared ? "cleared"
                                                            : "notice";
    // The values follow the order of the fields in TAlarmCall; all are strings, so the compiler
    // would not notice two of them swapped.
    return {Charger,
            Event.Rule.Text(),
            QString::number(Event.Value, 'g', QLocale::FloatingPointShortest),
            Text,
            Event.When.toString(Qt::ISODate),
            QString::fromLatin1(What)};
}
