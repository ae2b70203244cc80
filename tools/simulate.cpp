#include "tools/verbs.h"

#include <cstdio>

int runSimulate(const QStringList&) {
    std::fprintf(stderr, "chargetool simulate: not available yet\n");
    return 1;
}
