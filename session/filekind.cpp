#include "session/filekind.h"

#include "platform/regularfile.h"

#include <QFile>

bool DetectFileKind(const QString& FileName, TFileKind& Kind, QString& Reason) {
    QFile File(FileName);
    if (!OpenRegularFile(File, Reason))
        return false;
    // Any version of the graph file: its reader reports one it does not know.
    Kind = File.read(6).mid(2) == "xygg" ? TFileKind::GraphData : TFileKind::RunLog;
    return true;
}
