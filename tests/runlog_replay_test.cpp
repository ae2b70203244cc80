// When the display cycle clears the graphs: at every restart of the time axis, or, with a
// finished charge kept in view, not while the charger sleeps after a run with points but at the
// first sample of the next run.
#include "runlog/replay.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// A graph that only remembers the times of its points.
struct TTimes {
    std::vector<double> Shown;
    int Clears = 0;
    void AddPoint(double X, double) { Shown.push_back(X); }
    void ClearGraph() {
        Shown.clear();
        ++Clears;
    }
};

// A sample at (time, state), or a step of the main window.
struct TStep {
    double Time;
    int State;
};
constexpr TStep Replaced{-1, -1}; // an opened file replaced the graphs
constexpr TStep Reset{-2, -2};    // the user pressed Reset
constexpr int Charging = 6, JustPowered = 7, Sleep = 8;

std::vector<double> Shown(std::initializer_list<TStep> Steps, bool Keep) {
    TLiveRestarts Restarts;
    Restarts.KeepFinishedCharge = Keep;
    TTimes V, C, T;
    for (const TStep& Step : Steps) {
        if (Step.State == Replaced.State) {
            V.Shown.clear();
            Restarts.GraphsReplaced();
        } else if (Step.State == Reset.State) {
            Restarts.ClearAtNextRestart();
        } else {
            PlotLiveSample(TChargeSample{Step.Time, 12, 300, 1, Step.State, 0}, Restarts, V, C, T);
        }
    }
    EXPECT_EQ(C.Shown, V.Shown); // the three graphs alike
    EXPECT_EQ(T.Clears, V.Clears);
    return V.Shown;
}

using TTimesList = std::vector<double>;

TEST(LiveRestarts, AFinishedChargeStaysUntilTheNextRunBeginsOnlyWhenKept) {
    const struct {
        const char* Name;
        std::initializer_list<TStep> Steps;
        TTimesList Off, On;
    } Cases[] = {
        {"a run", {{1, Charging}, {2, Charging}}, {1, 2}, {1, 2}},
        {"a run, then sleep",
         {{1, Charging}, {2, Charging}, {0, Sleep}, {0, Sleep}, {0, Sleep}},
         {},
         {1, 2}},
        {"sleep, then Just powered",
         {{1, Charging}, {2, Charging}, {0, Sleep}, {0, JustPowered}, {0, JustPowered}},
         {},
         {}},
        {"sleep, then the next run without Just powered",
         {{1, Charging}, {2, Charging}, {0, Sleep}, {0, Sleep}, {0.5, Charging}, {1.5, Charging}},
         {0.5, 1.5},
         {0.5, 1.5}},
        {"Just powered in the middle of a run",
         {{1, Charging}, {2, Charging}, {0, JustPowered}, {1, Charging}},
         {1},
         {1}},
        {"sleep without a run before it", {{0, Sleep}, {0, Sleep}, {1, Charging}}, {1}, {1}},
        {"a file opened, then sleep",
         {{1, Charging}, Replaced, {0, Sleep}, {3, Charging}},
         {3},
         {3}},
        {"a file opened, live points, then sleep",
         {{1, Charging}, Replaced, {0, Sleep}, {3, Charging}, {0, Sleep}},
         {},
         {3}},
        {"Reset while a charge is kept",
         {{1, Charging}, {0, Sleep}, Reset, {0, Sleep}, {0, Sleep}},
         {},
         {}},
        {"Reset once: the sleep after the next run keeps it again",
         {{1, Charging}, Reset, {0, Sleep}, {2, Charging}, {0, Sleep}},
         {},
         {2}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Shown(Case.Steps, false), Case.Off);
        EXPECT_EQ(Shown(Case.Steps, true), Case.On);
    }
}

TEST(LiveRestarts, KeepingSaysWhileAFinishedChargeIsHeld) {
    TLiveRestarts Restarts;
    Restarts.KeepFinishedCharge = true;
    EXPECT_TRUE(Restarts.Take({1, 0, 0, 0, Charging, 0}).Plot);
    const TLiveRestarts::TStep Sleeping = Restarts.Take({0, 0, 0, 0, Sleep, 0});
    EXPECT_FALSE(Sleeping.Clear);
    EXPECT_FALSE(Sleeping.Plot);
    EXPECT_TRUE(Restarts.Keeping());
    const TLiveRestarts::TStep Next = Restarts.Take({0.5, 0, 0, 0, Charging, 0});
    EXPECT_TRUE(Next.Clear);
    EXPECT_TRUE(Next.Plot);
    EXPECT_FALSE(Restarts.Keeping());
}

} // namespace
