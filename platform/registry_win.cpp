// The system registry.
#ifdef _WIN32

#include "platform/registry.h"

#include <QStringList>

#include <windows.h>

#include <string>

namespace {

HKEY RootHandle(TRegRoot Root) {
    return Root == TRegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// "Software\\Ostrel\\" names the same key as "Software\\Ostrel", as in the registry file.
QString KeyPath(const QString& SubKey) {
    // Empty parts are dropped, so "\Software\\Ostrel\" becomes "Software\Ostrel".
    return SubKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// The pointer leads into Text's own zero-terminated buffer, so Text must outlive its use. A
// temporary passed in lasts until the end of the full expression.
const wchar_t* Wide(const QString& Text) {
    return reinterpret_cast<const wchar_t*>(Text.utf16());
}

} // namespace

// No registry file exists here, so nothing is ever set aside.
QString TakeRegistryNotice() {
    return QString();
}

int DeleteRegKey(TRegRoot Root, const QString& SubKey) {
    // The system refuses to delete a key that still has subkeys and returns its error.
    return int(RegDeleteKeyW(RootHandle(Root), Wide(KeyPath(SubKey))));
}

TRegKey::~TRegKey() {
    Close();
}

// Clearing the handle makes a second call harmless, as when the destructor runs after an explicit
// Close.
void TRegKey::Close() {
    if (FHandle)
        RegCloseKey(static_cast<HKEY>(FHandle));
    FHandle = nullptr;
    FOpen = FWritable = false;
}

int TRegKey::OpenRead(TRegRoot Root, const QString& SubKey) {
    Close();
    HKEY Key = nullptr;
    const QString Path = KeyPath(SubKey);
    // The handle carries read rights only, so the system itself refuses a later Write or Delete on
    // it.
    const LONG Error = RegOpenKeyExW(RootHandle(Root), Wide(Path), 0, KEY_READ, &Key);
    if (Error != ERROR_SUCCESS)
        return int(Error);
    FHandle = Key;
    FRoot = Root;
    FSubKey = SubKey;
    FOpen = true;
    return 0;
}

int TRegKey::OpenWrite(TRegRoot Root, const QString& SubKey) {
    Close();
    HKEY Key = nullptr;
    const QString Path = KeyPath(SubKey);
    const LONG Error = RegCreateKeyExW(RootHandle(Root), Wide(Path), 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &Key, nullptr);
    if (Error != ERROR_SUCCESS)
        return int(Error);
    FHandle = Key;
    FRoot = Root;
    FSubKey = SubKey;
    FOpen = FWritable = true;
    return 0;
}

int TRegKey::Read(const QString& Name, TRegValue& Value) const {
    if (!FOpen)
        return RegErrInvalidHandle;
    const HKEY Key = static_cast<HKEY>(FHandle);
    DWORD Type = 0;
    DWORD Size = 0;
    // With no buffer this call only asks for the type and size. A missing value ends here with the
    // system's number 2, which is RegErrFileNotFound.
    LONG Error = RegQueryValueExW(Key, Wide(Name), nullptr, &Type, nullptr, &Size);
    QByteArray Data;
    // Another process may enlarge the value between the two calls. The system then returns
    // ERROR_MORE_DATA and puts the new size in Size, and the loop tries again with a larger
    // buffer.
    while (Error == ERROR_SUCCESS || Error == ERROR_MORE_DATA) {
        Data.resize(qsizetype(Size));
        Error = RegQueryValueExW(Key, Wide(Name), nullptr, &Type,
                                 reinterpret_cast<BYTE*>(Data.data()), &Size);
        if (Error == ERROR_SUCCESS) {
            // Cut to the bytes really delivered, as the value may also have shrunk.
            Data.resize(qsizetype(Size));
            Value = {Name, uint32_t(Type), Data};
            return 0;
        }
    }
    return int(Error);
}

int TRegKey::Write(const QString& Name, uint32_t Type, const QByteArray& Data) {
    if (!FOpen)
        return RegErrInvalidHandle;
    return int(RegSetValueExW(static_cast<HKEY>(FHandle), Wide(Name), 0, Type,
                              reinterpret_cast<const BYTE*>(Data.constData()), DWORD(Data.size())));
}

int TRegKey::Write(const QList<TRegValue>& Values) {
    // Stops at the first error. Values written before it stay written.
    for (const TRegValue& Value : Values)
        if (const int Error = Write(Value.Name, Value.Type, Value.Data))
            return Error;
    return 0;
}

int TRegKey::Delete(const QString& Name) {
    if (!FOpen)
        return RegErrInvalidHandle;
    return int(RegDeleteValueW(static_cast<HKEY>(FHandle), Wide(Name)));
}

int TRegKey::Values(QList<TRegValue>& List) const {
    List.clear();
    if (!FOpen)
        return RegErrInvalidHandle;
    const HKEY Key = static_cast<HKEY>(FHandle);
    DWORD NameMax = 0;
    DWORD DataMax = 0;
    // Asks for the longest name, in characters without the terminating zero, and the largest data,
    // in bytes, so that one buffer size serves for all values.
    LONG Error = RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &NameMax, &DataMax, nullptr, nullptr);
    if (Error != ERROR_SUCCESS)
        return int(Error);
    for (DWORD Index = 0;; ++Index) {
        std::wstring Name(NameMax + 1, L'\0');
        QByteArray Data(qsizetype(DataMax), '\0');
        // Both sizes are set anew in each round, because RegEnumValueW overwrites them with the
        // lengths it delivered. The name size must include room for the zero.
        DWORD NameSize = NameMax + 1;
        DWORD DataSize = DataMax;
        DWORD Type = 0;
        Error = RegEnumValueW(Key, Index, Name.data(), &NameSize, nullptr, &Type,
                              reinterpret_cast<BYTE*>(Data.data()), &DataSize);
        if (Error == ERROR_NO_MORE_ITEMS)
            return 0;
        if (Error != ERROR_SUCCESS)
            return int(Error);
        Data.resize(qsizetype(DataSize));
        List.append({QString::fromWCharArray(Name.data(), int(NameSize)), uint32_t(Type), Data});
    }
}

#endif
