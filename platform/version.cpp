/*
 * Hands out CM_VERSION, a string literal the build must define.
 */
#include "platform/version.h"

QString ProgramVersion() {
    return QStringLiteral(CM_VERSION);
}
