/*
 * Turns a summary's doubles into short display text, with "-" for values that cannot be shown.
 */
#include "runsummary/summarytext.h"

#include "runsummary/runsummary.h"

#include <algorithm>
#include <cmath>

QString FormatRunDuration(double Seconds) {
    // Beyond a million hours a run is no run: the text would only mislead.
    if (!std::isfinite(Seconds) || Seconds < 0 || Seconds >= 3.6e9)
        return QStringLiteral("-");
    // Rounded once, before the split, so that 59.6 s reads 0:01:00 and not 0:00:60.
    const auto Whole = static_cast<long long>(std::llround(Seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(Whole / 3600)
        .arg(Whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Whole % 60, 2, 10, QLatin1Char('0'));
}

QString FormatChargeClock(double Seconds) {
    if (!std::isfinite(Seconds))
        return QStringLiteral("-");
    // The cap at 1e15 keeps llround within the range of its result, however large the finite
    // input.
    const qint64 S = Seconds > 0 ? qint64(std::llround(std::min(Seconds, 1e15))) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(S / 3600)
        .arg(S / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(S % 60, 2, 10, QLatin1Char('0'));
}

QString FormatRunAmount(double Value) {
    if (!std::isfinite(Value))
        return QStringLiteral("-");
    const QString Text = QString::number(Value, 'f', 3);
    // A small negative value such as -0.0004 rounds to "-0.000"; the sign is dropped, while
    // -0.0006 stays "-0.001".
    return Text == QLatin1String("-0.000") ? Text.mid(1) : Text;
}

QString JoinedText(const TRunSummary& Summary) {
    if (!Summary.Joined)
        return QString();
    return QStringLiteral("joined at ") + FormatRunDuration(Summary.FirstTime);
}
