// Keeps the header compiling on its own.
#include "framecore/zarivuve/WCpuUsage.h"
