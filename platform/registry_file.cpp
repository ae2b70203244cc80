// The registry as a REGEDIT4 text file, for systems without a registry of their own.
// The file is read afresh for every operation and replaced whole on every change, under a lock
// file, so that several processes see each other's writes and nobody ever reads half a file.
#ifndef _WIN32

#include "platform/folder.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>

namespace {

// A larger file is not ours: it is read as holding nothing, and kept aside before a write.
constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
// Ten seconds. A change that cannot get the lock file within that time is not made, and the caller
// gets an error.
constexpr int LockTimeoutMs = 10000;

// One bracketed key of the file with its values. Key is always spelled as SectionName builds it,
// so two spellings of the same key differ at most in case and SameName is enough to match them.
struct TRegSection {
    QString Key; // root name and key path, e.g. HKEY_LOCAL_MACHINE\Software\Ostrel
    QList<TRegValue> Values;
};

// The whole file in memory, with keys and values in file order, so a rewrite keeps that order.
// Damaged means that something in the file could not be taken over. Writing the document back
// would lose it, so SaveDocument copies the original first.
struct TRegDocument {
    QList<TRegSection> Sections;
    bool Damaged = false;
};

// Guards FileOverride, which one thread may set while another asks for the file name.
std::mutex FileMutex;
QString FileOverride;

bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// "Software\\Ostrel\\" and "\\Software\\Ostrel" are the same key as "Software\\Ostrel".
QString SectionName(TRegRoot Root, const QString& SubKey) {
    // Empty parts drop out, so under LocalMachine both "Software\Ostrel\" and "\Software\\Ostrel"
    // give HKEY_LOCAL_MACHINE\Software\Ostrel. An empty SubKey gives the root name alone.
    QStringList Parts = SubKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    Parts.prepend(RegRootName(Root));
    return Parts.join(QLatin1Char('\\'));
}

// Keys and names each stand on one line of the file, so a line break inside one would split that
// line and make it unreadable at the next load.
bool ValidName(const QString& Name) {
    return !Name.contains(QLatin1Char('\n')) && !Name.contains(QLatin1Char('\r')) &&
           !Name.contains(QChar(0));
}

// The pointer goes straight into Doc.Sections and holds only until a section is appended or
// removed.
TRegSection* FindSection(TRegDocument& Doc, const QString& Key) {
    for (TRegSection& Section : Doc.Sections)
        if (SameName(Section.Key, Key))
            return &Section;
    return nullptr;
}

// The cast is sound because Section itself is not const. Writing through the pointer goes past the
// list's copy-on-write, so Section.Values must not be shared with another list. The documents used
// here are freshly loaded and satisfy that.
TRegValue* FindValue(TRegSection& Section, const QString& Name) {
    return const_cast<TRegValue*>(FindRegValue(Section.Values, Name));
}

// --- reading ---------------------------------------------------------------------------------

// Reads a quoted text starting at Pos (on the opening quote); Pos ends after the closing quote.
bool ParseQuoted(const QString& Line, qsizetype& Pos, QString& Text) {
    if (Pos >= Line.size() || Line.at(Pos) != QLatin1Char('"'))
        return false;
    Text.clear();
    for (++Pos; Pos < Line.size(); ++Pos) {
        QChar C = Line.at(Pos);
        if (C == QLatin1Char('"')) {
            ++Pos;
            return true;
        }
        if (C == QLatin1Char('\\') && Pos + 1 < Line.size()) {
            const QChar Next = Line.at(Pos + 1);
            if (Next == QLatin1Char('\\') || Next == QLatin1Char('"')) {
                C = Next;
                ++Pos;
            }
        }
        Text.append(C);
    }
    // The line ended before the closing quote.
    return false;
}

// Reads comma-separated hex bytes: "0a,ff" gives the two bytes 10 and 255, and an empty list gives
// empty data. An empty item, as after a trailing comma, or one longer than two digits makes the
// whole list invalid.
bool ParseHexBytes(const QString& List, QByteArray& Data) {
    Data.clear();
    const QString Trimmed = List.trimmed();
    if (Trimmed.isEmpty())
        return true;
    for (const QString& Item : Trimmed.split(QLatin1Char(','))) {
        const QString Byte = Item.trimmed();
        bool Ok = false;
        const uint Value = Byte.toUInt(&Ok, 16);
        if (!Ok || Byte.size() > 2 || Value > 0xFF)
            return false;
        Data.append(char(Value));
    }
    return true;
}

// Sets Type and Data from the text after the equals sign and leaves Name alone. When it returns
// false they may be half filled, so the caller must drop Value.
bool ParseData(const QString& Text, TRegValue& Value) {
    if (Text.startsWith(QLatin1Char('"'))) {
        qsizetype Pos = 0;
        QString String;
        // Anything but spaces after the closing quote makes the line invalid, rather than being
        // cut off unnoticed.
        if (!ParseQuoted(Text, Pos, String) || !Text.mid(Pos).trimmed().isEmpty())
            return false;
        Value.Type = RegSz;
        Value.Data = RegTextData(String);
        return true;
    }
    if (Text.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString Digits = Text.mid(6).trimmed();
        bool Ok = false;
        const uint Number = Digits.toUInt(&Ok, 16);
        // Exactly eight digits, as ValueLine writes them: dword:000000ff is 255, while dword:ff is
        // refused.
        if (!Ok || Digits.size() != 8)
            return false;
        Value.Type = RegDword;
        Value.Data = RegDwordData(Number);
        return true;
    }
    if (Text.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        Value.Type = RegBinary;
        return ParseHexBytes(Text.mid(4), Value.Data);
    }
    if (Text.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        // In "hex(2):41,00" Close is 5, so the one character at 4 gives type 2 and the bytes start
        // at 7. Without "):" Close is -1, and for "hex():" it is 4; the test Close > 4 refuses
        // both.
        const qsizetype Close = Text.indexOf(QLatin1String("):"));
        bool Ok = false;
        Value.Type = Text.mid(4, Close - 4).toUInt(&Ok, 16);
        return Close > 4 && Ok && ParseHexBytes(Text.mid(Close + 2), Value.Data);
    }
    return false;
}

bool ParseValue(const QString& Line, TRegValue& Value) {
    qsizetype Pos = 0;
    // An unquoted @ stands for the key's default value, which has an empty name here.
    if (Line.startsWith(QLatin1Char('@'))) {
        Value.Name.clear();
        Pos = 1;
    } else if (!ParseQuoted(Line, Pos, Value.Name)) {
        return false;
    }
    while (Pos < Line.size() && Line.at(Pos).isSpace())
        ++Pos;
    if (Pos >= Line.size() || Line.at(Pos) != QLatin1Char('='))
        return false;
    return ParseData(Line.mid(Pos + 1).trimmed(), Value);
}

// "[HKEY_LOCAL_MACHINE\Software\...]" with a root we know.
bool ParseSection(const QString& Line, QString& Key) {
    const QString Inner = Line.mid(1, Line.size() - 2);
    const qsizetype Slash = Inner.indexOf(QLatin1Char('\\'));
    const QString Root = Slash < 0 ? Inner : Inner.left(Slash);
    const QString Rest = Slash < 0 ? QString() : Inner.mid(Slash + 1);
    // The key is rebuilt from the known root, so the file may write the root in any case and the
    // path with extra backslashes, and the result still has the spelling that lookups use.
    if (SameName(Root, RegRootName(TRegRoot::LocalMachine)))
        Key = SectionName(TRegRoot::LocalMachine, Rest);
    else if (SameName(Root, RegRootName(TRegRoot::CurrentUser)))
        Key = SectionName(TRegRoot::CurrentUser, Rest);
    else
        return false;
    return true;
}

// A name that is already there is replaced at its old place, so the list never gets two values
// whose names differ only in case. When a file repeats a name, the last line wins.
void AddValue(TRegSection& Section, const TRegValue& Value) {
    if (TRegValue* Old = FindValue(Section, Value.Name))
        *Old = Value;
    else
        Section.Values.append(Value);
}

// Damaged lines are skipped; what can be read is kept.
void ParseDocument(const QByteArray& Bytes, TRegDocument& Doc) {
    QStringList Lines = QString::fromUtf8(Bytes).split(QLatin1Char('\n'));
    bool Header = false;
    TRegSection* Section = nullptr;
    QHash<QString, qsizetype> Index;
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        QString Line = Lines[I].trimmed();
        // A byte order mark may stand before the header, and trimmed does not remove it.
        if (!Header && Line.startsWith(QChar(0xFEFF)))
            Line = Line.mid(1).trimmed();
        // Blank lines and comments are not damage, but the document does not hold them either, so
        // the next rewrite leaves them out.
        if (Line.isEmpty() || Line.startsWith(QLatin1Char(';')))
            continue;
        // The first line with content must be the header. Otherwise nothing of the file is taken
        // over and the document stays empty. A file with no content at all counts as empty, not as
        // damaged.
        if (!Header) {
            Header = Line == QLatin1String("REGEDIT4");
            if (!Header) {
                Doc.Damaged = true;
                return;
            }
            continue;
        }
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            QString Key;
            // Cleared before the key is parsed, so that values under an unknown root are not added
            // to the section before it. With no section they count as damage below.
            Section = nullptr;
            if (!ParseSection(Line, Key)) {
                Doc.Damaged = true;
                continue;
            }
            // A key may come back later in the file; look it up by name, not by scanning.
            const QString Folded = Key.toCaseFolded();
            auto Known = Index.constFind(Folded);
            if (Known == Index.constEnd()) {
                // The index holds positions, not pointers, because appending may move the
                // sections. The size before the append is the position of the new one.
                Known = Index.insert(Folded, Doc.Sections.size());
                Doc.Sections.append({Key, {}});
            }
            // Taken anew at each header, after any append, so the pointer stays good for all value
            // lines up to the next header.
            Section = &Doc.Sections[*Known];
            continue;
        }
        // Long hex data continues on the next line after a trailing backslash.
        const bool Hex = Line.contains(QLatin1String("=hex"), Qt::CaseInsensitive);
        while (Hex && Line.endsWith(QLatin1Char('\\')) && I + 1 < Lines.size()) {
            Line.chop(1);
            Line += Lines[++I].trimmed();
        }
        TRegValue Value;
        if (!Section || !ParseValue(Line, Value)) {
            Doc.Damaged = true;
            continue;
        }
        AddValue(*Section, Value);
    }
}

QString FileText(const QString& FileName) {
    return QStringLiteral("The settings file \"%1\"").arg(QDir::toNativeSeparators(FileName));
}

QString CannotRead(const QString& FileName, const QString& Reason) {
    return FileText(FileName) + QStringLiteral(" cannot be read: ") + Reason;
}

QString CannotWrite(const QString& FileName, const QString& Reason) {
    return FileText(FileName) + QStringLiteral(" cannot be written: ") + Reason;
}

// Why gets the reason when the file is there but cannot be read.
int LoadDocument(const QString& FileName, TRegDocument& Doc, QString& Why) {
    Doc = TRegDocument();
    // A missing file is an empty registry and no error, so the first write can create it. A
    // dangling link does not count as missing; it goes on to OpenRegularFile and fails there.
    const QFileInfo Info(FileName);
    if (!Info.exists() && !Info.isSymLink())
        return 0;
    // Folders, devices and dangling links are no registry file, and must not be replaced.
    QFile File(FileName);
    QString Reason;
    if (!OpenRegularFile(File, Reason)) {
        Why = CannotRead(FileName, Reason);
        return RegErrAccessDenied;
    }
    QByteArray Bytes;
    char Piece[16384];
    qint64 Count = 0;
    while ((Count = File.read(Piece, sizeof Piece)) > 0) {
        Bytes.append(Piece, Count);
        // The size is checked while reading, so no more than one piece beyond the limit is ever
        // held. The document is still empty here, and the damage flag makes a later save keep the
        // original.
        if (Bytes.size() > MaxFileSize) {
            Doc.Damaged = true;
            return 0;
        }
    }
    if (Count < 0) {
        Why = CannotRead(FileName, File.errorString());
        return RegErrAccessDenied;
    }
    ParseDocument(Bytes, Doc);
    return 0;
}

// --- writing ---------------------------------------------------------------------------------

QString Quoted(const QString& Text) {
    // Backslashes must be doubled first. The other way round, the backslash put before a quote
    // would be doubled too, and ParseQuoted would end the text at that quote.
    QString Out = Text;
    Out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    Out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + Out + QLatin1Char('"');
}

// Text that reads back to the same bytes from a "..." line.
bool PlainText(const QByteArray& Data, QString& Text) {
    if (Data.size() < 2 || Data.size() % 2 != 0)
        return false;
    Text = RegDataText(Data);
    // Three tests: the data is the text plus exactly one terminating zero, no line break would
    // split the line, and the text survives UTF-8, which a lone surrogate does not. Text that
    // fails any of them is written as bytes by ValueLine.
    return RegTextData(Text) == Data && ValidName(Text) && QString::fromUtf8(Text.toUtf8()) == Text;
}

QString HexBytes(const QByteArray& Data) {
    QStringList Items;
    // Through uchar, since a plain char may be signed and 0xFF would otherwise come out as
    // ffffffff.
    for (const char Byte : Data)
        Items.append(QStringLiteral("%1").arg(uint(uchar(Byte)), 2, 16, QLatin1Char('0')));
    return Items.join(QLatin1Char(','));
}

// Picks the readable form only when it reads back to the same type and bytes. A REG_DWORD of 255
// becomes dword:000000ff, but one with three bytes of data becomes hex(4): and its bytes. The same
// fallback keeps REG_EXPAND_SZ and types not named here.
QString ValueLine(const TRegValue& Value) {
    QString Line = Value.Name.isEmpty() ? QStringLiteral("@=") : Quoted(Value.Name) + '=';
    QString Text;
    uint32_t Number = 0;
    if (Value.Type == RegSz && PlainText(Value.Data, Text))
        return Line + Quoted(Text);
    if (Value.Type == RegDword && RegDataDword(Value.Data, Number))
        return Line + QStringLiteral("dword:%1").arg(Number, 8, 16, QLatin1Char('0'));
    if (Value.Type == RegBinary)
        return Line + QStringLiteral("hex:") + HexBytes(Value.Data);
    return Line + QStringLiteral("hex(%1):").arg(Value.Type, 0, 16) + HexBytes(Value.Data);
}

// Keys are written without any escaping, which is why OpenWrite refuses a SubKey with line breaks
// before it can become a section.
QByteArray Serialize(const TRegDocument& Doc) {
    QString Text = QStringLiteral("REGEDIT4\n");
    for (const TRegSection& Section : Doc.Sections) {
        Text += QStringLiteral("\n[") + Section.Key + QStringLiteral("]\n");
        for (const TRegValue& Value : Section.Values)
            Text += ValueLine(Value) + QLatin1Char('\n');
    }
    return Text.toUtf8();
}

// The first of NAME.damaged, NAME.damaged.2, ... that is free, so an older copy is kept too.
QString AsideName(const QString& FileName) {
    QString Aside = FileName + QStringLiteral(".damaged");
    // The link test is needed as well, because exists follows links and reports a dangling one as
    // missing.
    for (int N = 2; QFileInfo::exists(Aside) || QFileInfo(Aside).isSymLink(); ++N)
        Aside = FileName + QStringLiteral(".damaged.%1").arg(N);
    return Aside;
}

// Guards Notice, which holds at most the latest message until TakeRegistryNotice fetches it.
std::mutex NoticeMutex;
QString Notice;

void SetNotice(const QString& Text) {
    std::lock_guard<std::mutex> Guard(NoticeMutex);
    Notice = Text;
}

// For a damaged document the copy comes first. If it fails, the function returns before the
// registry file is touched, so the unreadable part is not lost.
int SaveDocument(const QString& FileName, const TRegDocument& Doc, QString& Why) {
    if (Doc.Damaged && QFile::exists(FileName)) {
        // Keep what we could not read, rather than dropping it silently.
        const QString Aside = AsideName(FileName);
        // Copies the raw bytes piece by piece instead of the parsed document, so a file over the
        // size limit is kept whole too. The function given to SaveWholeFile returns an empty text
        // for success, otherwise the reason.
        const TSaveResult Kept = SaveWholeFile(Aside, [&](QIODevice& Out) {
            QFile Original(FileName);
            QString Reason;
            if (!OpenRegularFile(Original, Reason))
                return Reason;
            QByteArray Piece(16384, Qt::Uninitialized);
            qint64 Count = 0;
            while ((Count = Original.read(Piece.data(), Piece.size())) > 0)
                if (Out.write(Piece.constData(), Count) != Count)
                    return Out.errorString();
            return Count < 0 ? Original.errorString() : QString();
        });
        if (!Kept.Ok()) {
            Why = CannotWrite(Aside, WithDamageNote(Kept.Reason, Kept));
            return RegErrAccessDenied;
        }
        SetNotice(FileText(FileName) +
                  QStringLiteral(" was damaged and has been set aside as \"%1\"")
                      .arg(QDir::toNativeSeparators(Aside)));
    }
    const QByteArray Bytes = Serialize(Doc);
    const TSaveResult Saved = SaveWholeFile(FileName, [&](QIODevice& Out) {
        return Out.write(Bytes) == Bytes.size() ? QString() : Out.errorString();
    });
    if (!Saved.Ok()) {
        Why = CannotWrite(FileName, WithDamageNote(Saved.Reason, Saved));
        return RegErrAccessDenied;
    }
    return 0;
}

// A change puts a lock file beside the registry file and replaces the file itself, so the folder
// must be writable as well as the file. A file that does not exist yet needs only the folder.
bool CanWrite(const QString& FileName) {
    const QFileInfo Info(FileName);
    return QFileInfo(Info.absolutePath()).isWritable() && (!Info.exists() || Info.isWritable());
}

QString LockText(QLockFile::LockError Error) {
    switch (Error) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another program keeps it locked");
    case QLockFile::PermissionError:
        return qt_error_string(EACCES);
    default:
        return QStringLiteral("its lock file cannot be made");
    }
}

// Runs Change on the freshly read document under the lock and saves the result when it asks.
// A damaged document is saved in any case, so that it is set aside at once.
template <typename F> int Modify(F Change, QString& Why) {
    const QString FileName = RegistryFile();
    QString Reason;
    // The folder must exist before the lock file can be made in it.
    if (!MakeFolder(QFileInfo(FileName).absolutePath(), Reason)) {
        Why = CannotWrite(FileName, Reason);
        return RegErrAccessDenied;
    }
    // The lock is a file of its own because the registry file is replaced on each save. It is held
    // until Modify returns, so no other process using it can write between our read and our save,
    // and no change gets lost.
    QLockFile Lock(FileName + QStringLiteral(".lock"));
    if (!Lock.tryLock(LockTimeoutMs)) {
        Why = CannotWrite(FileName, LockText(Lock.error()));
        return RegErrAccessDenied;
    }
    TRegDocument Doc;
    int Error = LoadDocument(FileName, Doc, Why);
    if (Error != 0)
        return Error;
    // Change sets Save when it altered the document. If it returns an error, nothing is written,
    // not even for a damaged document.
    bool Save = false;
    Error = Change(Doc, Save);
    if (Error == 0 && (Save || Doc.Damaged))
        Error = SaveDocument(FileName, Doc, Why);
    return Error;
}

} // namespace

QString TakeRegistryNotice() {
    std::lock_guard<std::mutex> Guard(NoticeMutex);
    QString Text;
    // The swap empties Notice under the lock, so each message is handed out once.
    Text.swap(Notice);
    return Text;
}

// The name is worked out on every call, so a new override takes effect at the next operation, even
// for keys that are already open.
QString RegistryFile() {
    {
        std::lock_guard<std::mutex> Guard(FileMutex);
        if (!FileOverride.isEmpty())
            return FileOverride;
    }
    const QString FromEnvironment = qEnvironmentVariable("CHARGE_MONITOR_REGISTRY");
    if (!FromEnvironment.isEmpty())
        return FromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/charge-monitor/registry.reg");
}

void SetRegistryFile(const QString& FileName) {
    std::lock_guard<std::mutex> Guard(FileMutex);
    FileOverride = FileName;
}

int DeleteRegKey(TRegRoot Root, const QString& SubKey) {
    QString Failure;
    const QString Key = SectionName(Root, SubKey);
    return Modify(
        [&](TRegDocument& Doc, bool& Save) {
            const qsizetype Count = Doc.Sections.size();
            // Only the section with exactly this name goes. Subkeys are sections of their own with
            // longer names and stay.
            Doc.Sections.removeIf([&](const TRegSection& S) { return SameName(S.Key, Key); });
            Save = Doc.Sections.size() != Count;
            return Save ? 0 : RegErrFileNotFound;
        },
        Failure);
}

TRegKey::~TRegKey() {
    Close();
}

// There is no system handle to release: an open key is just its root, its path and these two
// flags.
void TRegKey::Close() {
    FOpen = false;
    FWritable = false;
}

int TRegKey::OpenRead(TRegRoot Root, const QString& SubKey) {
    Close();
    FFailure.clear();
    TRegDocument Doc;
    const int Error = LoadDocument(RegistryFile(), Doc, FFailure);
    if (Error != 0)
        return Error;
    // A key exists only if it has a section of its own. A section for one of its subkeys is not
    // enough.
    if (!FindSection(Doc, SectionName(Root, SubKey)))
        return RegErrFileNotFound;
    FRoot = Root;
    FSubKey = SubKey;
    FOpen = true;
    return 0;
}

int TRegKey::OpenWrite(TRegRoot Root, const QString& SubKey) {
    Close();
    FFailure.clear();
    if (!ValidName(SubKey))
        return RegErrInvalidParameter;
    const QString Key = SectionName(Root, SubKey);
    const int Error = Modify(
        [&](TRegDocument& Doc, bool& Save) {
            // For a key that is already there nothing needs saving, so a missing permission would
            // show only at the first Write. CanWrite reports it now. For a new key the save itself
            // is the test.
            if (FindSection(Doc, Key)) {
                if (CanWrite(RegistryFile()))
                    return 0;
                FFailure = CannotWrite(RegistryFile(), qt_error_string(EACCES));
                return RegErrAccessDenied;
            }
            Doc.Sections.append({Key, {}});
            Save = true;
            return 0;
        },
        FFailure);
    if (Error != 0)
        return Error;
    // Set only after success, so a failed open leaves the key closed.
    FRoot = Root;
    FSubKey = SubKey;
    FOpen = FWritable = true;
    return 0;
}

int TRegKey::Read(const QString& Name, TRegValue& Value) const {
    QList<TRegValue> List;
    const int Error = Values(List);
    if (Error != 0)
        return Error;
    const TRegValue* Found = FindRegValue(List, Name);
    if (!Found)
        return RegErrFileNotFound;
    Value = *Found;
    return 0;
}

// Loads the file again on each call, so it sees what other processes have written since the key
// was opened. It takes no lock, because the file is replaced whole. List is empty after any error.
int TRegKey::Values(QList<TRegValue>& List) const {
    List.clear();
    FFailure.clear();
    if (!FOpen)
        return RegErrInvalidHandle;
    TRegDocument Doc;
    const int Error = LoadDocument(RegistryFile(), Doc, FFailure);
    if (Error != 0)
        return Error;
    const TRegSection* Section = FindSection(Doc, SectionName(FRoot, FSubKey));
    if (!Section)
        return RegErrFileNotFound; // deleted by another process meanwhile
    List = Section->Values;
    return 0;
}

int TRegKey::Write(const QString& Name, uint32_t Type, const QByteArray& Data) {
    return Write(QList<TRegValue>{{Name, Type, Data}});
}

int TRegKey::Write(const QList<TRegValue>& Values) {
    FFailure.clear();
    if (!FOpen)
        return RegErrInvalidHandle;
    if (!FWritable)
        return RegErrAccessDenied;
    // All names are checked before the file is touched, so one bad name means that none of the
    // values is written.
    for (const TRegValue& Value : Values)
        if (!ValidName(Value.Name))
            return RegErrInvalidParameter;
    const QString Key = SectionName(FRoot, FSubKey);
    return Modify(
        [&](TRegDocument& Doc, bool& Save) {
            TRegSection* Section = FindSection(Doc, Key);
            // Another process may have deleted the key since OpenWrite; it is then made again.
            if (!Section) {
                Doc.Sections.append({Key, {}});
                Section = &Doc.Sections.last();
            }
            for (const TRegValue& Value : Values)
                AddValue(*Section, Value);
            Save = true;
            return 0;
        },
        FFailure);
}

int TRegKey::Delete(const QString& Name) {
    FFailure.clear();
    if (!FOpen)
        return RegErrInvalidHandle;
    if (!FWritable)
        return RegErrAccessDenied;
    const QString Key = SectionName(FRoot, FSubKey);
    return Modify(
        [&](TRegDocument& Doc, bool& Save) {
            TRegSection* Section = FindSection(Doc, Key);
            const qsizetype Count = Section ? Section->Values.size() : 0;
            if (Section)
                Section->Values.removeIf(
                    [&](const TRegValue& V) { return SameName(V.Name, Name); });
            // Saved only when a value was really removed. A missing section or value leaves the
            // file as it is and gives RegErrFileNotFound.
            Save = Section && Section->Values.size() != Count;
            return Save ? 0 : RegErrFileNotFound;
        },
        FFailure);
}

#endif
