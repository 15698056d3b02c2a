// The V4L2 backend: the machine's video capture devices (/dev/video*),
// opened through libv4l2 so that whatever format a camera offers (YUYV,
// MJPEG, ...) is converted by libv4lconvert; its planar 4:2:0 output is
// turned into packed 32-bit pictures with tight rows, whatever row padding
// the driver uses.
//
// Callers: CaptureLayer.cc makes it unless the virtual camera is chosen.
//
// Threads: each open stream waits for and converts frames on a thread of
// its own.
#pragma once

#include <string>
#include <vector>

#include "platform/capture/CaptureLayer.h"

namespace platform::capture {

class V4L2Backend : public Backend {
public:
    // Device nodes looked at, in order; empty: /dev/video0 to /dev/video63.
    explicit V4L2Backend(std::vector<std::string> nodes = {});

    BackendKind Kind() const override { return BackendKind::kV4L2; }
    bool ListCameras(std::vector<CameraInfo>& out) override;
    bool SupportsSize(int index, int width, int height) override;
    std::unique_ptr<Stream> Open(int index, const StreamRequest& request, FrameSink sink, OpenResult& result,
                                 std::string& error) override;

private:
    bool NodeOf(int index, std::string& node);
    std::vector<std::string> m_nodes;
};

}  // namespace platform::capture
