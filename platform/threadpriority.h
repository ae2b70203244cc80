// The priority of the calling thread, without Qt.
#pragma once

// Raises the calling thread to the highest priority there is for it: time-critical on Windows,
// the top of its scheduling policy elsewhere. Refused or meaningless (Linux's default policy has
// one level) is fine.
void RaiseCurrentThreadPriority();
