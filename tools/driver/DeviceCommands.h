// The driver's commands on the room's sound devices and cameras, as the
// settings window and the status bar offer them, through the bridge's
// media wrappers (Adaptor/AVAdaptor) only:
//   devices                      "driver: mic <i> <name>", "driver: speaker
//                                <i> <name>", "driver: camera <i> <name>"
//   volume mic|speaker <0-100>   sets it: "driver: volume <which>
//                                answer=<code> now=<v> max=<max>"
//   mute mic|speaker 0|1         sets it: "driver: mute <which>
//                                answer=<code> now=<0|1>"
//   source add                   a mixer source: "driver: source <id>"
//   source volume <id> <0-100>   "driver: source <id> volume <v>/<max>"
//   source remove <id>           "driver: source <id> removed answer=<code>
//                                exists=<0|1>"
//   levels                       "driver: levels mic=<e> speaker=<e>"
//   audio start|stop             the first microphone and speaker, as the
//                                settings window's test does; "driver:
//                                audio <start|stop>"
// Volumes and mutes need a started device (the device has no engine
// before) and are answered by the system mixer.
// Refused outside a room (no audio device). Main thread only.
#pragma once

#include <span>

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> DeviceCommands();

}  // namespace qvdriver
