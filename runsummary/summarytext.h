// How the summary's numbers read in the windows and the Output log.
#pragma once

#include <QString>

// "h:mm:ss", rounded to the second; hours go on past 24. Not finite or negative: "-".
QString FormatRunDuration(double Seconds);
// A time on the charge's clock as "h:mm:ss", rounded to the second; a negative one reads
// 0:00:00, hours go on past 24. Not finite: "-".
QString FormatChargeClock(double Seconds);
// Charge, energy, voltage and current to three decimals ("1.250"); not finite: "-".
QString FormatRunAmount(double Value);

struct TRunSummary;
// "joined at 0:01:47" for a run that began on a charge under way (TRunSummary::Joined), the
// charge's clock at its first sample; empty for a run seen from its start.
QString JoinedText(const TRunSummary& Summary);
