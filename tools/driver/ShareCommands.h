// The driver's commands on a shared screen, as the meeting window's sharing
// tab uses the viewer: watch the screen a user shares (drawn into a view of
// its own, 640 x 480 unless another size is given), stop watching, and
// write the viewer's frame buffer to a PNG file, through the viewer's bridge
// wrapper (Adaptor/VNCAdaptor). The viewer's notifications
// print as "Vnc.OnStarted()", "Vnc.OnFailed()", "Vnc.OnClosed()" and
// "Vnc.OnSize(<view w>x<view h>,<image w>x<image h>)"; a written frame as
// "driver: vnc frame <w>x<h> <file>". Main thread only (the notifications
// are handed over to it).
#pragma once

#include <span>

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> ShareCommands();

}  // namespace qvdriver
