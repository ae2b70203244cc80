/*
 * Collects the serial port names the system knows and pairs each with a lasting name and the
 * adapter's own words. ListSerialPorts merges registered and platform ports; ListPortEntries then
 * puts each name through StablePortName and looks up its details. StablePortName and SamePort
 * compare names by the device they resolve to, so a link and its target count as one port.
 */
#include "serial/portlist.h"

#include "platform/registry.h"
#include "serial/ecomport.h"

#include <QDir>
#include <QFileInfo>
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
    // A registered port may be listed by the platform as well; the check keeps it from appearing
    // twice.
    for (const QSerialPortInfo& Info : QSerialPortInfo::availablePorts())
        if (!Ports.contains(Info.systemLocation()))
            Ports.append(Info.systemLocation());
#endif
    std::stable_sort(Ports.begin(), Ports.end(), LessIgnoringCase);
    List = Ports;
}

namespace {

// Where a name leads: the device behind its links, or the name itself when it leads nowhere.
QString Target(const QString& Name) {
    // canonicalFilePath is empty for a path that does not exist, such as the link of an unplugged
    // adapter, so such names are compared as plain text.
    const QString Canonical = QFileInfo(Name).canonicalFilePath();
    return Canonical.isEmpty() ? Name : Canonical;
}

} // namespace

QString StablePortName(const QString& Device, const QString& Folder) {
    const QString Wanted = Target(Device);
    // System is needed because links to device nodes are not plain files. Sorting by name keeps
    // the choice steady when two links lead to one device.
    const QFileInfoList Links = QDir(Folder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& Link : Links)
        if (Link.isSymLink() && Target(Link.absoluteFilePath()) == Wanted)
            return Link.absoluteFilePath();
    return QString();
}

bool SamePort(const QString& A, const QString& B) {
    // Two chargers without a port do not share one, so an empty name matches nothing, not even
    // another empty name.
    if (A.isEmpty() || B.isEmpty())
        return false;
    return A == B || Target(A) == Target(B);
}

std::vector<TPortEntry> ListPortEntries(const QString& Folder) {
    QStringList Names;
    ListSerialPorts(Names);
    const QList<QSerialPortInfo> Infos = QSerialPortInfo::availablePorts();
    std::vector<TPortEntry> Entries;
    for (const QString& Device : Names) {
        TPortEntry Entry{Device, Device, QString()};
        const QString Stable = StablePortName(Device, Folder);
        if (!Stable.isEmpty())
            Entry.Name = Stable;
        for (const QSerialPortInfo& Info : Infos) {
            // A full device path matches systemLocation; a registry name such as COM3 matches
            // portName.
            if (Info.systemLocation() != Device && Info.portName() != Device)
                continue;
            QStringList Said;
            for (const QString& Part :
                 {Info.description(), Info.manufacturer(), Info.serialNumber()})
                if (!Part.isEmpty() && !Said.contains(Part))
                    Said << Part;
            Entry.Details = Said.join(QStringLiteral(", "));
        }
        Entries.push_back(Entry);
    }
    return Entries;
}
