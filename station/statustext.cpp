/*
 * Turns the state of each charger's link into the short texts of the status bar, and counts frames
 * over a sliding window. Small functions make one field each and give an empty string when there
 * is nothing to tell; larger ones join those fields, leaving out empty ones. The bench texts take
 * both their wording and their ranking from the same silence limit, so a charger shown as silent
 * also ranks as a fault. Of all this, the frame counter alone keeps state between calls.
 */
#include "station/statustext.h"

#include "runsummary/summarytext.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

const QString Dot = QString::fromUtf8(" \u00B7 ");

} // namespace

QString PortStatusText(const QString& Port, const QString& LineSettings) {
    return (Port.isEmpty() ? QStringLiteral("No port chosen") : Port) + Dot + LineSettings;
}

// Since matters to the reconnecting state alone and SilentMs to the open one; the other states
// ignore both.
QString LinkStatusText(TLinkState State, const QTime& Since, int64_t SilentMs) {
    switch (State) {
    case lsReconnecting:
        return QStringLiteral("Reconnecting since %1")
            .arg(Since.toString(QStringLiteral("HH:mm:ss")));
    case lsLineLost:
        return QStringLiteral("Line lost");
    case lsOpenFailed:
        return QStringLiteral("Open failed");
    case lsOpen:
        // Exactly 5000 ms still reads "Open". The seconds are cut, not rounded: 12999 ms gives "No
        // data for 12 s".
        if (SilentMs > SilenceShownAfterMs)
            return QStringLiteral("No data for %1 s").arg(SilentMs / 1000);
        return QStringLiteral("Open");
    default:
        return QStringLiteral("Closed");
    }
}

QString FrameRateText(double Frames, int64_t SpanMs) {
    if (SpanMs <= 0)
        return QString();
    // 98 frames over 10000 ms: 98 * 1000 / 10000 gives "9.8 frames/s".
    return QStringLiteral("%1 frames/s").arg(Frames * 1000.0 / double(SpanMs), 0, 'f', 1);
}

QString BytesLostText(uint64_t Bytes) {
    if (Bytes == 0)
        return QString();
    return Bytes == 1 ? QStringLiteral("1 byte lost") : QStringLiteral("%1 bytes lost").arg(Bytes);
}

QString LineRateText(const QString& Rate, uint64_t BytesLost) {
    const QString Lost = BytesLostText(BytesLost);
    if (Lost.isEmpty())
        return Rate;
    return Rate.isEmpty() ? Lost : Rate + Dot + Lost;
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

// Leaves one cycle of no length, so the list is not empty when Add reaches for its front or back.
void TFrameRate::Restart(uint64_t Frames, int64_t NowMs) {
    FCycles.clear();
    FCycles.push_back({NowMs, NowMs, Frames});
    FStarted = true;
    FOriginMs = NowMs;
    FNowMs = NowMs;
}

void TFrameRate::Add(uint64_t Frames, int64_t NowMs) {
    // A clock that went back would make a cycle of negative length, so the count starts over
    // instead.
    if (!FStarted || NowMs < FNowMs) {
        Restart(Frames, NowMs);
        return;
    }
    if (NowMs == FNowMs) {
        FCycles.back().Frames += Frames; // one cycle more cannot grow the list
        return;
    }
    // Pushed before FNowMs moves on: the new cycle begins where the last one ended, leaving no
    // gap.
    FCycles.push_back({FNowMs, NowMs, Frames});
    FNowMs = NowMs;
    const int64_t Start = WindowStart();
    while (FCycles.front().EndMs < Start)
        FCycles.pop_front(); // the last cycle ends now, so one always stays
}

int64_t TFrameRate::WindowStart() const {
    // Started at 50000, now 53000, window 10000: the later of 43000 and 50000, so the rate is over
    // 3000 ms.
    return std::max(FNowMs - FWindowMs, FOriginMs);
}

double TFrameRate::Frames() const {
    const int64_t Start = WindowStart();
    double Sum = 0;
    for (const TCycle& Cycle : FCycles) {
        if (Cycle.StartMs >= Start)
            Sum += double(Cycle.Frames);
        else if (Cycle.EndMs > Start)
            Sum += double(Cycle.Frames) * double(Cycle.EndMs - Start) /
                   double(Cycle.EndMs - Cycle.StartMs);
    }
    return Sum;
}

int64_t TFrameRate::SpanMs() const {
    // Still 0 right after Restart, whatever frames it was given, so Text stays empty until the
    // clock moves.
    return FStarted ? FNowMs - WindowStart() : 0;
}

int LinkBadness(TLinkState State, int64_t SilentMs) {
    switch (State) {
    case lsClosed:
        return 0;
    case lsOpen:
        return SilentMs > SilenceShownAfterMs ? 2 : 1;
    // Every state not named above counts as a fault, one added to the enum later included.
    default:
        return 3;
    }
}

QString ChargerStateText(const TChargerStatus& Charger) {
    return Charger.Name + QStringLiteral(": ") +
           LinkStatusText(Charger.State, Charger.Since, Charger.SilentMs);
}

QString BenchStatesText(const std::vector<TChargerStatus>& Chargers) {
    QStringList States;
    for (const TChargerStatus& Charger : Chargers)
        States << ChargerStateText(Charger);
    return States.join(Dot);
}

QString WorstStateText(const std::vector<TChargerStatus>& Chargers) {
    const TChargerStatus* Worst = nullptr;
    int WorstBadness = -1, Faults = 0, Open = 0;
    for (const TChargerStatus& Charger : Chargers) {
        const int Badness = LinkBadness(Charger.State, Charger.SilentMs);
        Faults += Badness >= LinkFaultBadness;
        Open += Charger.State == lsOpen;
        // Strictly greater, so the first of equals stays; starting from -1, the first charger is
        // taken whatever its state.
        if (Badness > WorstBadness) {
            Worst = &Charger;
            WorstBadness = Badness;
        }
    }
    // Also catches an empty bench ("0 of 0 chargers open") before Worst, then null, is read.
    if (WorstBadness < LinkFaultBadness)
        return QStringLiteral("%1 of %2 chargers open").arg(Open).arg(Chargers.size());
    const QString Text = ChargerStateText(*Worst);
    // The charger named is one of the faults, so badnesses 1, 2, 3, 3 name the third charger with
    // "(+2 more)".
    return Faults > 1 ? Text + QStringLiteral(" (+%1 more)").arg(Faults - 1) : Text;
}

QString BenchDetailsText(const std::vector<TChargerStatus>& Chargers) {
    QStringList Lines;
    for (const TChargerStatus& Charger : Chargers) {
        QString Line = Charger.Name + QStringLiteral(": ") + Charger.Port + Dot +
                       LinkStatusText(Charger.State, Charger.Since, Charger.SilentMs);
        const QString Rate = LineRateText(Charger.Rate, Charger.BytesLost);
        if (!Rate.isEmpty())
            Line += Dot + Rate;
        Lines << Line;
    }
    return Lines.join('\n');
}
