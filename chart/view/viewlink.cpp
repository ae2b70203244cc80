/*
 * Keeps linked views in step by passing each zoom or cursor change to every view but the one it
 * came from. FViews and FPlaces run in parallel, sorted by place, so both must change together.
 */
#include "chart/view/viewlink.h"

#include "chart/view/view.h"

#include <algorithm>

TTimeLink::~TTimeLink() {
    for (TxyGraphView* View : FViews)
        View->FLink = nullptr;
}

void TTimeLink::Add(TxyGraphView& View, int Place) {
    // The old link may be this one: adding a view again moves it and never lists it twice.
    if (View.FLink)
        View.FLink->Remove(View);
    // The upper bound puts a view after those of equal place: adding place 0 to places 0, 0, 2
    // inserts at index 2.
    const auto At = std::upper_bound(FPlaces.begin(), FPlaces.end(), Place);
    FViews.insert(FViews.begin() + (At - FPlaces.begin()), &View);
    FPlaces.insert(At, Place);
    View.FLink = this;
}

void TTimeLink::Remove(TxyGraphView& View) {
    const auto It = std::find(FViews.begin(), FViews.end(), &View);
    if (It != FViews.end()) {
        FPlaces.erase(FPlaces.begin() + (It - FViews.begin()));
        FViews.erase(It);
    }
    if (View.FLink == this)
        View.FLink = nullptr;
}

void TTimeLink::SetOn(bool On) {
    if (FOn == On)
        return;
    FOn = On;
    // A cursor line another view put there means nothing once the views are apart.
    if (!FOn)
        for (TxyGraphView* View : FViews)
            View->FollowCursor(false, 0.0);
}

void TTimeLink::ZoomChanged(TxyGraphView& From, bool ZoomedOut) {
    if (!FOn)
        return;
    for (TxyGraphView* View : FViews)
        if (View != &From)
            View->FollowZoom(From.Zoom(), ZoomedOut);
}

void TTimeLink::CursorMoved(TxyGraphView& From, bool Shown, double X) {
    if (!FOn)
        return;
    for (TxyGraphView* View : FViews)
        if (View != &From)
            View->FollowCursor(Shown, X);
}
