// How an axis fits itself to the data and chooses its step: plain functions, so the graph, the
// view and the tests share one rule.
#pragma once

struct TAxisRange {
    double Min;
    double Max;
    double StepSize;
};

struct TFitRules {
    bool AutoStepping = false;
    int MinSteps = 5;
    int MaxSteps = 50;
    double MinScaleLength = 0.0;
};

// Step for a range r > 0: the first of g, g/2, g/5, g/10, g/20, g/50, g/100 (g a power of ten
// near r) that cuts r into at least minSteps steps. NaN when r is not a positive finite number.
double ChooseStep(double r, int minSteps);

// The range of an axis with AutoSizing on. hasData: some plotted series has an extent lo..hi
// on this axis. Without (finite) data the range is kept, put in order.
TAxisRange FitRange(const TAxisRange& current, bool hasData, double lo, double hi,
                    const TFitRules& rules);
