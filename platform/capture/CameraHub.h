// One hub per camera: the camera is opened once, while anyone consumes it,
// and its pictures are handed to every consumer (the capture pipeline and
// any number of local previews), each at the size it asked for.
//
// Sizes: a consumer's request is raised to its size tier (Tiers.h, against
// what the camera offers). The camera streams at the largest tier among its
// consumers; a picture larger than the stream's tier (a camera without that
// size) is cut from its middle, as a camera session cuts it; a consumer of
// a smaller tier than the stream's gets the picture scaled down to its own,
// so that sharing the camera changes nobody's picture. A picture smaller
// than a consumer's tier reaches it as it is (the consumer sees the size
// change and follows it).
//
// Callers: the video library's capture driver and local preview renders.
//
// Threads: Subscribe and the end of a subscription come from the threads
// that drive the video devices (never from inside OnCameraFrame); frames
// reach every consumer on the camera stream's thread, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "platform/capture/CaptureLayer.h"

namespace platform::capture {

class CameraConsumer {
public:
    // The picture at the consumer's size (or smaller, see above); valid
    // only during the call. Must not block for long: the camera waits.
    virtual void OnCameraFrame(const FrameView& frame) = 0;

protected:
    ~CameraConsumer() = default;
};

class CameraHub : public std::enable_shared_from_this<CameraHub> {
public:
    // The hub of camera `index` of the current backend; the same hub while
    // anyone holds it.
    static std::shared_ptr<CameraHub> ForCamera(int index);

    class Subscription {
    public:
        // Returns once no frame reaches the consumer any more; the last
        // subscription closes the camera.
        ~Subscription();
        // The size the consumer asked for after the tier rule.
        int Width() const { return m_width; }
        int Height() const { return m_height; }
        // Asks for another frame rate: the camera streams at the highest
        // rate among its consumers, changed in place or reopened at the
        // same size. False when a reopen failed (the camera then goes on
        // at its old rate), the reason in `result` and `error`.
        bool SetFrameRate(int fps, OpenResult& result, std::string& error);

        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class CameraHub;
        Subscription(std::shared_ptr<CameraHub> hub, uint64_t id, int w, int h)
            : m_hub(std::move(hub)), m_id(id), m_width(w), m_height(h) {}
        std::shared_ptr<CameraHub> m_hub;
        uint64_t m_id;
        int m_width, m_height;
    };

    // Adds a consumer, opening the camera (or reopening it at a larger
    // tier or rate) when needed. Null when the camera cannot be opened, the
    // reason in `result` and `error`; the consumers already there go on.
    std::unique_ptr<Subscription> Subscribe(CameraConsumer* consumer, const StreamRequest& request,
                                            OpenResult& result, std::string& error);

    int Index() const { return m_index; }
    size_t ConsumerCount();
    // The stream's tier and rate while the camera is open (0 x 0 when not).
    StreamRequest CurrentStream();

    CameraHub(std::shared_ptr<Backend> backend, int index);
    ~CameraHub();
    CameraHub(const CameraHub&) = delete;
    CameraHub& operator=(const CameraHub&) = delete;

private:
    struct Entry {
        uint64_t id;
        CameraConsumer* consumer;
        int width, height, fps;
        std::vector<uint8_t> scratch;
    };

    void Unsubscribe(uint64_t id);
    bool ChangeRate(uint64_t id, int fps, OpenResult& result, std::string& error);
    bool ReopenLocked(const StreamRequest& wanted, OpenResult& result, std::string& error)
        QV_REQUIRES(m_controlLock);
    void OnStreamFrame(const FrameView& frame);
    bool OpenStreamLocked(const StreamRequest& request, OpenResult& result, std::string& error)
        QV_REQUIRES(m_controlLock);

    std::shared_ptr<Backend> m_backend;
    const int m_index;
    // Serialises subscribing and unsubscribing (and so opening and closing).
    ZARIVUVE::WMutex m_controlLock;
    std::unique_ptr<Stream> m_stream QV_GUARDED_BY(m_controlLock);
    // Held while frames are handed out; the consumer list changes under it.
    ZARIVUVE::WMutex m_deliverLock QV_ACQUIRED_AFTER(m_controlLock);
    // Changed with both locks held, read through CurrentStream.
    StreamRequest m_streamRequest QV_GUARDED_BY(m_deliverLock);
    std::vector<Entry> m_entries QV_GUARDED_BY(m_deliverLock);
    std::vector<uint8_t> m_cropped QV_GUARDED_BY(m_deliverLock);  // the delivery thread's own
    uint64_t m_nextId QV_GUARDED_BY(m_deliverLock) = 1;
};

}  // namespace platform::capture
