#include "tools/simulate_port.h"
#include "platform/registry.h"
#include "serial/portlist.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The value's name says who added it; its text is the port name the setup dialog offers.
QString valueName(const QString& path) {
    return "\\Device\\chargetool:" + path;
}

// Lists PATH under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM so the setup dialog offers it.
bool listSerialPort(const QString& path, QString& error) {
    TRegKey key;
    int code = key.OpenWrite(TRegRoot::LocalMachine, SerialCommKey);
    if (code == 0)
        code = key.Write(valueName(path), RegSz, RegTextData(path));
    if (code != 0)
        error = QString("cannot list %1 among the serial ports (registry error %2)")
                    .arg(path)
                    .arg(code);
    if (code != 0 && !key.Failure().isEmpty())
        error += "\n" + key.Failure();
    return code == 0;
}

// Removes what listSerialPort added, unless another run has taken the name over since.
void unlistSerialPort(const QString& path) {
    TRegKey key;
    TRegValue value;
    if (key.OpenWrite(TRegRoot::LocalMachine, SerialCommKey) == 0 &&
        key.Read(valueName(path), value) == 0 && RegDataText(value.Data) == path)
        key.Delete(valueName(path));
}

} // namespace

bool PortAlias::create(const QString& path, const QString& device, QString& error) {
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink()) {
            error = QString("%1 exists and is not a symbolic link").arg(path);
            return false;
        }
    }
    // Build the link beside PATH, then rename it over: PATH never points nowhere.
    const QByteArray target = QFile::encodeName(device);
    const QByteArray temp = QFile::encodeName(path + ".new");
    ::unlink(temp.constData());
    if (::symlink(target.constData(), temp.constData()) != 0 ||
        ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QString("cannot create the link %1: %2").arg(path, strerror(errno));
        ::unlink(temp.constData());
        return false;
    }
    FPath = path;
    FDevice = device;
    // Not being listed only costs the user typing the name: say so and go on.
    QString listError;
    FListed = listSerialPort(QFileInfo(path).absoluteFilePath(), listError);
    if (!FListed)
        std::fprintf(stderr, "chargetool simulate: %s\n", qPrintable(listError));
    const QString notice = TakeRegistryNotice();
    if (!notice.isEmpty())
        std::fprintf(stderr, "chargetool simulate: %s\n", qPrintable(notice));
    return true;
}

PortAlias::~PortAlias() {
    if (FPath.isEmpty())
        return;
    if (FListed)
        unlistSerialPort(QFileInfo(FPath).absoluteFilePath());
    if (QFileInfo(FPath).symLinkTarget() == QFileInfo(FDevice).absoluteFilePath())
        ::unlink(QFile::encodeName(FPath).constData());
}
