#include "tools/verbs.h"

#include <cstdio>

int runExport(const QStringList&) {
    std::fprintf(stderr, "chargetool export: not available yet\n");
    return 1;
}
