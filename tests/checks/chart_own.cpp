// The chart's own headers are the chart's to include.
#include "chart/xygraph.h"

int LayeringChartOwn() {
    return TxyGraph().NumberOfSeries();
}
