// Arbitrary bytes as the registry file. Besides not crashing: loading the port settings from it
// fails only with "Failed to load settings", a store over it succeeds, loading what was stored
// gives back exactly the settings that were stored, and a damaged file is set aside whole.
#include "link/cconsts.h"
#include "platform/registry.h"
#include "serial/comport.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

const QString& fileName() {
    // A memory file system when there is one: every store syncs the file to disk.
    static const QDir dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QDir(QStringLiteral("/dev/shm")) : QDir::temp();
    static const QString name =
        dir.filePath(QStringLiteral("registry_fuzz_%1.reg").arg(::getpid()));
    return name;
}

void writeFile(const uint8_t* data, size_t size) {
    QFile file(fileName());
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(data), qint64(size));
}

void sameSettings(const TComPort& a, const TComPort& b) {
    check(a.Port() == b.Port() && a.BaudRate() == b.BaudRate());
    check(a.BaudRate() != brCustom || a.CustomBaudRate() == b.CustomBaudRate());
    check(a.StopBits() == b.StopBits() && a.DataBits() == b.DataBits());
    check(a.ParityBits() == b.ParityBits() && a.FlowControlSummary() == b.FlowControlSummary());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetRegistryFile(fileName());
    writeFile(data, size);

    TRegKey ports;
    QList<TRegValue> values;
    if (ports.OpenRead(TRegRoot::LocalMachine, QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM")) ==
        0)
        ports.Values(values);

    TComPort loaded;
    try {
        loaded.LoadPortSettings(QString::fromLatin1(PortSettingsKey));
    } catch (const EComPort& error) {
        check(error.Code() == CError_LoadFailed);
    }
    loaded.StorePortSettings(QString::fromLatin1(PortSettingsKey));
    TComPort again;
    again.LoadPortSettings(QString::fromLatin1(PortSettingsKey));
    sameSettings(loaded, again);

    // A damaged file was set aside whole, once.
    QFile aside(fileName() + QStringLiteral(".damaged"));
    if (aside.open(QIODevice::ReadOnly))
        check(aside.readAll() == QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(!QFile::exists(fileName() + QStringLiteral(".damaged.2")));

    QFile::remove(fileName());
    QFile::remove(aside.fileName());
    return 0;
}
