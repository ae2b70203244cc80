// The placing rule of a series as the walk from the smallest x that describes it, one point at
// a time: the reference for the faster ways the chart places points. It agrees with them
// wherever it keeps the x order.
#pragma once

#include <cmath>

// C: a sequence of (x, y) pairs, such as a vector or, for long runs placed near the front, a list.
template <class C> void WalkInsert(C& pts, double x, double y, double t, bool d) {
    if (pts.empty()) {
        pts.emplace_back(x, y);
    } else if (x >= pts.back().first) {
        if (d || x - t > pts.back().first)
            pts.emplace_back(x, y);
        else
            pts.back() = {x, y};
    } else {
        auto it = pts.begin();
        while (!(x - t <= it->first))
            ++it;
        if (d || std::fabs(it->first - x) > t)
            pts.insert(it, {x, y});
        else
            *it = {x, y};
    }
}
