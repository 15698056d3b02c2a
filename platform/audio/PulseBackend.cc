/*
 * Lists and opens PulseAudio devices through the library's asynchronous API, with a main loop of
 * its own for each listing and each stream. A listing connects, asks and disconnects on the
 * caller's thread, while an open stream keeps its connection and thread until it is destroyed.
 * Opening by index first takes a list, turns the index into a device id, then waits until the
 * stream's thread reports success or the reason of a failure. From then on the server's read and
 * write requests drive the framers, which call the layer's callbacks with whole frames.
 */
#include "platform/audio/PulseBackend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"
#include "platform/audio/Framer.h"

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kClientName[] = "Quorvane";

const pa_sample_spec kSpec = {PA_SAMPLE_S16LE, kSampleRate, 1};

// PulseAudio takes null, not an empty string, as the request for its default server.
const char* ServerOrNull(const std::string& server) {
    return server.empty() ? nullptr : server.c_str();
}

std::string ContextError(pa_context* c, const char* what) {
    return std::string(what) + ": " + pa_strerror(pa_context_errno(c));
}

// A connection on the caller's thread, for the device lists.
class ListConnection {
public:
    ListConnection() : m_loop(pa_mainloop_new()) {
        if (m_loop) m_context = pa_context_new(pa_mainloop_get_api(m_loop), kClientName);
    }
    ~ListConnection() {
        // The context works through the loop's API, so it is released before the loop is freed.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_mainloop_free(m_loop);
    }

    bool Connect(const std::string& server, std::string& error) {
        if (!m_context) {
            error = "cannot make a PulseAudio context";
            return false;
        }
        if (pa_context_connect(m_context, ServerOrNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = ContextError(m_context, "cannot connect to the sound server");
            return false;
        }
        // Failed and terminated states end the wait too, so a refused connection is reported at
        // once instead of after the time-out. That is why the state is looked at again below.
        const bool ready = RunUntil([&] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!ready || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            error = ready ? ContextError(m_context, "cannot connect to the sound server")
                          : "the sound server did not answer in time";
            return false;
        }
        return true;
    }

    // Runs an operation to its end; false on time-out or a lost connection.
    bool Wait(pa_operation* op, std::string& error) {
        // Callers pass a request's result straight in; null means it could not even be sent.
        if (!op) {
            error = ContextError(m_context, "the sound server refused a request");
            return false;
        }
        const bool done = RunUntil([&] {
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
        });
        // A lost connection also ends the wait, so only the operation's own state tells success.
        // It is read before the reference, which this method takes over, is given up.
        const bool ok = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        if (!ok)
            error = done ? ContextError(m_context, "the sound server failed a request")
                         : "the sound server did not answer in time";
        return ok;
    }

    pa_context* Context() { return m_context; }

private:
    template <typename Done>
    bool RunUntil(Done done) {
        // Each call has its own deadline. A listing waits up to three times (connection, server
        // info, device list), so it can take about three times kTimeoutMs.
        const auto deadline = Clock::now() + std::chrono::milliseconds(PulseBackend::kTimeoutMs);
        while (!done()) {
            const auto left = deadline - Clock::now();
            // A negative timeout would make the poll wait without limit, so an expired deadline
            // has to return before prepare is called.
            if (left <= Clock::duration::zero()) return false;
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            if (pa_mainloop_prepare(m_loop, static_cast<int>(us)) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* m_loop;
    pa_context* m_context = nullptr;
};

// Filled by the info callbacks below through their user pointer. monitor[i] describes devices[i],
// so both vectors must grow together.
struct Listing {
    std::string defaultName;
    std::vector<DeviceInfo> devices;
    std::vector<bool> monitor;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (info) listing->defaultName = info->default_source_name ? info->default_source_name : "";
}
void OnServerInfoSink(pa_context*, const pa_server_info* info, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (info) listing->defaultName = info->default_sink_name ? info->default_sink_name : "";
}
// Called once for each source and once more with eol set and no info, which adds nothing. The id
// is the server's name for the source, the string later used to open it; it also stands in for a
// missing description.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    if (eol || !info) return;
    auto* listing = static_cast<Listing*>(user);
    listing->devices.push_back({info->description ? info->description : info->name, info->name});
    // A monitor source records what a sink plays; a source with no such sink is a real input.
    listing->monitor.push_back(info->monitor_of_sink != PA_INVALID_INDEX);
}
void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    if (eol || !info) return;
    auto* listing = static_cast<Listing*>(user);
    listing->devices.push_back({info->description ? info->description : info->name, info->name});
    // Sinks have no monitors among them, but Ordered reads a flag for every device.
    listing->monitor.push_back(false);
}

// Default first, then the others; monitors after every other source.
std::vector<DeviceInfo> Ordered(const Listing& listing) {
    std::vector<DeviceInfo> out;
    for (size_t i = 0; i < listing.devices.size(); ++i)
        if (listing.devices[i].id == listing.defaultName) out.push_back(listing.devices[i]);
    // Pass 0 takes the ordinary devices and pass 1 the monitors, each in the server's order and
    // without the default. Monitor a, then b and c with c as default, come out as c, b, a. A
    // monitor that is the default still comes first.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < listing.devices.size(); ++i) {
            if (listing.devices[i].id == listing.defaultName || listing.monitor[i] != (pass == 1)) continue;
            out.push_back(listing.devices[i]);
        }
    }
    return out;
}

// One stream with its own connection and main loop, run by a thread of ours.
class PulseStream final : public Stream, public ZARIVUVE::WThread {
public:
    PulseStream(std::string server, std::string device, CaptureCallback* capture, PlayCallback* play)
        : m_server(std::move(server)),
          m_device(std::move(device)),
          m_capture(capture),
          m_play(play),
          m_loop(pa_mainloop_new()) {}

    ~PulseStream() override {
        // The flag is set before the wakeup, so a thread roused from its poll finds it. The loop
        // is freed last because the thread runs it and releases its stream and context through it.
        m_quit.store(true);
        if (m_loop) pa_mainloop_wakeup(m_loop);
        StopThread();
        if (m_loop) pa_mainloop_free(m_loop);
    }

    // Starts the thread and waits until the stream plays or records.
    bool Open(std::string& error) {
        if (!m_loop) {
            error = "cannot make a PulseAudio main loop";
            return false;
        }
        if (!StartThread()) {
            error = "cannot start the stream thread";
            return false;
        }
        // The thread gives up by itself after kTimeoutMs; the extra 500 ms let its more exact
        // error arrive before this general one.
        if (m_started.WaitSemaphore(PulseBackend::kTimeoutMs + 500) != 0) {
            error = "the sound server did not start the stream in time";
            return false;
        }
        if (!m_ok.load()) {
            error = m_error;
            return false;
        }
        return true;
    }

private:
    // Runs the stream's whole life on its own thread: a start loop until the outcome is announced,
    // a running loop after a success, then the release of stream and context.
    uint32_t ThreadProcEx() override {
        pa_context* context = pa_context_new(pa_mainloop_get_api(m_loop), kClientName);
        pa_stream* stream = nullptr;
        bool announced = false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(PulseBackend::kTimeoutMs);
        // Reports the start's failure once; nothing after a success.
        auto fail = [&](const std::string& why) {
            if (announced) return;
            // Open reads m_ok and m_error as soon as it wakes, so both are set before the
            // semaphore is released.
            m_error = why;
            m_ok.store(false);
            announced = true;
            m_started.ReleaseSemaphore(1);
        };
        if (!context) {
            fail("cannot make a PulseAudio context");
        } else if (pa_context_connect(context, ServerOrNull(m_server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail(ContextError(context, "cannot connect to the sound server"));
        }
        // A failure above has already set announced, so the body never runs with a null context.
        while (!announced && !m_quit.load() && !IsStopping()) {
            if (Clock::now() > deadline) {
                fail("the sound server did not start the stream in time");
                break;
            }
            if (!Iterate()) {
                fail("the sound server's main loop failed");
                break;
            }
            const pa_context_state_t cs = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(cs)) {
                fail(ContextError(context, "cannot connect to the sound server"));
                break;
            }
            // A stream can be made only on a ready context; the null test keeps later turns from
            // making a second one.
            if (cs == PA_CONTEXT_READY && !stream) {
                stream = Connect(context);
                if (!stream) {
                    fail(ContextError(context, "cannot open the device"));
                    break;
                }
            }
            if (!stream) continue;
            const pa_stream_state_t ss = pa_stream_get_state(stream);
            // Connecting is asynchronous, so the stream passes through a creating state first.
            // That state is good but not ready and matches neither branch; the loop simply goes
            // round again.
            if (ss == PA_STREAM_READY) {
                m_ok.store(true);
                announced = true;
                m_started.ReleaseSemaphore(1);
            } else if (!PA_STREAM_IS_GOOD(ss)) {
                fail(ContextError(context, "cannot open the device"));
            }
        }
        // Does nothing once an outcome was announced. It matters when a stop request ends the
        // start loop early: without it Open would wait for its full time-out.
        fail("stopped");
        // Running: the callbacks do the work. A server that goes away only
        // ends the callbacks; the owner keeps the stream until it stops it.
        while (m_ok.load() && !m_quit.load() && !IsStopping()) {
            if (!Iterate()) break;
        }
        if (stream) {
            // The callbacks are taken off first, so that nothing calls into this object while the
            // stream is being closed.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        return 0;
    }

    // Polls for at most 20000 microseconds (20 ms), so the loops look at their stop flags
    // regularly even without a wakeup. The stream's callbacks run inside the dispatch, on this
    // thread.
    bool Iterate() {
        return pa_mainloop_prepare(m_loop, 20000) >= 0 && pa_mainloop_poll(m_loop) >= 0 &&
               pa_mainloop_dispatch(m_loop) >= 0;
    }

    // Starts the connection of the stream and returns without waiting; ThreadProcEx watches for
    // the ready state. On null the reason is left in the context.
    pa_stream* Connect(pa_context* context) {
        pa_stream* stream = pa_stream_new(context, m_capture ? "Microphone" : "Speaker", &kSpec, nullptr);
        if (!stream) return nullptr;
        // The timing flags keep pa_stream_get_latency current while the
        // stream runs (the echo canceller's pairing follows it).
        const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        // A null name lets the server choose its default device.
        const char* device = m_device.empty() ? nullptr : m_device.c_str();
        pa_buffer_attr attr;
        // The value -1 in a buffer field leaves the choice to the server.
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        int rc;
        if (m_capture) {
            // One 10-ms fragment at a time.
            attr.fragsize = kFrameBytes;
            attr.tlength = attr.minreq = static_cast<uint32_t>(-1);
            // Set before connecting, so that the first data finds its callback in place.
            pa_stream_set_read_callback(stream, &PulseStream::OnRead, this);
            rc = pa_stream_connect_record(stream, device, &attr, flags);
        } else {
            // About four 10-ms frames queued at the server.
            attr.tlength = 4 * kFrameBytes;
            attr.minreq = kFrameBytes;
            attr.fragsize = static_cast<uint32_t>(-1);
            pa_stream_set_write_callback(stream, &PulseStream::OnWrite, this);
            rc = pa_stream_connect_playback(stream, device, &attr, flags, nullptr, nullptr);
        }
        if (rc < 0) {
            pa_stream_unref(stream);
            return nullptr;
        }
        return stream;
    }

    // The stream's latency now (the age of the oldest byte not yet read,
    // or the wait before the next byte written is played), with `pending`
    // bytes that the framer holds on that side of it; false before the
    // server sent its first timing, and while a playback stream does not
    // play.
    static bool Latency(pa_stream* stream, bool playback, size_t pending, uint32_t& us) {
        // A playback stream's latency means something only once the sink
        // takes its data: before, it is what the stream holds, unplayed.
        if (playback) {
            const pa_timing_info* timing = pa_stream_get_timing_info(stream);
            if (!timing || !timing->playing) return false;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) != 0) return false;
        // Halving turns bytes into samples: 160 pending bytes are 80 samples, so 80 * 1000000 /
        // 16000 adds 5000 microseconds. A negative latency counts as zero, and the sum is capped
        // below to fit 32 bits.
        const uint64_t total = (negative ? 0 : latency) + pending / 2 * uint64_t{1000000} / kSampleRate;
        us = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
        return true;
    }

    static void OnRead(pa_stream* stream, size_t, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        QV_DCHECK_RUN_ON(&self->m_StreamThread);
        // The framer's partial frame was heard before the bytes still at
        // the server: it starts the next frame.
        uint32_t us = 0;
        // Measured before the loop, because each push changes the framer's pending count and may
        // deliver frames.
        if (Latency(stream, false, self->m_captureFramer.Pending(), us)) self->m_capture->OnLatency(us);
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes mean the buffer is empty, while null data with a byte count is a hole.
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole in the recording is heard as silence.
            if (data)
                self->m_captureFramer.Push(static_cast<const uint8_t*>(data), bytes, *self->m_capture);
            else
                self->m_captureFramer.PushSilence(bytes, *self->m_capture);
            // Peek returns the same fragment until it is dropped, so holes must be dropped as
            // well.
            pa_stream_drop(stream);
        }
    }

    static void OnWrite(pa_stream* stream, size_t wanted, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        QV_DCHECK_RUN_ON(&self->m_StreamThread);
        // What is left of the framer's frame is written before the next one.
        uint32_t us = 0;
        if (Latency(stream, true, self->m_playFramer.Pending(), us)) self->m_play->OnLatency(us);
        // Less than one 16-bit sample cannot be written, so an odd last byte is left alone.
        while (wanted >= 2) {
            void* buffer = nullptr;
            size_t bytes = wanted;
            // bytes goes in as the size wanted and comes back as the size of the buffer granted,
            // which may differ.
            if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer || bytes < 2) break;
            // Rounding down keeps samples whole: 321 bytes become 320.
            bytes -= bytes % 2;
            self->m_playFramer.Pull(static_cast<uint8_t*>(buffer), bytes, *self->m_play);
            if (pa_stream_write(stream, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            // If 640 bytes are wanted and 400 were written, 240 remain for the next turn. The
            // comparison keeps the unsigned subtraction from wrapping.
            wanted = bytes >= wanted ? 0 : wanted - bytes;
        }
    }

    const std::string m_server;
    const std::string m_device;
    // Exactly one of the two callbacks is set, and m_capture being null is what makes this a
    // playback stream.
    CaptureCallback* const m_capture;
    PlayCallback* const m_play;
    pa_mainloop* const m_loop;
    // The framers belong to the stream's thread, which runs the callbacks.
    ZARIVUVE::WThreadChecker m_StreamThread;
    CaptureFramer m_captureFramer;
    PlayFramer m_playFramer;
    // Set by the destroying thread and read by the stream's thread.
    std::atomic<bool> m_quit{false};
    // Tells Open the outcome and also lets the thread go on from the start loop to the running
    // loop.
    std::atomic<bool> m_ok{false};
    std::string m_error;  // written before m_started is released
    ZARIVUVE::WSemaphore m_started{0, 1};
};

}  // namespace

PulseBackend::PulseBackend(std::string server) : m_server(std::move(server)) {}

bool PulseBackend::List(bool capture, std::vector<DeviceInfo>& out, std::string& error) {
    // Cleared first, so a failure at any later step leaves the list empty.
    out.clear();
    ListConnection connection;
    if (!connection.Connect(m_server, error)) return false;
    Listing listing;
    pa_context* c = connection.Context();
    // Ordered needs both answers, the default's name and the devices, so each request is waited
    // for in turn.
    if (!connection.Wait(pa_context_get_server_info(c, capture ? OnServerInfo : OnServerInfoSink, &listing),
                         error))
        return false;
    pa_operation* op = capture ? pa_context_get_source_info_list(c, OnSource, &listing)
                               : pa_context_get_sink_info_list(c, OnSink, &listing);
    if (!connection.Wait(op, error)) return false;
    out = Ordered(listing);
    return true;
}

void PulseBackend::SetLastError(const std::string& error) {
    ZARIVUVE::WMutexLock hold(m_errorLock);
    m_lastError = error;
}

std::string PulseBackend::LastError() const {
    ZARIVUVE::WMutexLock hold(m_errorLock);
    return m_lastError;
}

bool PulseBackend::ListCaptureDevices(std::vector<DeviceInfo>& out) {
    std::string error;
    const bool ok = List(true, out, error);
    // After a success the error is still empty, so this also clears what an earlier listing left.
    // Opening a stream reports only through its own error argument.
    SetLastError(error);
    return ok;
}

bool PulseBackend::ListPlayDevices(std::vector<DeviceInfo>& out) {
    std::string error;
    const bool ok = List(false, out, error);
    SetLastError(error);
    return ok;
}

std::unique_ptr<Stream> PulseBackend::OpenCapture(int index, CaptureCallback& callback, std::string& error) {
    std::vector<DeviceInfo> devices;
    // The index is looked up in a list taken now, so it counts in the present order, which may
    // differ from a list the caller got earlier.
    if (!List(true, devices, error)) return nullptr;
    // Outside the list: the server's default source.
    const std::string device =
        index >= 0 && static_cast<size_t>(index) < devices.size() ? devices[index].id : std::string();
    auto stream = std::make_unique<PulseStream>(m_server, device, &callback, nullptr);
    // On failure the unique_ptr destroys the stream, which stops its thread before null is
    // returned.
    if (!stream->Open(error)) return nullptr;
    return stream;
}

std::unique_ptr<Stream> PulseBackend::OpenPlay(int index, PlayCallback& callback, std::string& error) {
    std::vector<DeviceInfo> devices;
    if (!List(false, devices, error)) return nullptr;
    // With three devices, index 2 is the last one, while 3 or -1 gives an empty id and so the
    // server's default sink.
    const std::string device =
        index >= 0 && static_cast<size_t>(index) < devices.size() ? devices[index].id : std::string();
    auto stream = std::make_unique<PulseStream>(m_server, device, nullptr, &callback);
    if (!stream->Open(error)) return nullptr;
    return stream;
}

}  // namespace platform::audio
