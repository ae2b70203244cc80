// Desktop notifications of alarms, through the freedesktop notification service on the session
// bus: critical for alarms, normal for notices. Without a bus or a service nothing happens and
// nothing waits: the program works the same.
#pragma once

#include <QDBusConnection>
#include <QString>

class TDesktopNotifier {
public:
    explicit TDesktopNotifier(const QDBusConnection& Bus = QDBusConnection::sessionBus());
    // Sends the notification without waiting for an answer.
    void Notify(const QString& Summary, const QString& Body, bool Critical);
    // Notifications sent so far (to a bus that was there).
    int Sent() const { return FSent; }

private:
    QDBusConnection FBus;
    int FSent = 0;
};
