// Gives the framework its network service. The network library sits above
// the framework, so the host installs it before starting the framework.
#pragma once

#include "framecore/zarivuve/WBaseDefs.h"

// Installs CFWNetwork as the service of the next framework start
// (FWSetNetworkService). S_OK, or the seam's answer.
HRESULT WNET_InstallFrameworkService();
