// One numbered curve of a graph: its display and data settings, its axis, its points and the
// extent of its points. Setters redraw the graph (while it plots) only when the value changes.
#pragma once

#include "chart/charttypes.h"
#include "chart/dataseries.h"
#include "chart/placement.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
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

    TxyGraph& Graph() const { return *FGraph; }
    std::int32_t SeriesNumber() const { return FSeriesNumber; }

    TSeriesAxis Axis() const { return FAxis; }
    void SetAxis(TSeriesAxis v) { Set(FAxis, v); }
    // The file's view of the axis: true for YAxis.
    bool FirstAxis() const { return FAxis == TSeriesAxis::YAxis; }
    void SetFirstAxis(bool v) { SetAxis(v ? TSeriesAxis::YAxis : TSeriesAxis::YAxis_Second); }

    // Series section.
    bool ShowSeries() const { return FShowSeries; }
    bool ShowLine() const { return FShowLine; }
    bool ShowPoints() const { return FShowPoints; }
    bool FillPoints() const { return FFillPoints; }
    TColor LineColor() const { return FLineColor; }
    TColor PointColor() const { return FPointColor; }
    TColor BoundLineColor() const { return FBoundLineColor; }
    std::uint8_t PointShape() const { return FPointShape; }
    std::uint8_t LineStyle() const { return FLineStyle; }
    std::uint16_t PointSize() const { return FPointSize; }
    double UpperBound() const { return FUpperBound; }
    double LowerBound() const { return FLowerBound; }
    std::uint8_t BoundsMode() const { return FBoundsMode; }
    std::uint8_t BoundLineMode() const { return FBoundLineMode; }
    TColor RegressionLineColor() const { return FRegressionLineColor; }
    std::uint8_t RegressionLineStyle() const { return FRegressionLineStyle; }
    std::uint8_t ShowInLegend() const { return FShowInLegend; }

    void SetShowSeries(bool v) { Set(FShowSeries, v); }
    void SetShowLine(bool v) { Set(FShowLine, v); }
    void SetShowPoints(bool v) { Set(FShowPoints, v); }
    void SetFillPoints(bool v) { Set(FFillPoints, v); }
    void SetLineColor(TColor v) { Set(FLineColor, v); }
    void SetPointColor(TColor v) { Set(FPointColor, v); }
    void SetBoundLineColor(TColor v) { Set(FBoundLineColor, v); }
    // Unless the shape is shStep, the size is kept even and at least 2.
    void SetPointShape(std::int32_t v);
    void SetLineStyle(std::int32_t v) { Set(FLineStyle, std::uint8_t(v)); }
    void SetPointSize(std::int32_t v);
    void SetUpperBound(double v) { Set(FUpperBound, v); }
    void SetLowerBound(double v) { Set(FLowerBound, v); }
    void SetBoundsMode(std::int32_t v) { Set(FBoundsMode, std::uint8_t(v)); }
    void SetBoundLineMode(std::int32_t v) { Set(FBoundLineMode, std::uint8_t(v)); }
    void SetRegressionLineColor(TColor v) { Set(FRegressionLineColor, v); }
    void SetRegressionLineStyle(std::int32_t v) { Set(FRegressionLineStyle, std::uint8_t(v)); }
    void SetShowInLegend(std::int32_t v) { Set(FShowInLegend, std::uint8_t(v)); }

    // Data section.
    // "Series <number>" until a name is set.
    QString SeriesName() const;
    double NumericalTolerance() const { return FNumericalTolerance; }
    bool DuplicatesAllowed() const { return FDuplicatesAllowed; }
    bool AutoZero() const { return FAutoZero; }
    double ZeroValue() const { return FZeroValue; }
    std::uint8_t RegressionType() const { return FRegressionType; }
    std::int32_t RegressionControlValue1() const { return FRegressionControlValue1; }
    double RegressionControlValue2() const { return FRegressionControlValue2; }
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
    void SetNumericalTolerance(double v) { Set(FNumericalTolerance, v); }
    // Changed to false: removes every point within the tolerance of the point before it.
    void SetDuplicatesAllowed(bool v);
    void SetAutoZero(bool v) {
        CatchUpExtents(); // the points appended before are measured from the zero they had
        Set(FAutoZero, v);
    }
    // Also switches AutoZero off.
    void SetZeroValue(double v);
    void SetRegressionType(std::int32_t v) { Set(FRegressionType, std::uint8_t(v)); }
    void SetRegressionControlValue1(std::int32_t v) { Set(FRegressionControlValue1, v); }
    void SetRegressionControlValue2(double v) { Set(FRegressionControlValue2, v); }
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
    // Points in x order, as a load brings them, are appended in bulk: a copy and the index.
    // Returns false when a point (not NaN) lay below the last one before it.
    bool InsertPoints(const std::vector<TPoint>& points);
    bool InsertPoints(const TPoint* first, const TPoint* last);
    // As InsertPoints on n points that `write` puts straight past the last point, where those
    // in x order stay without a copy. False, nothing taken, when write fails; allAtEnd is then
    // left as it was, else set to what InsertPoints returns.
    bool InsertWritten(std::size_t n, const std::function<bool(TPoint*)>& write, bool& allAtEnd);
    // Room for n points in all, so that a load of a known count grows its store once.
    void ReservePoints(std::size_t n) { FData.Reserve(n); }
    // Removes every point (the series and its settings stay); one redraw while plotting.
    void ClearPoints();
    int PointCount() const { return int(FData.Size()); }
    const TPoint& Point(int i) const { return FData[std::size_t(i)]; }
    const TPointArray& Points() const { return FData.Points(); }
    const TDataSeries& Data() const { return FData; }

    // Above this count every InsertPoint notifies OnTooManyPoints; 0: no limit.
    std::int32_t PointLimit() const { return FPointLimit; }
    void SetPointLimit(std::int32_t v) { FPointLimit = v; }

    // Extent of the finite coordinates, y measured from ZeroValue. The ends only widen as points
    // arrive; an AutoZero step defers a recomputation to UpdateExtents (the next redraw).
    bool HasXExtent() const {
        CatchUpExtents();
        return FHasX;
    }
    bool HasYExtent() const {
        CatchUpExtents();
        return FHasY;
    }
    double XMin() const {
        CatchUpExtents();
        return FXMin;
    }
    double XMax() const {
        CatchUpExtents();
        return FXMax;
    }
    double YMin() const {
        CatchUpExtents();
        return FYMin;
    }
    double YMax() const {
        CatchUpExtents();
        return FYMax;
    }
    bool ExtentsPending() const { return FPending; }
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
        if (!FSupplier)
            FSupplier = std::make_unique<TSupplier>();
        (*FSupplier).*field = v;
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
    TPlaceRule Rule() const {
        // A NaN tolerance would make every point replace its neighbour: take it as 0.
        return {std::isnan(FNumericalTolerance) ? 0.0 : FNumericalTolerance, FDuplicatesAllowed};
    }
    // Whether InsertPoint appends a point at x as it is, its extents taken later: a point beyond
    // the last (a NaN x is not) that PlacePoint would append, below the limit, without a zero
    // that moves. A NaN tolerance fails the test; the rule then takes it as 0.
    bool Appends(double x) const {
        const std::size_t n = FData.Size();
        return n != 0 && !FAutoZero && x >= FData.Back().x &&
               (FDuplicatesAllowed || x - FNumericalTolerance > FData.Back().x) &&
               (FPointLimit == 0 || std::int64_t(n) < FPointLimit);
    }
    void InsertPointSlowly(double x, double y);
    // Places a point that InsertPoint does not simply append.
    void PlaceElsewhere(double x, double y);
    // A point has been placed, and the series now holds count points.
    void Arrived(double x, double y, std::size_t count);
    // The same for a run of points in ascending x (no NaN) appended at once.
    void ArrivedRun(const TPoint* first, const TPoint* last, std::size_t before);
    void TakeExtents(double x, double y, bool only);
    void ResetExtents() const;
    // The points appended alone at the end are taken into the extents when these are next asked
    // for (or changed), in one go, as Arrived would have taken them one by one.
    void CatchUpExtents() const {
        if (FWidened < FData.Size())
            WidenAppended();
    }
    void WidenAppended() const;
    void Widen(double x, double y) const;
    void WidenRun(const TPoint* first, const TPoint* last) const;
    bool WidenByIndex(std::size_t count) const;
    void NormalizePointSize();

    TxyGraph* FGraph; // changes only when TxyGraph::SwapContents moves the series
    std::int32_t FSeriesNumber;
    TSeriesAxis FAxis = TSeriesAxis::YAxis;

    bool FShowSeries = true;
    bool FShowLine = true;
    bool FShowPoints = true;
    bool FFillPoints = true;
    TColor FLineColor = 0x008000;
    TColor FPointColor = 0x008000;
    TColor FBoundLineColor = 0;
    std::uint8_t FPointShape = shSquare;
    std::uint8_t FLineStyle = psSolid;
    std::uint16_t FPointSize = 4;
    double FUpperBound = 0.0;
    double FLowerBound = 0.0;
    std::uint8_t FBoundsMode = 0;
    std::uint8_t FBoundLineMode = psDashDot;
    TColor FRegressionLineColor = 0x808080;
    std::uint8_t FRegressionLineStyle = psDot;
    std::uint8_t FShowInLegend = 0;

    QString FSeriesName; // empty until set: the default name is made when asked for
    bool FNameSet = false;
    double FNumericalTolerance = 0.0;
    bool FDuplicatesAllowed = false;
    bool FAutoZero = false;
    double FZeroValue = 0.0;
    std::uint8_t FRegressionType = 0;
    std::int32_t FRegressionControlValue1 = 100;
    double FRegressionControlValue2 = 0.05;
    std::unique_ptr<TSupplier> FSupplier;

    TDataSeries FData;
    std::int32_t FPointLimit = DefaultPointLimit;

    // The extents, of the first FWidened points (see CatchUpExtents).
    mutable bool FHasX = false;
    mutable bool FHasY = false;
    bool FPending = false;
    mutable double FXMin = 0.0;
    mutable double FXMax = 0.0;
    mutable double FYMin = 0.0;
    mutable double FYMax = 0.0;
    mutable std::size_t FWidened = 0;
};
