// Where this station's benches go in the lab: the broker for live data, the database for runs.
// Stored under the options key; every part is off while it is empty. No password is ever kept
// here: a password file names where the broker's is, and the database's come from libpq's own
// files (~/.pgpass, a service file).
#pragma once

#include <QString>
#include <QStringList>

struct TLabSettings {
    QString Station;      // empty: the host name (StationName)
    QString Mqtt;         // mqtt://host:1883 or mqtts://host:8883
    QString MqttCaFile;   // the CA certificates that vouch for the broker
    QString MqttCertFile; // a client certificate, with its key
    QString MqttKeyFile;
    QString MqttUser;
    QString MqttPasswordFile; // the broker password's file: readable by its owner only
    QString Database;         // a libpq connection string or service name

    bool MqttOn() const { return !Mqtt.trimmed().isEmpty(); }
    bool DatabaseOn() const { return !Database.trimmed().isEmpty(); }
    // The station's name as published and archived.
    QString StationName() const;

    bool operator==(const TLabSettings& Other) const;
    bool operator!=(const TLabSettings& Other) const { return !(*this == Other); }
};

// The stored settings; a value that is missing keeps its default, one of a wrong type is told
// in Problems and ignored.
TLabSettings LoadLabSettings(QStringList* Problems = nullptr);
// Throws std::runtime_error with the registry's reason when it cannot be written.
void StoreLabSettings(const TLabSettings& Settings);

// The broker's address taken apart: mqtt:// or mqtts://, a host, a port (1883 and 8883 by
// default). Reason names what is wrong when it cannot be used.
struct TBrokerAddress {
    QString Host;
    int Port = 0;
    bool Tls = false;
};
bool ParseBrokerAddress(const QString& Url, TBrokerAddress& Address, QString& Reason);

// The first line of a password file, refused (with the reason) when the file cannot be read or
// when its group or others may read it.
bool ReadPasswordFile(const QString& FileName, QString& Password, QString& Reason);
