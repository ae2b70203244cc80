/*
 * Sends each notification as an asynchronous D-Bus method call and counts the calls handed to a
 * connected bus, whether or not anything was shown.
 */
#include "alarms/alarmnotify.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace {

const char Service[] = "org.freedesktop.Notifications";
const char Path[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";
constexpr int ShownMs = 0; // the server's own choice; critical ones stay until dismissed

} // namespace

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& Bus) : FBus(Bus) {}

void TDesktopNotifier::Notify(const QString& Summary, const QString& Body, bool Critical) {
    if (!FBus.isConnected())
        return;
    QDBusMessage Call =
        QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                       QLatin1String(Interface), QStringLiteral("Notify"));
    QVariantMap Hints;
    // The service expects the urgency as a byte, 1 for normal and 2 for critical; a plain int
    // would travel as another D-Bus type.
    Hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(Critical ? 2 : 1)));
    Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("charge-monitor"));
    // The order and exact types form the call's signature. The uint 0 replaces no earlier
    // notification, and the empty list offers no actions.
    Call << QStringLiteral("Charge Monitor") << uint(0) << QStringLiteral("charge-monitor")
         << Summary << Body << QStringList() << Hints << int(ShownMs);
    // No answer is awaited: a missing service costs the call and nothing else.
    Call.setAutoStartService(true);
    FBus.asyncCall(Call);
    ++FSent;
}
