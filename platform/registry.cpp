// Registry helpers shared by the native registry and the registry file.
#include "platform/registry.h"

#include <QtEndian>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

// Splits at the first backslash: "HKEY_CURRENT_USER\Software\X" gives the current user and
// "Software\X". A path without a backslash is taken whole as the subkey.
TRegRoot SplitRegistryPath(const QString& Path, QString& SubKey) {
    const qsizetype Slash = Path.indexOf(QLatin1Char('\\'));
    if (Slash < 0) {
        SubKey = Path;
        return TRegRoot::CurrentUser;
    }
    const QString Root = Path.left(Slash);
    SubKey = Path.mid(Slash + 1);
    if (Root.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0)
        return TRegRoot::LocalMachine;
    if (Root.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0)
        return TRegRoot::CurrentUser;
    // An unknown root is not an error: the key then lies under the current user, without it.
    return TRegRoot::CurrentUser;
}

QString RegRootName(TRegRoot Root) {
    return Root == TRegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                          : QStringLiteral("HKEY_CURRENT_USER");
}

// The first match wins, without regard to case. The pointer leads into List, so it holds only
// while that list lives unchanged.
const TRegValue* FindRegValue(const QList<TRegValue>& List, const QString& Name) {
    for (const TRegValue& Value : List)
        if (Value.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &Value;
    return nullptr;
}

// UTF-16 in little-endian order with a closing zero unit: "Ab" becomes 41 00 62 00 00 00, and an
// empty text two zero bytes.
QByteArray RegTextData(const QString& Text) {
    QByteArray Data((Text.size() + 1) * 2, '\0');
    for (qsizetype I = 0; I < Text.size(); ++I)
        qToLittleEndian<quint16>(Text.at(I).unicode(), Data.data() + 2 * I);
    return Data;
}

// Stops at the first zero unit or at the end of the data, so a missing terminator does no harm. An
// odd last byte is ignored: of five bytes, four are read.
QString RegDataText(const QByteArray& Data) {
    QString Text;
    for (qsizetype I = 0; I + 1 < Data.size(); I += 2) {
        const quint16 Unit = qFromLittleEndian<quint16>(Data.constData() + I);
        if (Unit == 0)
            break;
        Text.append(QChar(Unit));
    }
    return Text;
}

QByteArray RegDwordData(uint32_t Value) {
    QByteArray Data(4, '\0');
    qToLittleEndian<quint32>(Value, Data.data());
    return Data;
}

// Value stays untouched when the size is wrong.
bool RegDataDword(const QByteArray& Data, uint32_t& Value) {
    if (Data.size() != 4)
        return false;
    Value = qFromLittleEndian<quint32>(Data.constData());
    return true;
}

#ifdef _WIN32

QString ExpandEnvironmentText(const QString& Text) {
    const auto In = reinterpret_cast<const wchar_t*>(Text.utf16());
    // This first call only asks for the length, which includes the terminator; c_str below drops
    // it again.
    const DWORD Size = ExpandEnvironmentStringsW(In, nullptr, 0);
    if (Size == 0)
        return Text;
    std::wstring Out(Size, L'\0');
    if (ExpandEnvironmentStringsW(In, Out.data(), Size) == 0)
        return Text;
    return QString::fromWCharArray(Out.c_str());
}

#else

// Replaces %NAME% by the environment variable and does not scan the inserted value again. With A
// unset and HOME set to /home/u, "50%A%HOME%" becomes "50%A/home/u".
QString ExpandEnvironmentText(const QString& Text) {
    QString Out;
    qsizetype Pos = 0;
    while (Pos < Text.size()) {
        const qsizetype Open = Text.indexOf(QLatin1Char('%'), Pos);
        // Stays -1 without an opening '%' as well, so one test handles both cases by copying the
        // rest.
        const qsizetype Close = Open < 0 ? -1 : Text.indexOf(QLatin1Char('%'), Open + 1);
        if (Close < 0) {
            Out += Text.mid(Pos);
            break;
        }
        Out += Text.mid(Pos, Open - Pos);
        const QString Name = Text.mid(Open + 1, Close - Open - 1);
        if (!Name.isEmpty() && qEnvironmentVariableIsSet(Name.toLocal8Bit().constData())) {
            Out += qEnvironmentVariable(Name.toLocal8Bit().constData());
            Pos = Close + 1;
        } else {
            // Kept as written; its closing '%' may open the next reference.
            Out += Text.mid(Open, Close - Open);
            // Close lies beyond Open, so the scan moves on even when nothing was replaced.
            Pos = Close;
        }
    }
    return Out;
}

#endif

// Text of another type than RegExpandSz keeps its percent signs as they are.
QString RegValueText(const TRegValue& Value) {
    const QString Text = RegDataText(Value.Data);
    return Value.Type == RegExpandSz ? ExpandEnvironmentText(Text) : Text;
}
