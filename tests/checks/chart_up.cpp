// The chart stands below the link: this include must not build.
#include "link/ctypes.h"

int LayeringChartUp() {
    return int(sizeof(TChargeSample));
}
