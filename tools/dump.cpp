#include "tools/verbs.h"

#include <cstdio>

int runDump(const QStringList&) {
    std::fprintf(stderr, "chargetool dump: not available yet\n");
    return 1;
}
