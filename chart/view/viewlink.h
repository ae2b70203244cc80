// The views of graphs that share one time axis (voltage, current and temperature of one run):
// while the link is on, a zoom, pan or zoom-out of the time axis in one view goes to all, and the
// cursor line of the readout in one shows in all at the same time, its box reading every linked
// graph's curves at that moment. The y axes stay each view's own.
#pragma once

#include <vector>

class TxyGraphView;

class TTimeLink {
public:
    TTimeLink() = default;
    TTimeLink(const TTimeLink&) = delete;
    TTimeLink& operator=(const TTimeLink&) = delete;
    ~TTimeLink(); // the views are let go

    // Links a view (taken from another link it was in); the readout reads the views in the order
    // of their Place, those of one place in the order they were added. A view leaves its link
    // when it is deleted.
    void Add(TxyGraphView& View, int Place = 0);
    void Remove(TxyGraphView& View);
    const std::vector<TxyGraphView*>& Views() const { return FViews; }

    // Off: every view zooms and reads out alone, as if unlinked.
    bool On() const { return FOn; }
    void SetOn(bool On);

private:
    friend class TxyGraphView;
    // A user's zoom of From's time axis (ZoomedOut: From zoomed out whole) for the others.
    void ZoomChanged(TxyGraphView& From, bool ZoomedOut);
    // From's readout moved to the time X, or went (Shown false).
    void CursorMoved(TxyGraphView& From, bool Shown, double X);

    std::vector<TxyGraphView*> FViews;
    std::vector<int> FPlaces; // of each view
    bool FOn = true;
};
