// Registry access. On Windows the system registry; elsewhere one REGEDIT4 text file for all roots,
// so that a normal user can keep settings and other processes (the simulator) can list ports.
// Functions return 0 or the system's error number, as the registry itself does.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

enum class TRegRoot { CurrentUser, LocalMachine };

// Value types, numbered as the system numbers them.
inline constexpr uint32_t RegNone = 0;
inline constexpr uint32_t RegSz = 1;
inline constexpr uint32_t RegExpandSz = 2;
inline constexpr uint32_t RegBinary = 3;
inline constexpr uint32_t RegDword = 4;

// Error numbers, as the system gives them.
inline constexpr int RegErrFileNotFound = 2;
inline constexpr int RegErrAccessDenied = 5;
inline constexpr int RegErrInvalidHandle = 6;
inline constexpr int RegErrInvalidParameter = 87;
inline constexpr int RegErrNoMoreItems = 259;

struct TRegValue {
    QString Name;
    uint32_t Type = RegNone;
    QByteArray Data; // as the system stores it: text is UTF-16LE, numbers little-endian
};

// Splits "HKEY_LOCAL_MACHINE\Software\..." at its first backslash. The part before it selects
// the root, ignoring case; anything else (or no backslash at all) means HKEY_CURRENT_USER, and
// then the whole path is the key.
TRegRoot SplitRegistryPath(const QString& Path, QString& SubKey);

QString RegRootName(TRegRoot Root);

// Text and number data in the system's layout.
QByteArray RegTextData(const QString& Text); // with the terminating zero
QString RegDataText(const QByteArray& Data); // cut at the first zero character
QByteArray RegDwordData(uint32_t Value);
bool RegDataDword(const QByteArray& Data, uint32_t& Value); // false unless exactly 4 bytes

// Text with its %NAME% references to environment variables replaced, as the system expands a
// REG_EXPAND_SZ value: names ignore case on Windows, and an unknown one stays as written.
QString ExpandEnvironmentText(const QString& Text);
// The text of a REG_SZ value as it stands, of a REG_EXPAND_SZ value expanded.
QString RegValueText(const TRegValue& Value);

// The value of List named Name, ignoring case as the registry does; null when there is none.
const TRegValue* FindRegValue(const QList<TRegValue>& List, const QString& Name);

// One open key. Closed when destroyed.
class TRegKey {
public:
    TRegKey() = default;
    ~TRegKey();
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;

    // Opens an existing key for reading: RegErrFileNotFound when it does not exist.
    int OpenRead(TRegRoot Root, const QString& SubKey);
    // Opens a key for reading and writing, creating it when it is missing.
    int OpenWrite(TRegRoot Root, const QString& SubKey);
    void Close();
    bool IsOpen() const { return FOpen; }

    // RegErrFileNotFound when the value does not exist.
    int Read(const QString& Name, TRegValue& Value) const;
    int Write(const QString& Name, uint32_t Type, const QByteArray& Data);
    // Several values in one go; the registry file is then rewritten only once.
    int Write(const QList<TRegValue>& Values);
    int Delete(const QString& Name);
    // Every value of the key in its stored order.
    int Values(QList<TRegValue>& List) const;

    // After a call that failed because the registry file could not be read or written: a line
    // naming the file and the system's reason. Empty otherwise, and with the native registry.
    QString Failure() const { return FFailure; }

private:
    bool FOpen = false;
    bool FWritable = false;
    TRegRoot FRoot = TRegRoot::CurrentUser;
    QString FSubKey;
    mutable QString FFailure;
#ifdef _WIN32
    void* FHandle = nullptr;
#endif
};

// Deletes the key SubKey with its values (not its subkeys); RegErrFileNotFound when it does not
// exist.
int DeleteRegKey(TRegRoot Root, const QString& SubKey);

// A damaged registry file is set aside (copied beside itself) before it is rewritten with what
// could be read of it. The line that tells so, once; empty when nothing was set aside.
QString TakeRegistryNotice();

#ifndef _WIN32
// The registry file: $CHARGE_MONITOR_REGISTRY when set, else registry.reg under the user's
// configuration folder. SetRegistryFile overrides both; an empty name goes back to them.
QString RegistryFile();
void SetRegistryFile(const QString& FileName);
#endif
