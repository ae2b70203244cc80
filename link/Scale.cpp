/*
 * The global scales are null until CreateScales has run; call_once makes concurrent first callers
 * wait until all three exist.
 */
#include "link/Scale.h"

#include <mutex>

TScale* VoltageScale = nullptr;
TScale* CurrentScale = nullptr;
TScale* TemperatureScale = nullptr;

void CreateScales() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        VoltageScale = new TScale(923.0 / 307200.0, 0);
        CurrentScale = new TScale(13.0 / 11008.0, 0);
        TemperatureScale = new TScale(1.0, 0);
    });
}
