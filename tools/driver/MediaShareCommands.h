// The driver's media share: what a participant shares as media, sent as
// sources of their own on the room's media transport and announced to the
// room as the user's media share (the user state's audio and video share
// ids), so that the others' media-share tabs receive it.
//
//   media-share <audioId> <videoId> [<tone Hz>]
//       audio id 1 to 255 (0: no audio), a tone (660 Hz unless given)
//       encoded with the media-share settings' audio codec; video id 6 to
//       255 (0: no video; 0 to 5 are the camera channels), a video device
//       of its own on the first camera (the virtual camera's moving pattern
//       with its stamped frame numbers under --virtual-devices), at 640 x
//       480 and the settings' frame rate and bit rate. A running share is
//       stopped first. "driver: media share audio=A video=V"
//   media-share-stop
//       announces the end (ids 0 and 0) and removes both sources.
//       "driver: media share stopped"
//
// Main thread only; the tone is made and encoded on a thread of its own.
#pragma once

#include <span>

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> MediaShareCommands();

}  // namespace qvdriver
