// The driver's commands on received media, so that a run can see media
// arrive: open a remote user's video into a render without a window, stop
// it, open and stop a remote user's audio of one media id in a mixer source
// of its own ("media-audio", as a media share is played), save what its render shows ("media-video-save", a
// BMP file in the data folder), pause or resume a receiver, report what arrived, and set the local camera's
// size, rate and bit rate.
//
// "media-report" prints one line per opened video, "driver: media video
// user=U media=M render=R frames=N stamp=F age=MS size=WxH" (frames decoded
// so far, the frame number burnt in by the sender's virtual camera as last
// read, its age on arrival, -1 when no stamp was read, and the picture's
// size), and one per remote
// user heard, "driver: media audio user=U source=S level=L" (the playback
// source's level), one per opened audio, "driver: media audio user=U
// media=M source=S level=L", one per receiver, "driver: media receiver user=U type=T
// media=M in=0|1 lost=0|1 samples=N plr=P fplr=F age=MS" (logged in, its
// channel lost, samples handed on, loss before and after FEC, how far the
// user's play clock stands behind now), "driver: media
// control lost=0|1" and "driver: media up=min/avg/max down=min/avg/max" with
// the loss summary. What the speaker plays goes to the file QV_AUDIO_VIRTUAL_SPEAKER_WAV
// names. Main thread only; the decoded pictures are read on the render
// threads.
#pragma once

#include <span>

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> MediaCommands();

}  // namespace qvdriver
