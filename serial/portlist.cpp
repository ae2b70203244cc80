#include "serial/portlist.h"

#include "platform/registry.h"
#include "serial/ecomport.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace {

bool LessIgnoringCase(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
}

// On Windows the key lists every port. Elsewhere it holds only the ports registered by
// programs (the simulator) and exists only while one runs, so its absence is no error.
void AddRegisteredPorts(QStringList& Ports) {
    TRegKey Key;
    int Error = Key.OpenRead(TRegRoot::LocalMachine, QLatin1String(SerialCommKey));
#ifndef _WIN32
    if (Error == RegErrFileNotFound)
        return;
#endif
    if (Error != 0)
        throw EComPort(CError_RegFailed, Error, Key.Failure());
    QList<TRegValue> Values;
    Error = Key.Values(Values);
    if (Error != 0)
        throw EComPort(CError_RegFailed, Error, Key.Failure());
    for (const TRegValue& Value : Values)
        Ports.append(RegDataText(Value.Data));
}

} // namespace

void ListSerialPorts(QStringList& List) {
    QStringList Ports;
    AddRegisteredPorts(Ports);
#ifndef _WIN32
    for (const QSerialPortInfo& Info : QSerialPortInfo::availablePorts())
        if (!Ports.contains(Info.systemLocation()))
            Ports.append(Info.systemLocation());
#endif
    std::stable_sort(Ports.begin(), Ports.end(), LessIgnoringCase);
    List = Ports;
}
