// A clock for elapsed time that goes on while the machine is suspended, so that a run spanning a
// laptop's sleep shows the real gap. Never set back by changes of the date or time.
#pragma once

#include <cstdint>

// Microseconds since an unspecified start (the boot of the machine, as a rule).
int64_t ElapsedClockUs();
