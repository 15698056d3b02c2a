// The names of the state values the mirrors carry, for the windows: the
// core's own (meetingcore/records/StateValues.h), which the mirrors' fields
// hold unchanged, so that a window compares `user->bUserRight ==
// UserRight::kChair` and sets `state->bMode = LayoutMode::kVideo` with the
// very names the core uses. The record mirrors include this; any code may.
//
// UserRight, UserState, DataState, AudioState, VideoState, GroupState,
// Terminal, LayoutMode, FullScreen and VideoSplit; the file-sharing error
// numbers (WFILE_ERR_*) come with FileManagerAdaptor.h.
#pragma once

#include "meetingcore/records/StateValues.h"
