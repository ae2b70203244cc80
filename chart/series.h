// One numbered curve of a graph: its display and data settings, its axis, its points and the
// extent of its points. Setters redraw the graph (while it plots) only when the value changes.
#pragma once

#include "chart/charttypes.h"
#include "chart/dataseries.h"
#include "chart/placement.h"

#include <QString>

#include <cstdint>
#include <vector>

class TxyGraph;

class TSeries {
public:
    static constexpr std::int32_t DefaultPointLimit = 30000;

    // Defaults from the number and from the graph's Appearance.AllowDuplicates.
    TSeries(TxyGraph& graph, std::int32_t number);
    TSeries(const TSeries&) = delete;
    TSeries& operator=(const TSeries&) = delete;

    TxyGraph& Graph() const { return Graph_; }
    std::int32_t SeriesNumber() const { return SeriesNumber_; }

    TSeriesAxis Axis() const { return Axis_; }
    void SetAxis(TSeriesAxis v) { Set(Axis_, v); }
    // The file's view of the axis: true for YAxis.
    bool FirstAxis() const { return Axis_ == TSeriesAxis::YAxis; }
    void SetFirstAxis(bool v) { SetAxis(v ? TSeriesAxis::YAxis : TSeriesAxis::YAxis_Second); }

    // Series section.
    bool ShowSeries() const { return ShowSeries_; }
    bool ShowLine() const { return ShowLine_; }
    bool ShowPoints() const { return ShowPoints_; }
    bool FillPoints() const { return FillPoints_; }
    TColor LineColor() const { return LineColor_; }
    TColor PointColor() const { return PointColor_; }
    TColor BoundLineColor() const { return BoundLineColor_; }
    std::uint8_t PointShape() const { return PointShape_; }
    std::uint8_t LineStyle() const { return LineStyle_; }
    std::uint16_t PointSize() const { return PointSize_; }
    double UpperBound() const { return UpperBound_; }
    double LowerBound() const { return LowerBound_; }
    std::uint8_t BoundsMode() const { return BoundsMode_; }
    std::uint8_t BoundLineMode() const { return BoundLineMode_; }
    TColor RegressionLineColor() const { return RegressionLineColor_; }
    std::uint8_t RegressionLineStyle() const { return RegressionLineStyle_; }
    std::uint8_t ShowInLegend() const { return ShowInLegend_; }

    void SetShowSeries(bool v) { Set(ShowSeries_, v); }
    void SetShowLine(bool v) { Set(ShowLine_, v); }
    void SetShowPoints(bool v) { Set(ShowPoints_, v); }
    void SetFillPoints(bool v) { Set(FillPoints_, v); }
    void SetLineColor(TColor v) { Set(LineColor_, v); }
    void SetPointColor(TColor v) { Set(PointColor_, v); }
    void SetBoundLineColor(TColor v) { Set(BoundLineColor_, v); }
    // Unless the shape is shStep, the size is kept even and at least 2.
    void SetPointShape(std::int32_t v);
    void SetLineStyle(std::int32_t v) { Set(LineStyle_, std::uint8_t(v)); }
    void SetPointSize(std::int32_t v);
    void SetUpperBound(double v) { Set(UpperBound_, v); }
    void SetLowerBound(double v) { Set(LowerBound_, v); }
    void SetBoundsMode(std::int32_t v) { Set(BoundsMode_, std::uint8_t(v)); }
    void SetBoundLineMode(std::int32_t v) { Set(BoundLineMode_, std::uint8_t(v)); }
    void SetRegressionLineColor(TColor v) { Set(RegressionLineColor_, v); }
    void SetRegressionLineStyle(std::int32_t v) { Set(RegressionLineStyle_, std::uint8_t(v)); }
    void SetShowInLegend(std::int32_t v) { Set(ShowInLegend_, std::uint8_t(v)); }

    // Data section.
    const QString& SeriesName() const { return SeriesName_; }
    double NumericalTolerance() const { return NumericalTolerance_; }
    bool DuplicatesAllowed() const { return DuplicatesAllowed_; }
    bool AutoZero() const { return AutoZero_; }
    double ZeroValue() const { return ZeroValue_; }
    std::uint8_t RegressionType() const { return RegressionType_; }
    std::int32_t RegressionControlValue1() const { return RegressionControlValue1_; }
    double RegressionControlValue2() const { return RegressionControlValue2_; }
    std::uint8_t DataSource() const { return DataSource_; }
    const QString& DatasourceInfo() const { return DatasourceInfo_; }
    bool DivideTextByWidth() const { return DivideTextByWidth_; }
    std::uint16_t FileHasHeaders() const { return FileHasHeaders_; }
    const QString& TextSeparators() const { return TextSeparators_; }
    const QString& TextMarkers() const { return TextMarkers_; }
    const QString& XDataColumn() const { return XDataColumn_; }
    const QString& YDataColumn() const { return YDataColumn_; }
    std::uint16_t RowSamplingFrequency() const { return RowSamplingFrequency_; }
    std::uint16_t ColumnWidth() const { return ColumnWidth_; }
    std::uint8_t RowChoiceMode() const { return RowChoiceMode_; }
    double RowChoiceValue1() const { return RowChoiceValue1_; }
    double RowChoiceValue2() const { return RowChoiceValue2_; }
    std::uint8_t XFormat() const { return XFormat_; }
    std::uint8_t YFormat() const { return YFormat_; }

    void SetSeriesName(const QString& v) { Set(SeriesName_, v); }
    void SetNumericalTolerance(double v) { Set(NumericalTolerance_, v); }
    // Changed to false: removes every point within the tolerance of the point before it.
    void SetDuplicatesAllowed(bool v);
    void SetAutoZero(bool v) { Set(AutoZero_, v); }
    // Also switches AutoZero off.
    void SetZeroValue(double v);
    void SetRegressionType(std::int32_t v) { Set(RegressionType_, std::uint8_t(v)); }
    void SetRegressionControlValue1(std::int32_t v) { Set(RegressionControlValue1_, v); }
    void SetRegressionControlValue2(double v) { Set(RegressionControlValue2_, v); }
    // Data supplier fields: kept and stored, never used.
    void SetDataSource(std::int32_t v) { Set(DataSource_, std::uint8_t(v)); }
    void SetDatasourceInfo(const QString& v) { Set(DatasourceInfo_, v); }
    void SetDivideTextByWidth(bool v) { Set(DivideTextByWidth_, v); }
    void SetFileHasHeaders(std::int32_t v) { Set(FileHasHeaders_, std::uint16_t(v)); }
    void SetTextSeparators(const QString& v) { Set(TextSeparators_, v); }
    void SetTextMarkers(const QString& v) { Set(TextMarkers_, v); }
    void SetXDataColumn(const QString& v) { Set(XDataColumn_, v); }
    void SetYDataColumn(const QString& v) { Set(YDataColumn_, v); }
    void SetRowSamplingFrequency(std::int32_t v) { Set(RowSamplingFrequency_, std::uint16_t(v)); }
    void SetColumnWidth(std::int32_t v) { Set(ColumnWidth_, std::uint16_t(v)); }
    void SetRowChoiceMode(std::int32_t v) { Set(RowChoiceMode_, std::uint8_t(v)); }
    void SetRowChoiceValue1(double v) { Set(RowChoiceValue1_, v); }
    void SetRowChoiceValue2(double v) { Set(RowChoiceValue2_, v); }
    void SetXFormat(std::int32_t v) { Set(XFormat_, std::uint8_t(v)); }
    void SetYFormat(std::int32_t v) { Set(YFormat_, std::uint8_t(v)); }

    // Points: ascending x, walked by index.
    void InsertPoint(double x, double y);
    // The points in their order, with the result of InsertPoint on each in turn (points,
    // extents, OnTooManyPoints calls, which come once all are placed), in O(N log N) time
    // whatever the order; one redraw while plotting.
    void InsertPoints(const std::vector<TPoint>& points);
    int PointCount() const { return int(Data_.Size()); }
    const TPoint& Point(int i) const { return Data_[std::size_t(i)]; }
    const std::vector<TPoint>& Points() const { return Data_.Points(); }
    const TDataSeries& Data() const { return Data_; }

    // Above this count every InsertPoint notifies OnTooManyPoints; 0: no limit.
    std::int32_t PointLimit() const { return PointLimit_; }
    void SetPointLimit(std::int32_t v) { PointLimit_ = v; }

    // Extent of the finite coordinates, y measured from ZeroValue. The ends only widen as points
    // arrive; an AutoZero step defers a recomputation to UpdateExtents (the next redraw).
    bool HasXExtent() const { return HasX_; }
    bool HasYExtent() const { return HasY_; }
    double XMin() const { return XMin_; }
    double XMax() const { return XMax_; }
    double YMin() const { return YMin_; }
    double YMax() const { return YMax_; }
    bool ExtentsPending() const { return Pending_; }
    void UpdateExtents();

private:
    friend class TxyGraph;
    bool ApplyDuplicatesAllowed(bool v);
    template <class T> void Set(T& field, const T& v) {
        if (field == v)
            return;
        field = v;
        Changed();
    }
    void Changed();
    TPlaceRule Rule() const;
    // A point has been placed, and the series now holds count points.
    void Arrived(double x, double y, std::size_t count);
    void TakeExtents(double x, double y, bool only);
    void ResetExtents();
    void Widen(double x, double y);
    void NormalizePointSize();

    TxyGraph& Graph_;
    std::int32_t SeriesNumber_;
    TSeriesAxis Axis_ = TSeriesAxis::YAxis;

    bool ShowSeries_ = true;
    bool ShowLine_ = true;
    bool ShowPoints_ = true;
    bool FillPoints_ = true;
    TColor LineColor_ = 0x008000;
    TColor PointColor_ = 0x008000;
    TColor BoundLineColor_ = 0;
    std::uint8_t PointShape_ = shSquare;
    std::uint8_t LineStyle_ = psSolid;
    std::uint16_t PointSize_ = 4;
    double UpperBound_ = 0.0;
    double LowerBound_ = 0.0;
    std::uint8_t BoundsMode_ = 0;
    std::uint8_t BoundLineMode_ = psDashDot;
    TColor RegressionLineColor_ = 0x808080;
    std::uint8_t RegressionLineStyle_ = psDot;
    std::uint8_t ShowInLegend_ = 0;

    QString SeriesName_;
    double NumericalTolerance_ = 0.0;
    bool DuplicatesAllowed_ = false;
    bool AutoZero_ = false;
    double ZeroValue_ = 0.0;
    std::uint8_t RegressionType_ = 0;
    std::int32_t RegressionControlValue1_ = 100;
    double RegressionControlValue2_ = 0.05;
    std::uint8_t DataSource_ = 0;
    QString DatasourceInfo_;
    bool DivideTextByWidth_ = false;
    std::uint16_t FileHasHeaders_ = 1;
    QString TextSeparators_ = QStringLiteral("\t");
    QString TextMarkers_ = QStringLiteral("'\"");
    QString XDataColumn_ = QStringLiteral("(col 0)");
    QString YDataColumn_ = QStringLiteral("(col 1)");
    std::uint16_t RowSamplingFrequency_ = 1;
    std::uint16_t ColumnWidth_ = 10;
    std::uint8_t RowChoiceMode_ = 0;
    double RowChoiceValue1_ = 0.0;
    double RowChoiceValue2_ = 0.0;
    std::uint8_t XFormat_ = 0;
    std::uint8_t YFormat_ = 0;

    TDataSeries Data_;
    std::int32_t PointLimit_ = DefaultPointLimit;

    bool HasX_ = false;
    bool HasY_ = false;
    double XMin_ = 0.0;
    double XMax_ = 0.0;
    double YMin_ = 0.0;
    double YMax_ = 0.0;
    bool Pending_ = false;
};
