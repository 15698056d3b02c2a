// Result codes of component operations; they all live in the base library.
#pragma once

#include "framecore/zarivuve/WBaseDefs.h"
