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
    TSeries& GetSeries(std::int32_t Number);
    // Creates a series with the number's defaults before the first series whose number is not
    // below it; raises OnNewSeries; does not redraw.
    TSeries& AddSeries(std::int32_t Number);
    // nullptr when the graph has no series with that number.
    TSeries* FindSeries(std::int32_t Number) const;
    // Frees every series (OnDeleteSeries for each), then redraws once while plotting.
    void DeleteAllSeries();
    // Frees the series of that number, if any (OnDeleteSeries), then redraws while plotting; the
    // others stay, so a view keeps its zoom.
    void DeleteSeries(std::int32_t Number);
    int NumberOfSeries() const { return int(FSeries.size()); }
    TSeries& SeriesAt(int Index) const { return *FSeries[std::size_t(Index)]; }

    // Marks, in ascending ID; a mark with an ID already present overwrites it.
    void AddMark(std::int32_t ID, TColor Color, bool WhenDrawn, std::uint8_t Kind,
                 const QString& Caption, double X1, double Y1, double X2, double Y2);
    void AddMark(const tMark& Mark);
    void DeleteAllMarks();
    int NumberOfMarks() const { return int(FMarks.size()); }
    const std::vector<tMark>& Marks() const { return FMarks; }

    // Reset values of every settings group (fonts, PrintBkgndColor, the second y axis's
    // AutoLabelDecimals and every DateTickType stay). Redraws once while plotting.
    void ResetSettings();

    // What graph records keep between a save and a load.
    std::uint16_t SeriesCount() const { return FSeriesCount; }
    void SetSeriesCount(std::int32_t Value) { FSeriesCount = std::uint16_t(Value); }
    std::uint16_t MarkCount() const { return FMarkCount; }
    void SetMarkCount(std::int32_t Value) { FMarkCount = std::uint16_t(Value); }
    bool IncludePoints() const { return FIncludePoints; }
    void SetIncludePoints(bool Value) { FIncludePoints = Value; }

    // Takes every settings group's values and the control width of Other, without a redraw.
    void CopySettings(const TxyGraph& Other);
    // Exchanges settings, series, marks and the stored counts with Other; Plotting, the control
    // width and the handlers stay with each graph. Each redraws while plotting.
    void SwapContents(TxyGraph& Other);

    // While on, every change redraws at once; setting it redraws in both directions.
    bool Plotting() const { return FPlotting; }
    void SetPlotting(bool Value);

    // Steps 1-2 of a redraw with Plotting on: fit every AutoSizing axis to the extents of the
    // shown series, then choose the step of every valid AutoStepping axis. The graph does this
    // itself on each such redraw; calling it again changes nothing.
    void FitAxes();
    // The range and step that fitting gives Axis for a data extent Lo..Hi (HasData: some shown
    // series has points on it), without changing the axis.
    TAxisRange FittedRange(const TAxis& Axis, bool HasData, double Lo, double Hi) const;

    // Width of the control that shows the graph (the legend's reset width follows it).
    int ControlWidth() const { return FControlWidth; }
    void SetControlWidth(int Value) { FControlWidth = Value; }

    // Called on every redraw; RedrawCount counts them.
    std::function<void()> OnRedraw;
    long RedrawCount() const { return FRedrawCount; }
    // Counts the times the contents went as a whole: every series deleted (DeleteAllSeries) or
    // exchanged for another graph's (SwapContents). A view's zoom belongs to the contents it was
    // set on.
    long ReplaceCount() const { return FReplaceCount; }

    std::function<void(TxyGraph& Graph, std::int32_t Number)> OnNewSeries;
    std::function<void(TSeries& Series, std::int32_t Number)> OnDeleteSeries;
    std::function<void(TxyGraph& Graph, std::int32_t Number)> OnTooManyPoints;

    // A setting, a mark or a series changed: a new settings revision; redraws while plotting.
    void Changed();
    // Points of a series changed: redraws while plotting.
    void PointsChanged();
    // Counts the changes of everything but the points (settings, marks, series; CopySettings and
    // SwapContents too): what a view draws of the settings and the fitted axes alone (the frame of
    // the chart) stays as it was while this and the axes' ranges do.
    long SettingsRevision() const { return FSettingsRevision; }

private:
    friend class TAppearance;
    void HandDuplicatesToSeries(bool Allowed);
    std::vector<std::unique_ptr<TSeries>>::const_iterator FirstNotBelow(std::int32_t Number) const;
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
    long FSettingsRevision = 0;
};
