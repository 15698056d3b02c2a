// The camera layer: cameras listed in one order, each opened as a stream of
// packed 32-bit pictures (memory order blue, green, red, alpha; top row
// first; rows exactly width x 4 bytes apart), behind one interface with two
// backends: V4L2 cameras through libv4l2 and a virtual camera for machines
// without one.
//
// Callers: the camera hub (CameraHub.h) opens the streams; the video
// library's capture driver and local preview reach cameras only through a
// hub, never through a backend directly, so that a camera is opened once
// however many consumers it has.
//
// Threads: an open stream calls its sink on a thread of its own, one frame
// at a time. Destroying the stream returns only once no call of the sink
// runs any more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::capture {

// One picture as a stream delivers it; valid only during the call.
struct FrameView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    // Milliseconds of the capture clock (ZARIVUVE::timeGetTime) when the
    // picture was taken.
    uint32_t tickMs = 0;
    uint32_t Bytes() const { return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u; }
};

using FrameSink = std::function<void(const FrameView&)>;

struct CameraInfo {
    std::string name;  // UTF-8, shown to the user
    std::string id;    // the backend's own name (a device path for V4L2)
};

enum class OpenResult {
    kOk,
    kNoCamera,  // no camera at that index, or none at all
    kBusy,      // another program (or another stream) holds the camera
    kFailed,    // any other failure, the reason in the error text
};

// What a stream is asked for: the picture size (already one of the size
// tiers, Tiers.h) and a frame rate.
struct StreamRequest {
    int width = 0;
    int height = 0;
    int fps = 30;
};

// An open camera; it streams until destroyed.
class Stream {
public:
    virtual ~Stream() = default;
    // The size the camera actually delivers (it may be larger than asked,
    // and may change mid-stream).
    virtual void GetSize(int& width, int& height) const = 0;
    // Changes the rate of the running stream. False when the camera cannot
    // change it while streaming: the caller reopens it at the new rate.
    virtual bool SetFrameRate(int /*fps*/) { return false; }
};

enum class BackendKind { kV4L2, kVirtual };

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Cameras in listing order; every camera index counts in this order.
    // False (and an empty list) when the backend cannot be asked.
    virtual bool ListCameras(std::vector<CameraInfo>& out) = 0;
    // Whether camera `index` delivers pictures of exactly this size.
    virtual bool SupportsSize(int index, int width, int height) = 0;
    // Opens camera `index`. On failure null, with the reason in `result`
    // and `error`. `sink` must stay callable until the stream is destroyed.
    virtual std::unique_ptr<Stream> Open(int index, const StreamRequest& request, FrameSink sink,
                                         OpenResult& result, std::string& error) = 0;
};

// The process's backend. The environment variable QV_CAPTURE_BACKEND
// ("v4l2" or "virtual") wins over the setting (SetBackendKind), which is
// V4L2 unless changed. The backend is made on first use and kept; changing
// the kind makes the next call hand out a new one.
std::shared_ptr<Backend> CurrentBackend();
void SetBackendKind(BackendKind kind);
BackendKind CurrentBackendKind();
// Makes `backend` the process's backend until called again with null
// (tests install a configured virtual camera so).
void InstallBackend(std::shared_ptr<Backend> backend);

const char* OpenResultText(OpenResult result);

}  // namespace platform::capture
