/*
 * Keeps a short list of absolute file names, newest first, and copies it to and from numbered
 * registry values. Add and Load both make names absolute before comparing them, which is what
 * keeps duplicates out. Changes stay in memory until Store is called.
 */
#include "session/recentfiles.h"

#include "options/options.h"
#include "platform/registry.h"

#include <QFileInfo>

namespace {

QString ValueName(int Index) {
    return QStringLiteral("Recent%1").arg(Index + 1);
}

int OpenKey(TRegKey& Key, bool Write) {
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    return Write ? Key.OpenWrite(Root, SubKey) : Key.OpenRead(Root, SubKey);
}

// The same file whatever way it was named: relative, or with "." and ".." in it.
QString Absolute(const QString& FileName) {
    return QFileInfo(FileName).absoluteFilePath();
}

} // namespace

void TRecentFiles::Add(const QString& FileName) {
    const QString Name = Absolute(FileName);
    // Removing before prepending moves a known file to the front instead of listing it twice.
    FFiles.removeAll(Name);
    FFiles.prepend(Name);
    while (FFiles.size() > MaxFiles)
        FFiles.removeLast();
}

void TRecentFiles::Load() {
    FFiles.clear();
    TRegKey Key;
    QList<TRegValue> Stored;
    if (OpenKey(Key, false) != 0 || Key.Values(Stored) != 0)
        return;
    for (int I = 0; I < MaxFiles; ++I) {
        const TRegValue* Value = FindRegValue(Stored, ValueName(I));
        // A gap does not end the list: with Recent2 missing, Recent3 becomes the second entry, and
        // the next Store numbers them without the gap.
        if (!Value || (Value->Type != RegSz && Value->Type != RegExpandSz))
            continue;
        const QString Name = RegValueText(*Value);
        if (!Name.isEmpty() && !FFiles.contains(Absolute(Name)))
            FFiles.append(Absolute(Name));
    }
}

bool TRecentFiles::Store() const {
    TRegKey Key;
    if (OpenKey(Key, true) != 0)
        return false;
    QList<TRegValue> Values;
    for (int I = 0; I < FFiles.size(); ++I)
        Values.append({ValueName(I), RegSz, RegTextData(FFiles[I])});
    if (!Values.isEmpty() && Key.Write(Values) != 0)
        return false;
    QList<TRegValue> Stored;
    if (Key.Values(Stored) != 0)
        return false;
    // A list that has become shorter must not leave old names behind: with 3 files, Recent4 to
    // Recent8 are deleted where they exist. After Clear this removes all eight.
    for (int I = int(FFiles.size()); I < MaxFiles; ++I)
        if (FindRegValue(Stored, ValueName(I)) && Key.Delete(ValueName(I)) != 0)
            return false;
    return true;
}
