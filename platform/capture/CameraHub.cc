/*
 * Shares one camera stream among several consumers. Subscribing opens the stream, or reopens it
 * when the newcomer needs a larger picture or a higher rate; the stream's thread then crops,
 * scales and hands out each frame, and the last consumer to leave closes it. Opening and closing
 * happen under m_controlLock, while the consumer list and frame delivery are under m_deliverLock,
 * taken second. A stream is never destroyed with m_deliverLock held, because that waits for a
 * thread which may itself be waiting for the lock.
 */
#include "platform/capture/CameraHub.h"

#include <map>
#include <utility>

#include "framecore/zarivuve/WMutex.h"
#include "platform/capture/Tiers.h"

namespace platform::capture {

namespace {

// Weak pointers let a hub die with its last holder. The backend is part of the key, so the same
// index on another backend gets its own hub; a live hub holds its backend, so that address cannot
// be reused meanwhile.
struct Registry {
    ZARIVUVE::WMutex lock;
    std::map<std::pair<Backend*, int>, std::weak_ptr<CameraHub>> hubs QV_GUARDED_BY(lock);
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// A consumer that names no rate gets the camera's usual 30 frames/s.
int RateOf(int fps) {
    return fps > 0 ? fps : 30;
}

}  // namespace

std::shared_ptr<CameraHub> CameraHub::ForCamera(int index) {
    std::shared_ptr<Backend> backend = CurrentBackend();
    if (!backend) return nullptr;
    Registry& r = TheRegistry();
    ZARIVUVE::WMutexLock hold(r.lock);
    auto key = std::make_pair(backend.get(), index);
    // For a new key, operator[] inserts an empty weak pointer, whose lock() gives null and falls
    // through to making the hub.
    if (auto hub = r.hubs[key].lock()) return hub;
    auto hub = std::make_shared<CameraHub>(backend, index);
    r.hubs[key] = hub;
    // Forget hubs nobody holds any more.
    for (auto it = r.hubs.begin(); it != r.hubs.end();) {
        // The entry just added survives this sweep because the local `hub` still holds it.
        if (it->second.expired())
            it = r.hubs.erase(it);
        else
            ++it;
    }
    return hub;
}

CameraHub::CameraHub(std::shared_ptr<Backend> backend, int index)
    : m_backend(std::move(backend)), m_index(index) {}

CameraHub::~CameraHub() {
    // Subscriptions hold the hub, so none is left; the stream is closed.
    ZARIVUVE::WMutexLock hold(m_controlLock);
    m_stream.reset();
}

// m_hub is released only after this body, so the hub outlives the Unsubscribe call even when this
// was its last reference.
CameraHub::Subscription::~Subscription() {
    m_hub->Unsubscribe(m_id);
}

std::unique_ptr<CameraHub::Subscription> CameraHub::Subscribe(CameraConsumer* consumer,
                                                              const StreamRequest& request,
                                                              OpenResult& result, std::string& error) {
    if (!consumer) {
        result = OpenResult::kFailed;
        error = "no consumer";
        return nullptr;
    }
    int w = request.width, h = request.height;
    MatchTier(w, h, [this](int tw, int th) { return m_backend->SupportsSize(m_index, tw, th); });
    // Clears the lowest bit, so both sides are even: 321 becomes 320.
    w &= ~1;
    h &= ~1;
    const int fps = RateOf(request.fps);

    ZARIVUVE::WMutexLock control(m_controlLock);
    StreamRequest wanted{w, h, fps};
    const StreamRequest now = CurrentStream();
    if (m_stream) {
        // Width and height are taken as a pair, by area, and the rate separately. With 640x360 at
        // 30 running, a request for 320x240 at 60 (76800 against 230400 pixels) keeps the size and
        // reopens at 60. The 64-bit product avoids overflow.
        const int64_t area = int64_t(w) * h, current = int64_t(now.width) * now.height;
        wanted.width = area > current ? w : now.width;
        wanted.height = area > current ? h : now.height;
        wanted.fps = fps > now.fps ? fps : now.fps;
    }
    const bool reopen =
        !m_stream || wanted.width != now.width || wanted.height != now.height || wanted.fps != now.fps;
    // The entry is added only once the stream is open, so a failure leaves the consumer list
    // untouched.
    if (reopen && !ReopenLocked(wanted, result, error)) return nullptr;
    uint64_t id;
    {
        ZARIVUVE::WMutexLock deliver(m_deliverLock);
        id = m_nextId++;
        m_entries.push_back(Entry{id, consumer, w, h, fps, {}});
    }
    result = OpenResult::kOk;
    error.clear();
    return std::unique_ptr<Subscription>(new Subscription(shared_from_this(), id, w, h));
}

bool CameraHub::ReopenLocked(const StreamRequest& wanted, OpenResult& result, std::string& error) {
    const StreamRequest previous = CurrentStream();
    const bool hadStream = m_stream != nullptr;
    // The old stream goes first, since a camera still held by one stream can be busy for another.
    m_stream.reset();  // joins the old stream's thread
    if (OpenStreamLocked(wanted, result, error)) return true;
    // The consumers already there keep their camera.
    if (hadStream) {
        // Separate variables keep the first failure's reason in `result` and `error` for the
        // caller.
        OpenResult again;
        std::string ignored;
        OpenStreamLocked(previous, again, ignored);
    }
    return false;
}

bool CameraHub::Subscription::SetFrameRate(int fps, OpenResult& result, std::string& error) {
    return m_hub->ChangeRate(m_id, fps, result, error);
}

bool CameraHub::ChangeRate(uint64_t id, int fps, OpenResult& result, std::string& error) {
    result = OpenResult::kOk;
    error.clear();
    ZARIVUVE::WMutexLock control(m_controlLock);
    int wanted = 0;
    {
        ZARIVUVE::WMutexLock deliver(m_deliverLock);
        for (Entry& e : m_entries) {
            if (e.id == id) e.fps = RateOf(fps);
            // The maximum runs over all entries, so a rate can also fall: with consumers at 15 and
            // 30, moving the second to 10 gives 15.
            wanted = e.fps > wanted ? e.fps : wanted;
        }
    }
    StreamRequest request = CurrentStream();
    if (!m_stream || wanted == 0 || wanted == request.fps) return true;
    if (m_stream->SetFrameRate(wanted)) {
        ZARIVUVE::WMutexLock deliver(m_deliverLock);
        // A change in place does not pass through OpenStreamLocked, so the recorded rate is
        // updated here.
        m_streamRequest.fps = wanted;
        return true;
    }
    request.fps = wanted;
    return ReopenLocked(request, result, error);
}

bool CameraHub::OpenStreamLocked(const StreamRequest& request, OpenResult& result, std::string& error) {
    // The sink captures a plain `this`: the hub owns the stream and ends it before dying, whereas
    // a shared pointer here would make a cycle that keeps both alive.
    std::unique_ptr<Stream> stream = m_backend->Open(
        m_index, request, [this](const FrameView& frame) { OnStreamFrame(frame); }, result, error);
    if (!stream) return false;
    {
        ZARIVUVE::WMutexLock deliver(m_deliverLock);
        m_streamRequest = request;
    }
    m_stream = std::move(stream);
    return true;
}

void CameraHub::Unsubscribe(uint64_t id) {
    std::unique_ptr<Stream> closing;
    {
        ZARIVUVE::WMutexLock control(m_controlLock);
        bool empty;
        {
            // Waits for a delivery in progress; once the entry is erased, no later frame can reach
            // the consumer.
            ZARIVUVE::WMutexLock deliver(m_deliverLock);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->id == id) {
                    m_entries.erase(it);
                    break;
                }
            empty = m_entries.empty();
        }
        if (empty) {
            closing = std::move(m_stream);
            ZARIVUVE::WMutexLock deliver(m_deliverLock);
            // A size of 0x0 marks the camera as closed and also turns off cropping in
            // OnStreamFrame.
            m_streamRequest = StreamRequest{0, 0, 0};
        }
        // The stream's thread may be waiting for m_deliverLock, which is
        // free now, so joining it here cannot wait forever.
        closing.reset();
    }
}

size_t CameraHub::ConsumerCount() {
    ZARIVUVE::WMutexLock deliver(m_deliverLock);
    return m_entries.size();
}

StreamRequest CameraHub::CurrentStream() {
    ZARIVUVE::WMutexLock deliver(m_deliverLock);
    return m_streamRequest;
}

void CameraHub::OnStreamFrame(const FrameView& frame) {
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return;
    // Held through the whole loop, so a slow consumer delays the others and anyone unsubscribing.
    ZARIVUVE::WMutexLock deliver(m_deliverLock);
    if (m_entries.empty()) return;
    // A camera that did not offer the stream's size delivers a larger
    // picture: its middle is what was asked for.
    FrameView base = frame;
    const int sw = m_streamRequest.width, sh = m_streamRequest.height;
    // Cropping needs a frame that covers the stream's size and exceeds it on at least one side:
    // 640x480 is cut to 640x360, but 480x480 passes whole.
    if (sw > 0 && sh > 0 && frame.width >= sw && frame.height >= sh &&
        (frame.width > sw || frame.height > sh)) {
        m_cropped.resize(static_cast<size_t>(sw) * sh * 4);
        CropCentre(frame.data, frame.width, frame.height, frame.width * 4, m_cropped.data(), sw, sh);
        base.data = m_cropped.data();
        base.width = sw;
        base.height = sh;
    }
    for (Entry& e : m_entries) {
        // The same test per consumer: an equal picture, or one smaller on either side, is passed
        // on without a copy. Each entry keeps its own buffer, reused from frame to frame.
        if (base.width >= e.width && base.height >= e.height &&
            (base.width > e.width || base.height > e.height)) {
            e.scratch.resize(static_cast<size_t>(e.width) * e.height * 4);
            FitInto(base.data, base.width, base.height, base.width * 4, e.scratch.data(), e.width, e.height);
            FrameView scaled = base;
            scaled.data = e.scratch.data();
            scaled.width = e.width;
            scaled.height = e.height;
            e.consumer->OnCameraFrame(scaled);
        } else {
            e.consumer->OnCameraFrame(base);
        }
    }
}

}  // namespace platform::capture
