// Plain value types of the chart: colours, fonts, enumerations, points and marks.
#pragma once

#include <QString>

#include <cstdint>

// 0x00BBGGRR for explicit colours, or a system-colour code whose top byte is 0xFF.
using TColor = std::int32_t;

// The colour of the chart control itself (what "the graph's colour" means in reset values).
constexpr TColor ControlColor = 0x00FFFFFF;

// Pen styles, stored as a byte.
enum : std::uint8_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6
};

// Dateticks, stored as a byte.
enum : std::uint8_t {
    dt_minute = 0,
    dt_5minute,
    dt_halfhourly,
    dt_hourly,
    dt_daily,
    dt_weekly,
    dt_monthly,
    dt_2monthly,
    dt_quarterly,
    dt_annually,
    dt_decade,
    dt_century,
    dt_custom
};

// TAxisOffsetType, stored as a byte.
enum : std::uint8_t { ao_Minimum = 0, ao_Maximum = 1, ao_percentage = 2, ao_absolute = 3 };

// TLegendStyle and the legend's border style, stored as bytes.
enum : std::uint8_t { lsAcross = 0, lsDown = 1 };
enum : std::uint8_t { bsNone = 0, bsSingle = 1 };

// Point shapes of a series; 4 draws a bar from each point to the next point's x.
enum : std::uint8_t { shSquare = 0, shCircle = 1, shDiamond = 2, shCross = 3, shStep = 4 };

// What a series shows of itself in the legend (its ShowInLegend, stored as a byte). A line only
// when the series shows its line, a symbol only when it shows its points.
enum : std::uint8_t {
    leNone = 0,
    leName = 1,
    leNameSymbol = 2,
    leNameLine = 3,
    leNameLineSymbol = 4
};

// Mark kinds.
enum : std::uint8_t { mkVerticalLine = 0, mkHorizontalLine = 1, mkBox = 2, mkLine = 3 };

// A font as graph files store it: size in points, no character set.
// Sizes are points at 96 dpi: a height of 9 pixels is 7 points (6.75 rounded), 8 pixels 6 points.
struct TFont {
    QString Name = QStringLiteral("Arial");
    std::int32_t Size = 7;
    TColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TFont& o) const {
        return Name == o.Name && Size == o.Size && Color == o.Color && Bold == o.Bold &&
               Italic == o.Italic && Underline == o.Underline && StrikeOut == o.StrikeOut;
    }
    bool operator!=(const TFont& o) const { return !(*this == o); }
};

// Which y axis a series is plotted against.
enum class TSeriesAxis { YAxis, YAxis_Second };

// One point of a series.
struct TPoint {
    double x;
    double y;
};

// A line, box or caption drawn over the plot; the graph keeps them in ascending ID.
struct tMark {
    std::int32_t ID = 0;
    double X1 = 0.0;
    double Y1 = 0.0;
    double X2 = 0.0; // for a box: its half size in pixels
    double Y2 = 0.0;
    TColor Color = 0;
    QString Caption;
    std::uint8_t Kind = mkVerticalLine;
    bool WhenDrawn = false; // false: before the series; true: over them
};
