#include "chart/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>

namespace {

// The rule, over any store S of points in ascending x with positions S::Pos: the array of a
// series, or the tree below.

// Replacing a point keeps the x order even when earlier points lie closer than the tolerance
// (the tolerance was raised, or duplicates were allowed, after they arrived).
template <class S> void OverwriteInOrder(S& s, typename S::Pos at, double x, double y) {
    const bool fits =
        (s.IsFirst(at) || s.Before(at).x <= x) && (s.IsLast(at) || x <= s.After(at).x);
    if (fits) {
        s.Overwrite(at, {x, y});
        return;
    }
    s.Erase(at);
    s.Insert(s.LowerBound(x), {x, y});
}

template <class S> bool Place(S& s, double x, double y, double t, bool d) {
    if (s.Empty()) {
        s.Append({x, y});
        return true;
    }
    if (x >= s.Back().x) {
        if (d || x - t > s.Back().x) {
            s.Append({x, y});
            return true;
        }
        s.Overwrite(s.Last(), {x, y});
        return false;
    }
    // The first point P with x - t <= P.x. With duplicates allowed the tolerance decides
    // nothing, and a negative tolerance never widens the search: either would put the new
    // point out of x order. x - t may round down far enough to find a P just below x, which
    // lies within the tolerance all the same.
    const double key = (d || t < 0) ? x : x - t;
    const auto at = s.LowerBound(key);
    const double px = s.At(at).x;
    if (d || (!(px < x) && std::fabs(px - x) > t)) {
        s.Insert(at, {x, y});
        return true;
    }
    OverwriteInOrder(s, at, x, y);
    return false;
}

class TArrayStore {
public:
    using Pos = std::size_t;
    explicit TArrayStore(TDataSeries& data) : data(data) {}

    bool Empty() const { return data.Empty(); }
    const TPoint& Back() const { return data.Back(); }
    Pos Last() const { return data.Size() - 1; }
    const TPoint& At(Pos i) const { return data[i]; }
    bool IsFirst(Pos i) const { return i == 0; }
    bool IsLast(Pos i) const { return i + 1 == data.Size(); }
    const TPoint& Before(Pos i) const { return data[i - 1]; }
    const TPoint& After(Pos i) const { return data[i + 1]; }
    Pos LowerBound(double v) const { return data.LowerBound(v); }
    void Append(TPoint p) { data.Append(p); }
    void Insert(Pos i, TPoint p) { data.Insert(i, p); }
    void Overwrite(Pos i, TPoint p) { data.Overwrite(i, p); }
    void Erase(Pos i) { data.Erase(i); }

private:
    TDataSeries& data;
};

// The same points in a search tree, where placing one out of order costs O(log N). Points of
// equal x keep their array order by a second key: a point placed before all its equals takes a
// key below every other, one placed after them a key above.
class TTreeStore {
    struct TKey {
        double x;
        std::int64_t order;
    };
    struct TLess {
        bool operator()(const TKey& a, const TKey& b) const {
            return a.x < b.x || (!(b.x < a.x) && a.order < b.order);
        }
    };
    using TMap = std::map<TKey, double, TLess>;

public:
    using Pos = TMap::iterator;
    explicit TTreeStore(const TDataSeries& data) {
        for (const TPoint& p : data.Points())
            Append(p);
    }

    bool Empty() const { return map.empty(); }
    TPoint Back() const { return Point(std::prev(map.end())); }
    Pos Last() { return std::prev(map.end()); }
    TPoint At(Pos i) const { return Point(i); }
    bool IsFirst(Pos i) const { return i == map.begin(); }
    bool IsLast(Pos i) const { return std::next(i) == map.end(); }
    TPoint Before(Pos i) const { return Point(std::prev(i)); }
    TPoint After(Pos i) const { return Point(std::next(i)); }
    Pos LowerBound(double v) {
        return map.lower_bound({v, std::numeric_limits<std::int64_t>::min()});
    }
    void Append(TPoint p) { map.emplace_hint(map.end(), TKey{p.x, ++high}, p.y); }
    // Called only where the point goes before every point of its x (Place makes sure).
    void Insert(Pos i, TPoint p) { map.emplace_hint(i, TKey{p.x, --low}, p.y); }
    // Called only where the point fits between its neighbours: when its x moves to that of the
    // point before, it goes after all of them; to that of the point after, before all of them.
    void Overwrite(Pos i, TPoint p) {
        TKey key = i->first;
        if (!(p.x == key.x))
            key.order = (!IsFirst(i) && std::prev(i)->first.x == p.x) ? ++high : --low;
        key.x = p.x;
        map.emplace_hint(map.erase(i), key, p.y);
    }
    void Erase(Pos i) { map.erase(i); }

    TPointArray Points() const {
        TPointArray out;
        out.reserve(map.size());
        for (const auto& [key, y] : map)
            out.push_back({key.x, y});
        return out;
    }

private:
    template <class It> static TPoint Point(It i) { return {i->first.x, i->second}; }

    TMap map;
    std::int64_t low = 0;
    std::int64_t high = 0;
};

bool StrictlyAscending(const TDataSeries& data) {
    const auto& p = data.Points();
    return std::adjacent_find(p.begin(), p.end(), [](const TPoint& a, const TPoint& b) {
               return !(a.x < b.x);
           }) == p.end();
}

// Where equality of x alone decides (duplicates allowed, or no tolerance over points of distinct
// x), placing one by one ends in an order that sorting finds. Without duplicates the last point
// of each x wins. With duplicates, a point that came at or above the last x went after its
// equals, and any later one below it before them: so the points below go first, latest first.
void PlaceBySorting(TDataSeries& data, const TPoint* first, const TPoint* last, bool duplicates,
                    std::vector<bool>& added) {
    struct TArrival {
        double x;
        double y;
        std::int64_t rank;
    };
    const auto held = std::int64_t(data.Size());
    std::vector<TArrival> all;
    all.reserve(std::size_t(held + (last - first)));
    for (std::int64_t j = 0; j < held; ++j)
        all.push_back({data[std::size_t(j)].x, data[std::size_t(j)].y, j});
    double top = data.Empty() ? 0.0 : data.Back().x;
    bool any = !data.Empty();
    for (const TPoint* p = first; p != last; ++p) {
        const std::int64_t k = p - first;
        if (std::isnan(p->x))
            continue;
        std::int64_t rank = held + k;
        if (duplicates && any && p->x < top) {
            rank = -1 - k;
        } else if (duplicates) {
            top = p->x;
            any = true;
        }
        all.push_back({p->x, p->y, rank});
    }
    std::sort(all.begin(), all.end(), [](const TArrival& a, const TArrival& b) {
        return a.x < b.x || (!(b.x < a.x) && a.rank < b.rank);
    });
    const auto index = [held](const TArrival& a) {
        return std::size_t(a.rank < 0 ? -1 - a.rank : a.rank - held);
    };
    added.assign(std::size_t(last - first), false);
    TPointArray result;
    result.reserve(all.size());
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        if (!duplicates) // one point for each x: the last to come
            while (j < all.size() && all[j].x == all[i].x)
                ++j;
        // With duplicates every point adds one; without, the first to come of its x.
        if (all[i].rank < 0 || all[i].rank >= held)
            added[index(all[i])] = true;
        result.push_back({all[j - 1].x, all[j - 1].y});
        i = j;
    }
    data.Assign(std::move(result));
}

void PlaceInTree(TDataSeries& data, const TPoint* first, const TPoint* last, double t, bool d,
                 std::vector<bool>& added) {
    TTreeStore tree(data);
    added.assign(std::size_t(last - first), false);
    for (const TPoint* p = first; p != last; ++p)
        if (!std::isnan(p->x))
            added[std::size_t(p - first)] = Place(tree, p->x, p->y, t, d);
    data.Assign(tree.Points());
}

} // namespace

bool PlacePoint(TDataSeries& Data, double x, double y, TPlaceRule Rule) {
    TArrayStore store(Data);
    return Place(store, x, y, Rule.Tolerance, Rule.Duplicates);
}

void PlacePoints(TDataSeries& Data, const TPoint* First, const TPoint* Last, TPlaceRule Rule,
                 std::vector<bool>& Added) {
    if (Rule.Duplicates || (Rule.Tolerance == 0 && StrictlyAscending(Data)))
        PlaceBySorting(Data, First, Last, Rule.Duplicates, Added);
    else
        PlaceInTree(Data, First, Last, Rule.Tolerance, Rule.Duplicates, Added);
}
