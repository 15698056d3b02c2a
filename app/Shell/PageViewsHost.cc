#include "app/Shell/CoreHost.h"

#include "MultiWhiteBoard/pageview/WBQtPageViews.h"

namespace app::shell {

// Boards are shown in the meeting window's whiteboard tabs, on Qt widgets.
// Apart from CoreHost.cc: the whiteboard's and the conference core's headers
// define the same value types.
void installBoardViews() {
    InstallQtPageViews();
}

}  // namespace app::shell
