// The viewer module's logger "vncmp": opened by the component's module
// when it creates a viewer, closed when the module unloads. Lines written
// while it is not open are dropped. Any thread may write.
#pragma once

class IWLog;

extern IWLog* g_pVncMpLog;

// One printf-style line into "vncmp".
void VncMpLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
