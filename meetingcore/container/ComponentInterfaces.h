// The interfaces of the room's components (media transport, audio and video
// devices, render managers, file manager, whiteboard, sharing viewer) as the
// data container calls them, with the records it passes.
//
// Components whose modules are not in this tree yet are declared here: the
// framework's stand-in entries offer their class ids and create nothing
// (CreateComponent answers E_FAIL), and the container goes on without them.
// When a module's own interface header lands, it is included here instead of
// its declaration (names, slots and arguments are the same). The media
// transport's is AVCore/wmultiavmp/IMultiAVMP.h, the file manager's
// FileManager/IFileManager.h, the whiteboard's
// MultiWhiteBoard/IWMultiWhiteBoard.h, the sharing viewer's
// appshare/WVncMP/IVncViewMP.h, the audio device's
// AVCore/WAVDevice/AudioDeviceInterfaces.h, the video device's and the render
// managers' AVCore/WAVDevice/VideoDeviceInterfaces.h.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "appshare/WVncMP/IVncViewMP.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// The sharing viewer: appshare/WVncMP/IVncViewMP.h (included above).
