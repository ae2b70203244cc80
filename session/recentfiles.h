// File -> Recent: the graph data files and run logs last opened or saved, newest first, kept
// under the program's options key as the values Recent1 to Recent8.
#pragma once

#include <QString>
#include <QStringList>

class TRecentFiles {
public:
    static constexpr int MaxFiles = 8;

    const QStringList& Files() const { return FFiles; }
    // FileName goes first (by its absolute path); an older entry of the same file goes, and the
    // oldest beyond MaxFiles.
    void Add(const QString& FileName);
    void Clear() { FFiles.clear(); }

    // Reads the stored list; values that are missing, empty or of another type are left out.
    void Load();
    // Writes the list and removes the values beyond it; false when the registry refuses.
    bool Store() const;

private:
    QStringList FFiles;
};
