// Keeps the header compiling on its own.
#include "WCpuUsage.h"
