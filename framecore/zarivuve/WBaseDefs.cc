// Keeps the header compiling on its own.
#include "WBaseDefs.h"
