// The tiles' media backend over the core bridge: renders through the
// bridge's render-manager wrappers (the local camera's preview manager, the
// remote videos' manager), receive requests through the data container.
// The program installs it at start-up (installBridgeVideoItemMedia). Main
// thread only.
#pragma once

namespace mainframe {

void installBridgeVideoItemMedia();

}  // namespace mainframe
