/*
 * Keeps a map from charger number to series number and routes live points, restarts and looks
 * through it. The graph owns the series, so an entry is dropped whenever the graph's content is
 * replaced, and BeginAll makes whatever entries are lacking. ApplyLook copies a charger's stored
 * colour, name and visibility to its series.
 */
#include "chargers/benchcurves.h"

#include "chart/charttypes.h"
#include "chart/livegraph.h"
#include "chart/series.h"

#include <algorithm>

// With chargers 1, 2 and 3 on the bench and a new list of 1, 3 and 4, series 2's charger loses its
// curve, 1 and 3 keep their points, and 4 gets a new series.
void TBenchCurves::SetChargers(const std::vector<TCurve>& Curves) {
    std::map<int, std::int32_t> Kept;
    for (const auto& [Number, Series] : FSeries) {
        const bool Stays =
            std::any_of(Curves.begin(), Curves.end(),
                        [Number = Number](const TCurve& C) { return C.Number == Number; });
        if (Stays)
            Kept.emplace(Number, Series);
        else
            FGraph.DeleteSeries(Series);
    }
    FCurves = Curves;
    FSeries = std::move(Kept);
    for (const TCurve& Curve : FCurves)
        ApplyLook(Curve);
    if (Active())
        BeginAll(); // a charger just added is in the legend at once
    else
        FSeries.clear(); // a single charger's curve is its graph window's again
}

// A series the graph does not hold is ignored, and an earlier entry for the charger stays.
void TBenchCurves::Adopt(int Number, std::int32_t Series) {
    if (Series != 0 && FGraph.FindSeries(Series))
        FSeries[Number] = Series;
}

// The old entries must go first, because BeginAll skips a charger that has one.
void TBenchCurves::Cleared() {
    FSeries.clear();
    BeginAll();
}

void TBenchCurves::FileOpened() {
    FSeries.clear();
}

// Can be called again at no cost to existing curves: only chargers without an entry get a series.
void TBenchCurves::BeginAll() {
    if (FSeries.empty() && !FCurves.empty() && FGraph.NumberOfSeries() == 1 &&
        FGraph.SeriesAt(0).SeriesNumber() == 1 && FGraph.SeriesAt(0).PointCount() == 0) {
        // ClearLiveGraph's series 1, already drawn as a live line, is the first charger's.
        FSeries[FCurves.front().Number] = 1;
        ApplyLook(FCurves.front());
    }
    for (const TCurve& Curve : FCurves) {
        if (FSeries.count(Curve.Number))
            continue;
        // Drawn as a live line; the charger's colour and name come with its look.
        FSeries[Curve.Number] = BeginLiveSeries(FGraph);
        ApplyLook(Curve);
    }
}

void TBenchCurves::ApplyLook(const TCurve& Curve) {
    const auto Found = FSeries.find(Curve.Number);
    if (Found == FSeries.end())
        return;
    TSeries* Series = FGraph.FindSeries(Found->second);
    if (!Series)
        return;
    Series->SetLineColor(TColor(Curve.Color));
    Series->SetPointColor(TColor(Curve.Color));
    Series->SetSeriesName(Curve.Name);
    Series->SetShowInLegend(leNameLine);
    Series->SetShowSeries(Curve.Shown);
}

void TBenchCurves::AddPoint(int Number, double X, double Y) {
    auto Found = FSeries.find(Number);
    if (Found == FSeries.end()) {
        // No entry yet, as after FileOpened: series are made for all chargers, not just this one,
        // which keeps them in bench order.
        BeginAll();
        Found = FSeries.find(Number);
        if (Found == FSeries.end())
            return; // not a charger of the bench
    }
    FGraph.GetSeries(Found->second).InsertPoint(X, Y);
}

void TBenchCurves::Restart(int Number) {
    const auto Found = FSeries.find(Number);
    if (Found == FSeries.end())
        return;
    if (TSeries* Series = FGraph.FindSeries(Found->second))
        Series->ClearPoints();
}

void TBenchCurves::SetShown(int Number, bool Shown) {
    for (TCurve& Curve : FCurves)
        if (Curve.Number == Number) {
            // Stored as well as applied, so a series made later for this charger starts out hidden
            // too.
            Curve.Shown = Shown;
            ApplyLook(Curve);
        }
}

std::int32_t TBenchCurves::SeriesOf(int Number) const {
    const auto Found = FSeries.find(Number);
    return Found == FSeries.end() ? 0 : Found->second;
}

int TBenchCurves::ChargerOf(std::int32_t Series) const {
    for (const auto& [Number, Own] : FSeries)
        if (Own == Series)
            return Number;
    return 0;
}
