// How an alarm's event is told, alike by the monitor and chargetool record: the line of the log
// ("[Warning] Alarm: Charger 2: temperature 341 counts above 330."), and the call of the user's
// program.
#pragma once

#include "alarms/alarmcommand.h"
#include "alarms/alarmwatch.h"

#include <QString>

#include <cstdint>

struct TAlarmTelling {
    bool Told = false; // an acknowledgement is kept in the events file only
    uint8_t Kind = 0;  // mkWarning for an alarm raised, mkInfo otherwise
    QString Line;      // "Alarm: Charger 2: temperature 341 counts above 330."
    QString Text;      // "temperature 341 counts above 330"
};

TAlarmTelling TellAlarm(const TAlarmEvent& Event, const QString& Charger);
// The call of the user's program for an event told.
TAlarmCall AlarmCallOf(const TAlarmEvent& Event, const QString& Charger, const QString& Text);
