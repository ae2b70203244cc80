// Making folders with the system's reason when one cannot be made.
#pragma once

#include <QString>

// Like QDir::mkpath: Path and every missing folder above it. On failure Reason is the system's
// text for the folder that could not be made.
bool MakeFolder(const QString& Path, QString& Reason);
