/*
 * Keeps the lab settings as text values under the options key, and checks a broker's address and a
 * password file. One table pairs each stored name with its member of TLabSettings; loading,
 * storing and comparing all walk it. Loading falls back to defaults, storing throws, and the two
 * checks return false with a reason for the user.
 */
#include "lab/labsettings.h"

#include "options/options.h"
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

#include <stdexcept>

namespace {

// A stored value's name and the member it fills; the member pointer lets one loop reach every
// setting.
struct TLabValue {
    const char* Name;
    QString TLabSettings::*Field;
};

// A new setting needs its line here, or it is neither loaded, stored nor compared. The names are
// those of the values already stored: under a changed name the old value is no longer found.
const TLabValue LabValues[] = {
    {"LabStation", &TLabSettings::Station},
    {"LabMqtt", &TLabSettings::Mqtt},
    {"LabMqttCaFile", &TLabSettings::MqttCaFile},
    {"LabMqttCertFile", &TLabSettings::MqttCertFile},
    {"LabMqttKeyFile", &TLabSettings::MqttKeyFile},
    {"LabMqttUser", &TLabSettings::MqttUser},
    {"LabMqttPasswordFile", &TLabSettings::MqttPasswordFile},
    {"LabDatabase", &TLabSettings::Database},
};

// Returns the root and fills SubKey, so it must run before SubKey is used to open the key.
TRegRoot OptionsRoot(QString& SubKey) {
    return SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
}

} // namespace

QString TLabSettings::StationName() const {
    const QString Name = Station.trimmed();
    return Name.isEmpty() ? QSysInfo::machineHostName() : Name;
}

// Compares the texts as held, so a blank at an end makes two settings differ although both are
// stored alike.
bool TLabSettings::operator==(const TLabSettings& Other) const {
    for (const TLabValue& Value : LabValues)
        if (this->*Value.Field != Other.*Value.Field)
            return false;
    return true;
}

TLabSettings LoadLabSettings(QStringList* Problems) {
    TLabSettings Settings;
    QString SubKey;
    const TRegRoot Root = OptionsRoot(SubKey);
    TRegKey Key;
    QList<TRegValue> Stored;
    // A key that cannot be opened or listed gives the defaults and no entry in Problems.
    if (Key.OpenRead(Root, SubKey) != 0 || Key.Values(Stored) != 0)
        return Settings;
    for (const TLabValue& Value : LabValues) {
        const TRegValue* Found = FindRegValue(Stored, QLatin1String(Value.Name));
        if (!Found)
            continue;
        if (Found->Type != RegSz && Found->Type != RegExpandSz) {
            if (Problems)
                *Problems << QStringLiteral("The lab setting \"%1\" is stored with a wrong type; "
                                            "it is ignored")
                                 .arg(QLatin1String(Value.Name));
            continue;
        }
        Settings.*Value.Field = RegValueText(*Found).trimmed();
    }
    return Settings;
}

void StoreLabSettings(const TLabSettings& Settings) {
    QList<TRegValue> Values;
    // Empty settings are written too, as empty texts: skipping them would leave the old value in
    // place after the user clears one.
    for (const TLabValue& Value : LabValues)
        Values.append(
            {QLatin1String(Value.Name), RegSz, RegTextData((Settings.*Value.Field).trimmed())});
    QString SubKey;
    const TRegRoot Root = OptionsRoot(SubKey);
    TRegKey Key;
    if (Key.OpenWrite(Root, SubKey) != 0 || Key.Write(Values) != 0) {
        const QString Why = Key.Failure();
        throw std::runtime_error(
            ("Failed to store the lab settings" + (Why.isEmpty() ? QString() : ". " + Why))
                .toStdString());
    }
}

bool ParseBrokerAddress(const QString& Url, TBrokerAddress& Address, QString& Reason) {
    const QUrl Parsed(Url.trimmed(), QUrl::StrictMode);
    const QString Scheme = Parsed.scheme().toLower();
    if (!Parsed.isValid() || (Scheme != "mqtt" && Scheme != "mqtts")) {
        Reason = QStringLiteral("The broker's address must read mqtt://host:port or "
                                "mqtts://host:port");
        return false;
    }
    if (Parsed.host().isEmpty()) {
        Reason = QStringLiteral("The broker's address names no host");
        return false;
    }
    if (!Parsed.path().isEmpty() && Parsed.path() != "/") {
        Reason = QStringLiteral("The broker's address has a path; only a host and a port are used");
        return false;
    }
    Address.Tls = Scheme == "mqtts";
    Address.Host = Parsed.host();
    Address.Port = Parsed.port(Address.Tls ? 8883 : 1883);
    return true;
}

bool ReadPasswordFile(const QString& FileName, QString& Password, QString& Reason) {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        Reason = QStringLiteral("Cannot read the password file \"%1\". %2")
                     .arg(FileName, File.errorString());
        return false;
    }
    // Write permission for others counts as well as read permission: modes 600 and 400 pass, 640
    // and 620 are refused.
    const QFileDevice::Permissions Loose = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                           QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (File.permissions() & Loose) {
        Reason = QStringLiteral("The password file \"%1\" may be read by others; it is refused "
                                "until only its owner may read it (chmod 600)")
                     .arg(FileName);
        return false;
    }
    // A password file holds one line; the rest is never read.
    const QByteArray Line = File.readLine(4096);
    // Only the line end goes, in its Unix or Windows form; blanks stay, as they may belong to the
    // password.
    Password = QString::fromUtf8(Line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return true;
}
