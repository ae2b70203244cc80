#include "tools/verbs.h"

#include <cstdio>

int runRecord(const QStringList&) {
    std::fprintf(stderr, "chargetool record: not available yet\n");
    return 1;
}
