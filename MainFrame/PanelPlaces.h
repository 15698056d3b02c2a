// Fills the meeting window's panel places with the panels (participant
// list, chat, status bar, layout-set and settings windows) and makes the
// meeting window the panels' host. The program calls it once at start-up,
// before the meeting window is first built. Main thread only.
#pragma once

namespace mainframe {

void installMeetingPanels();

}  // namespace mainframe
