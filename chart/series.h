// One numbered curve of a graph: its display and data settings, its axis, its points and the
// extent of its points. Setters redraw the graph (while it plots) only when the value changes.
#pragma once

#include "chart/charttypes.h"
#include "chart/dataseries.h"
#include "chart/placement.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TxyGraph;

class TSeries {
public:
    static constexpr std::int32_t DefaultPointLimit = 30000;

    // Defaults from the number and from the graph's Appearance.AllowDuplicates.
    TSeries(TxyGraph& graph, std::int32_t number);
    ~TSeries();
    TSeries(const TSeries&) = delete;
    TSeries& operator=(const TSeries&) = delete;

    TxyGraph& Graph() const { return *Graph_; }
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
    // "Series <number>" until a name is set.
    QString SeriesName() const;
    double NumericalTolerance() const { return NumericalTolerance_; }
    bool DuplicatesAllowed() const { return DuplicatesAllowed_; }
    bool AutoZero() const { return AutoZero_; }
    double ZeroValue() const { return ZeroValue_; }
    std::uint8_t RegressionType() const { return RegressionType_; }
    std::int32_t RegressionControlValue1() const { return RegressionControlValue1_; }
    double RegressionControlValue2() const { return RegressionControlValue2_; }
    std::uint8_t DataSource() const { return Supplier().DataSource; }
    const QString& DatasourceInfo() const { return Supplier().DatasourceInfo; }
    bool DivideTextByWidth() const { return Supplier().DivideTextByWidth; }
    std::uint16_t FileHasHeaders() const { return Supplier().FileHasHeaders; }
    const QString& TextSeparators() const { return Supplier().TextSeparators; }
    const QString& TextMarkers() const { return Supplier().TextMarkers; }
    const QString& XDataColumn() const { return Supplier().XDataColumn; }
    const QString& YDataColumn() const { return Supplier().YDataColumn; }
    std::uint16_t RowSamplingFrequency() const { return Supplier().RowSamplingFrequency; }
    std::uint16_t ColumnWidth() const { return Supplier().ColumnWidth; }
    std::uint8_t RowChoiceMode() const { return Supplier().RowChoiceMode; }
    double RowChoiceValue1() const { return Supplier().RowChoiceValue1; }
    double RowChoiceValue2() const { return Supplier().RowChoiceValue2; }
    std::uint8_t XFormat() const { return Supplier().XFormat; }
    std::uint8_t YFormat() const { return Supplier().YFormat; }

    void SetSeriesName(const QString& v);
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
    void SetDataSource(std::int32_t v) { Supply(&TSupplier::DataSource, std::uint8_t(v)); }
    void SetDatasourceInfo(const QString& v) { Supply(&TSupplier::DatasourceInfo, v); }
    void SetDivideTextByWidth(bool v) { Supply(&TSupplier::DivideTextByWidth, v); }
    void SetFileHasHeaders(std::int32_t v) { Supply(&TSupplier::FileHasHeaders, std::uint16_t(v)); }
    void SetTextSeparators(const QString& v) { Supply(&TSupplier::TextSeparators, v); }
    void SetTextMarkers(const QString& v) { Supply(&TSupplier::TextMarkers, v); }
    void SetXDataColumn(const QString& v) { Supply(&TSupplier::XDataColumn, v); }
    void SetYDataColumn(const QString& v) { Supply(&TSupplier::YDataColumn, v); }
    void SetRowSamplingFrequency(std::int32_t v) {
        Supply(&TSupplier::RowSamplingFrequency, std::uint16_t(v));
    }
    void SetColumnWidth(std::int32_t v) { Supply(&TSupplier::ColumnWidth, std::uint16_t(v)); }
    void SetRowChoiceMode(std::int32_t v) { Supply(&TSupplier::RowChoiceMode, std::uint8_t(v)); }
    void SetRowChoiceValue1(double v) { Supply(&TSupplier::RowChoiceValue1, v); }
    void SetRowChoiceValue2(double v) { Supply(&TSupplier::RowChoiceValue2, v); }
    void SetXFormat(std::int32_t v) { Supply(&TSupplier::XFormat, std::uint8_t(v)); }
    void SetYFormat(std::int32_t v) { Supply(&TSupplier::YFormat, std::uint8_t(v)); }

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
    // The data supplier settings, held apart while they keep their defaults: a graph may hold
    // tens of thousands of series, and each costs only what it uses.
    struct TSupplier {
        std::uint8_t DataSource = 0;
        bool DivideTextByWidth = false;
        std::uint16_t FileHasHeaders = 1;
        std::uint16_t RowSamplingFrequency = 1;
        std::uint16_t ColumnWidth = 10;
        std::uint8_t RowChoiceMode = 0;
        std::uint8_t XFormat = 0;
        std::uint8_t YFormat = 0;
        double RowChoiceValue1 = 0.0;
        double RowChoiceValue2 = 0.0;
        QString DatasourceInfo;
        QString TextSeparators = QStringLiteral("\t");
        QString TextMarkers = QStringLiteral("'\"");
        QString XDataColumn = QStringLiteral("(col 0)");
        QString YDataColumn = QStringLiteral("(col 1)");
    };
    const TSupplier& Supplier() const;
    template <class T> void Supply(T TSupplier::*field, const T& v) {
        if (Supplier().*field == v)
            return;
        if (!Supplier_)
            Supplier_ = std::make_unique<TSupplier>();
        (*Supplier_).*field = v;
        Changed();
    }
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

    TxyGraph* Graph_; // changes only when TxyGraph::SwapContents moves the series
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

    QString SeriesName_; // empty until set: the default name is made when asked for
    bool NameSet_ = false;
    double NumericalTolerance_ = 0.0;
    bool DuplicatesAllowed_ = false;
    bool AutoZero_ = false;
    double ZeroValue_ = 0.0;
    std::uint8_t RegressionType_ = 0;
    std::int32_t RegressionControlValue1_ = 100;
    double RegressionControlValue2_ = 0.05;
    std::unique_ptr<TSupplier> Supplier_;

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
