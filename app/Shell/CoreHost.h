// The program's hosting of the conference core: before the bridge starts
// the core, the host installs the core's procedures (login, room selection,
// start-up, the room) and the component modules this program carries. The
// one file of the shell that names the core itself. Main thread, once,
// before ConfDataContainerAdaptor::initDataContainer.
#pragma once

namespace app::shell {

// False when a component module could not be installed (the core goes on
// without it, as it does when a component is missing).
bool installCoreHost();
// The whiteboard's page views (Qt widgets); once, before a room is entered.
void installBoardViews();

}  // namespace app::shell
