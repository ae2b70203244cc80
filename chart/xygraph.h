// The chart model: settings groups, numbered series, marks, the Plotting switch and the
// axis fitting of a redraw. No drawing here: a view listens to OnRedraw and draws what the
// model holds. Creatable apart from any window.
#pragma once

#include "chart/axisfit.h"
#include "chart/charttypes.h"
#include "chart/series.h"
#include "chart/settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TxyGraph {
public:
    TxyGraph();
    ~TxyGraph();
    TxyGraph(const TxyGraph&) = delete;
    TxyGraph& operator=(const TxyGraph&) = delete;

    TAppearance Appearance;
    TDimensions Dimensions;
    TAxis XAxis;
    TAxis YAxis;
    TAxis YAxis_Second;
    TLegend Legend;

    // Series, in ascending SeriesNumber.
    // The series with that number; created by AddSeries when there is none.
    TSeries& GetSeries(std::int32_t number);
    // Creates a series with the number's defaults before the first series whose number is not
    // below it; raises OnNewSeries; does not redraw.
    TSeries& AddSeries(std::int32_t number);
    // nullptr when the graph has no series with that number.
    TSeries* FindSeries(std::int32_t number) const;
    // Frees every series (OnDeleteSeries for each), then redraws once while plotting.
    void DeleteAllSeries();
    // Frees the series of that number, if any (OnDeleteSeries), then redraws while plotting; the
    // others stay, so a view keeps its zoom.
    void DeleteSeries(std::int32_t Number);
    int NumberOfSeries() const { return int(FSeries.size()); }
    TSeries& SeriesAt(int index) const { return *FSeries[std::size_t(index)]; }

    // Marks, in ascending ID; a mark with an ID already present overwrites it.
    void AddMark(std::int32_t ID, TColor Color, bool WhenDrawn, std::uint8_t Kind,
                 const QString& Caption, double X1, double Y1, double X2, double Y2);
    void AddMark(const tMark& mark);
    void DeleteAllMarks();
    int NumberOfMarks() const { return int(FMarks.size()); }
    const std::vector<tMark>& Marks() const { return FMarks; }

    // Reset values of every settings group (fonts, PrintBkgndColor, the second y axis's
    // AutoLabelDecimals and every DateTickType stay). Redraws once while plotting.
    void ResetSettings();

    // What graph records keep between a save and a load.
    std::uint16_t SeriesCount() const { return FSeriesCount; }
    void SetSeriesCount(std::int32_t v) { FSeriesCount = std::uint16_t(v); }
    std::uint16_t MarkCount() const { return FMarkCount; }
    void SetMarkCount(std::int32_t v) { FMarkCount = std::uint16_t(v); }
    bool IncludePoints() const { return FIncludePoints; }
    void SetIncludePoints(bool v) { FIncludePoints = v; }

    // Takes every settings group's values and the control width of Other, without a redraw.
    void CopySettings(const TxyGraph& Other);
    // Exchanges settings, series, marks and the stored counts with Other; Plotting, the control
    // width and the handlers stay with each graph. Each redraws while plotting.
    void SwapContents(TxyGraph& Other);

    // While on, every change redraws at once; setting it redraws in both directions.
    bool Plotting() const { return FPlotting; }
    void SetPlotting(bool v);

    // Steps 1-2 of a redraw with Plotting on: fit every AutoSizing axis to the extents of the
    // shown series, then choose the step of every valid AutoStepping axis. The graph does this
    // itself on each such redraw; calling it again changes nothing.
    void FitAxes();
    // The range and step that fitting gives Axis for a data extent lo..hi (hasData: some shown
    // series has points on it), without changing the axis.
    TAxisRange FittedRange(const TAxis& axis, bool hasData, double lo, double hi) const;

    // Width of the control that shows the graph (the legend's reset width follows it).
    int ControlWidth() const { return FControlWidth; }
    void SetControlWidth(int v) { FControlWidth = v; }

    // Called on every redraw; RedrawCount counts them.
    std::function<void()> OnRedraw;
    long RedrawCount() const { return FRedrawCount; }
    // Counts the times the contents went as a whole: every series deleted (DeleteAllSeries) or
    // exchanged for another graph's (SwapContents). A view's zoom belongs to the contents it was
    // set on.
    long ReplaceCount() const { return FReplaceCount; }

    std::function<void(TxyGraph& graph, std::int32_t number)> OnNewSeries;
    std::function<void(TSeries& series, std::int32_t number)> OnDeleteSeries;
    std::function<void(TxyGraph& graph, std::int32_t number)> OnTooManyPoints;

    // A setting, point or series changed: redraws while plotting.
    void Changed();

private:
    friend class TAppearance;
    void HandDuplicatesToSeries(bool allowed);
    std::vector<std::unique_ptr<TSeries>>::const_iterator FirstNotBelow(std::int32_t number) const;
    void Redraw();

    std::vector<std::unique_ptr<TSeries>> FSeries;
    std::vector<tMark> FMarks;
    std::uint16_t FSeriesCount = 0;
    std::uint16_t FMarkCount = 0;
    bool FIncludePoints = true;
    bool FPlotting = true;
    int FControlWidth = 696;
    long FRedrawCount = 0;
    long FReplaceCount = 0;
};
