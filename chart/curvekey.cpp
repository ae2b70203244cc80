#include "chart/curvekey.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Below this two colours read as one: full blue and the chargers' blue (0xC00000) lie about 110
// apart, the palette's nearest pair about 145.
constexpr double AlikeBelow = 130;

// Past the palette: this many hues, each a golden angle after the last.
constexpr int SpreadHues = 360;

struct TRgb {
    double R, G, B;
};

TRgb RgbOf(TColor C) {
    const auto U = std::uint32_t(C);
    return {double(U & 0xFF), double((U >> 8) & 0xFF), double((U >> 16) & 0xFF)};
}

TColor ColorOfRgb(int R, int G, int B) {
    return TColor(std::uint32_t(R) | std::uint32_t(G) << 8 | std::uint32_t(B) << 16);
}

bool IsSystemColor(TColor C) {
    return (std::uint32_t(C) & 0xFF000000u) != 0;
}

// The "red mean" distance: plain RGB distance weighted as the eye sees it, 0 to about 765.
double Distance(TColor A, TColor B) {
    const TRgb X = RgbOf(A), Y = RgbOf(B);
    const double Mean = (X.R + Y.R) / 2;
    const double DR = X.R - Y.R, DG = X.G - Y.G, DB = X.B - Y.B;
    return std::sqrt((2 + Mean / 256) * DR * DR + 4 * DG * DG + (2 + (255 - Mean) / 256) * DB * DB);
}

// The least distance from C to the colours in use (a system colour in use, whose look is not
// known, is no reason to refuse any).
double Nearest(TColor C, const std::vector<TColor>& InUse) {
    double Least = 1e9;
    for (TColor Used : InUse)
        if (!IsSystemColor(Used))
            Least = std::min(Least, Distance(C, Used));
    return Least;
}

// Hue H (0 to 360) at a saturation and value dark enough for a line on white.
TColor SpreadHue(double H) {
    const double S = 0.9, V = 0.8;
    const double C = V * S;
    const double X = C * (1 - std::fabs(std::fmod(H / 60, 2) - 1));
    const double M = V - C;
    double R = 0, G = 0, B = 0;
    switch (int(H / 60) % 6) {
    case 0:
        R = C, G = X;
        break;
    case 1:
        R = X, G = C;
        break;
    case 2:
        G = C, B = X;
        break;
    case 3:
        G = X, B = C;
        break;
    case 4:
        R = X, B = C;
        break;
    default:
        R = C, B = X;
        break;
    }
    return ColorOfRgb(int(std::lround((R + M) * 255)), int(std::lround((G + M) * 255)),
                      int(std::lround((B + M) * 255)));
}

} // namespace

bool ColorsAlike(TColor A, TColor B) {
    if (IsSystemColor(A) || IsSystemColor(B))
        return true;
    return Distance(A, B) < AlikeBelow;
}

const std::vector<TColor>& CurvePalette() {
    static const std::vector<TColor> Palette = {
        0x00000000, // black
        0x00A000FF, // pink
        0x00FFAA00, // sky blue
        0x0000C878, // lime
        0x00FF4080, // violet
        0x00200060, // wine
        0x00C88C8C, // slate
        0x0078C800, // spring green
        0x006464FF, // salmon
    };
    return Palette;
}

TColor NextCurveColor(const std::vector<TColor>& InUse) {
    for (TColor C : CurvePalette())
        if (Nearest(C, InUse) >= AlikeBelow)
            return C;
    TColor Best = 0;
    double BestDistance = -1;
    const QSet<TColor> Exact(InUse.begin(), InUse.end());
    for (int I = 0; I < SpreadHues; ++I) {
        const TColor C = SpreadHue(std::fmod(I * 137.50776, 360));
        if (Exact.contains(C))
            continue;
        const double D = Nearest(C, InUse);
        if (D >= AlikeBelow)
            return C;
        if (D > BestDistance) {
            Best = C;
            BestDistance = D;
        }
    }
    if (BestDistance >= 0)
        return Best;
    // More curves than hues: any colour not in use exactly (InUse cannot hold them all).
    TColor C = 0;
    while (Exact.contains(C))
        ++C;
    return C;
}

void SpreadCurveColors(TxyGraph& Graph, const std::vector<std::int32_t>& Live,
                       std::vector<TColor> Reserved) {
    const auto IsLive = [&](const TSeries& Curve) {
        return std::find(Live.begin(), Live.end(), Curve.SeriesNumber()) != Live.end();
    };
    for (int I = 0; I < Graph.NumberOfSeries(); ++I)
        if (IsLive(Graph.SeriesAt(I)))
            Reserved.push_back(Graph.SeriesAt(I).LineColor());
    // First every curve that may keep its colour, so that none of them is given away.
    std::vector<TSeries*> Recolour;
    for (int I = 0; I < Graph.NumberOfSeries(); ++I) {
        TSeries& Curve = Graph.SeriesAt(I);
        if (IsLive(Curve))
            continue;
        const TColor Color = Curve.LineColor();
        if (IsSystemColor(Color) || Nearest(Color, Reserved) < AlikeBelow)
            Recolour.push_back(&Curve);
        else
            Reserved.push_back(Color);
    }
    for (TSeries* Curve : Recolour) {
        const TColor Color = NextCurveColor(Reserved);
        Curve->SetLineColor(Color);
        Curve->SetPointColor(Color);
        Reserved.push_back(Color);
    }
}

QString UniqueCurveName(const TxyGraph& Graph, const QString& Name) {
    QSet<QString> Taken;
    for (int I = 0; I < Graph.NumberOfSeries(); ++I)
        Taken.insert(Graph.SeriesAt(I).SeriesName());
    if (!Taken.contains(Name))
        return Name;
    // At most one more than there are series: the search ends.
    for (int N = 2;; ++N) {
        const QString Candidate = QStringLiteral("%1 (%2)").arg(Name).arg(N);
        if (!Taken.contains(Candidate))
            return Candidate;
    }
}
