// Where InsertPoint puts a point: after the last one, before the first point that is not below
// it, or over a point within the tolerance. For one point, and for many at once.
#pragma once

#include "chart/dataseries.h"

#include <vector>

struct TPlaceRule {
    double Tolerance = 0.0; // NaN is taken as 0 by the caller
    bool Duplicates = false;
};

// Places (x, y), x not NaN. True when it added a point, false when it replaced one.
bool PlacePoint(TDataSeries& Data, double x, double y, TPlaceRule Rule);

// Places the points First..Last one after the other, exactly as PlacePoint would, in
// O(N log N) time whatever their order; a point of NaN x is left out. Added[k] tells whether
// First[k] added a point.
void PlacePoints(TDataSeries& Data, const TPoint* First, const TPoint* Last, TPlaceRule Rule,
                 std::vector<bool>& Added);
