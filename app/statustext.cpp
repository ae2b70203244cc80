/*
 * Formats plain values into the status bar's texts, keeping no state between calls. File names are
 * cut to their last path component, and an empty file name or unmeasured cycle gives an empty
 * string.
 */
#include "app/statustext.h"

#include "runsummary/summarytext.h"

#include <QFileInfo>

namespace {

const QString Dot = QString::fromUtf8(" \u00B7 ");

} // namespace

QString PortStatusText(const QString& Port, const QString& LineSettings) {
    return (Port.isEmpty() ? QStringLiteral("No port chosen") : Port) + Dot + LineSettings;
}

QString LinkStatusText(TLinkState State, const QTime& Since, int64_t SilentMs) {
    switch (State) {
    case lsReconnecting:
        return QStringLiteral("Reconnecting since %1")
            .arg(Since.toString(QStringLiteral("HH:mm:ss")));
    case lsLineLost:
        return QStringLiteral("Line lost");
    case lsOpen:
        // Exactly 5000 ms still reads "Open"; the division drops the remainder, so 12999 ms shows
        // as 12 s.
        if (SilentMs > SilenceShownAfterMs)
            return QStringLiteral("No data for %1 s").arg(SilentMs / 1000);
        return QStringLiteral("Open");
    default:
        return QStringLiteral("Closed");
    }
}

QString FrameRateText(uint64_t Frames, int64_t CycleMs) {
    // Keeps zero out of the division below; 49 frames in 5000 ms give 49 * 1000 / 5000 = 9.8.
    if (CycleMs <= 0)
        return QString();
    return QStringLiteral("%1 frames/s").arg(double(Frames) * 1000.0 / double(CycleMs), 0, 'f', 1);
}

QString RunStatusText(const QString& FileName, double DurationSeconds) {
    if (FileName.isEmpty())
        return QString();
    return QStringLiteral("Recording ") + QFileInfo(FileName).fileName() + Dot +
           FormatRunDuration(DurationSeconds);
}

QString ShownFileText(const QString& FileName) {
    if (FileName.isEmpty())
        return QString();
    return QStringLiteral("Showing ") + QFileInfo(FileName).fileName();
}
