#pragma once

#include <QString>

// The program's version as the build set it: the project's version and, from a checkout, the
// commit ("1.0.0+g9113492").
QString ProgramVersion();
