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
    TSeries(TxyGraph& Owner, std::int32_t Number);
    ~TSeries();
    TSeries(const TSeries&) = delete;
    TSeries& operator=(const TSeries&) = delete;

    TxyGraph& Graph() const { return *FGraph; }
    std::int32_t SeriesNumber() const { return FSeriesNumber; }

    TSeriesAxis Axis() const { return FAxis; }
    void SetAxis(TSeriesAxis Value) { Set(FAxis, Value); }
    // The file's view of the axis: true for YAxis.
    bool FirstAxis() const { return FAxis == TSeriesAxis::YAxis; }
    void SetFirstAxis(bool Value) {
        SetAxis(Value ? TSeriesAxis::YAxis : TSeriesAxis::YAxis_Second);
    }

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

    void SetShowSeries(bool Value) { Set(FShowSeries, Value); }
    void SetShowLine(bool Value) { Set(FShowLine, Value); }
    void SetShowPoints(bool Value) { Set(FShowPoints, Value); }
    void SetFillPoints(bool Value) { Set(FFillPoints, Value); }
    void SetLineColor(TColor Value) { Set(FLineColor, Value); }
    void SetPointColor(TColor Value) { Set(FPointColor, Value); }
    void SetBoundLineColor(TColor Value) { Set(FBoundLineColor, Value); }
    // Unless the shape is shStep, the size is kept even and at least 2.
    void SetPointShape(std::int32_t Value);
    void SetLineStyle(std::int32_t Value) { Set(FLineStyle, std::uint8_t(Value)); }
    void SetPointSize(std::int32_t Value);
    void SetUpperBound(double Value) { Set(FUpperBound, Value); }
    void SetLowerBound(double Value) { Set(FLowerBound, Value); }
    void SetBoundsMode(std::int32_t Value) { Set(FBoundsMode, std::uint8_t(Value)); }
    void SetBoundLineMode(std::int32_t Value) { Set(FBoundLineMode, std::uint8_t(Value)); }
    void SetRegressionLineColor(TColor Value) { Set(FRegressionLineColor, Value); }
    void SetRegressionLineStyle(std::int32_t Value) {
        Set(FRegressionLineStyle, std::uint8_t(Value));
    }
    void SetShowInLegend(std::int32_t Value) { Set(FShowInLegend, std::uint8_t(Value)); }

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

    void SetSeriesName(const QString& Value);
    void SetNumericalTolerance(double Value) { Set(FNumericalTolerance, Value); }
    // Changed to false: removes every point within the tolerance of the point before it.
    void SetDuplicatesAllowed(bool Value);
    void SetAutoZero(bool Value) {
        CatchUpExtents(); // the points appended before are measured from the zero they had
        Set(FAutoZero, Value);
    }
    // Also switches AutoZero off.
    void SetZeroValue(double Value);
    void SetRegressionType(std::int32_t Value) { Set(FRegressionType, std::uint8_t(Value)); }
    void SetRegressionControlValue1(std::int32_t Value) { Set(FRegressionControlValue1, Value); }
    void SetRegressionControlValue2(double Value) { Set(FRegressionControlValue2, Value); }
    // Data supplier fields: kept and stored, never used.
    void SetDataSource(std::int32_t Value) { Supply(&TSupplier::DataSource, std::uint8_t(Value)); }
    void SetDatasourceInfo(const QString& Value) { Supply(&TSupplier::DatasourceInfo, Value); }
    void SetDivideTextByWidth(bool Value) { Supply(&TSupplier::DivideTextByWidth, Value); }
    void SetFileHasHeaders(std::int32_t Value) {
        Supply(&TSupplier::FileHasHeaders, std::uint16_t(Value));
    }
    void SetTextSeparators(const QString& Value) { Supply(&TSupplier::TextSeparators, Value); }
    void SetTextMarkers(const QString& Value) { Supply(&TSupplier::TextMarkers, Value); }
    void SetXDataColumn(const QString& Value) { Supply(&TSupplier::XDataColumn, Value); }
    void SetYDataColumn(const QString& Value) { Supply(&TSupplier::YDataColumn, Value); }
    void SetRowSamplingFrequency(std::int32_t Value) {
        Supply(&TSupplier::RowSamplingFrequency, std::uint16_t(Value));
    }
    void SetColumnWidth(std::int32_t Value) {
        Supply(&TSupplier::ColumnWidth, std::uint16_t(Value));
    }
    void SetRowChoiceMode(std::int32_t Value) {
        Supply(&TSupplier::RowChoiceMode, std::uint8_t(Value));
    }
    void SetRowChoiceValue1(double Value) { Supply(&TSupplier::RowChoiceValue1, Value); }
    void SetRowChoiceValue2(double Value) { Supply(&TSupplier::RowChoiceValue2, Value); }
    void SetXFormat(std::int32_t Value) { Supply(&TSupplier::XFormat, std::uint8_t(Value)); }
    void SetYFormat(std::int32_t Value) { Supply(&TSupplier::YFormat, std::uint8_t(Value)); }

    // Points: ascending x, walked by index.
    void InsertPoint(double X, double Y);
    // The points in their order, with the result of InsertPoint on each in turn (points,
    // extents, OnTooManyPoints calls, which come once all are placed), in O(N log N) time
    // whatever the order; one redraw while plotting.
    // Points in x order, as a load brings them, are appended in bulk: a copy and the index.
    // Returns false when a point (not NaN) lay below the last one before it.
    bool InsertPoints(const std::vector<TPoint>& Points);
    bool InsertPoints(const TPoint* First, const TPoint* Last);
    // As InsertPoints on N points that Write puts straight past the last point, where those
    // in x order stay without a copy. False, nothing taken, when Write fails; AllAtEnd is then
    // left as it was, else set to what InsertPoints returns.
    bool InsertWritten(std::size_t N, const std::function<bool(TPoint*)>& Write, bool& AllAtEnd);
    // Room for N points in all, so that a load of a known count grows its store once.
    void ReservePoints(std::size_t N) { FData.Reserve(N); }
    // Removes every point (the series and its settings stay); one redraw while plotting.
    void ClearPoints();
    int PointCount() const { return int(FData.Size()); }
    const TPoint& Point(int I) const { return FData[std::size_t(I)]; }
    const TPointArray& Points() const { return FData.Points(); }
    const TDataSeries& Data() const { return FData; }

    // Above this count every InsertPoint notifies OnTooManyPoints; 0: no limit.
    std::int32_t PointLimit() const { return FPointLimit; }
    void SetPointLimit(std::int32_t Value) { FPointLimit = Value; }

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
    template <class T> void Supply(T TSupplier::*Field, const T& Value) {
        if (Supplier().*Field == Value)
            return;
        if (!FSupplier)
            FSupplier = std::make_unique<TSupplier>();
        (*FSupplier).*Field = Value;
        Changed();
    }
    bool ApplyDuplicatesAllowed(bool Value);
    template <class T> void Set(T& Field, const T& Value) {
        if (Field == Value)
            return;
        Field = Value;
        Changed();
    }
    void Changed();
    TPlaceRule Rule() const {
        // A NaN tolerance would make every point replace its neighbour: take it as 0.
        return {std::isnan(FNumericalTolerance) ? 0.0 : FNumericalTolerance, FDuplicatesAllowed};
    }
    // Whether InsertPoint appends a point at X as it is, its extents taken later: a point beyond
    // the last (a NaN X is not) that PlacePoint would append, below the limit, without a zero
    // that moves. A NaN tolerance fails the test; the rule then takes it as 0.
    bool Appends(double X) const {
        const std::size_t N = FData.Size();
        return N != 0 && !FAutoZero && X >= FData.Back().x &&
               (FDuplicatesAllowed || X - FNumericalTolerance > FData.Back().x) &&
               (FPointLimit == 0 || std::int64_t(N) < FPointLimit);
    }
    // Places a point that InsertPoint does not simply append.
    void PlaceElsewhere(double X, double Y);
    // A point has been placed, and the series now holds Count points.
    void Arrived(double X, double Y, std::size_t Count);
    // The same for a run of points in ascending x (no NaN) appended at once.
    void ArrivedRun(const TPoint* First, const TPoint* Last, std::size_t Before);
    void TakeExtents(double X, double Y, bool Only);
    void ResetExtents() const;
    // The points appended alone at the end are taken into the extents when these are next asked
    // for (or changed), in one go, as Arrived would have taken them one by one.
    void CatchUpExtents() const {
        if (FWidened < FData.Size())
            WidenAppended();
    }
    void WidenAppended() const;
    void Widen(double X, double Y) const;
    void WidenRun(const TPoint* First, const TPoint* Last) const;
    bool WidenByIndex(std::size_t Count) const;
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
