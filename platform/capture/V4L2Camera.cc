/*
 * Finds V4L2 capture devices and streams from them. A camera index counts only the nodes that pass
 * the capture test, so SupportsSize and Open turn it into a node through a fresh listing. Open
 * gives the descriptor to a V4L2Stream, whose Start sets the format, maps and queues the driver's
 * buffers, turns streaming on and starts the thread last. The thread waits for a filled buffer,
 * converts it into one reused picture, calls the sink and hands the buffer back to the driver.
 */
#include "platform/capture/V4L2Camera.h"

#include <errno.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WTime.h"

namespace platform::capture {

namespace {

// Repeats a call that a signal interrupted, so callers never see EINTR as a failure.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// A capture device: one that streams video capture (not a metadata node).
bool IsCaptureDevice(int fd, std::string* name) {
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
    // For a device with several nodes, capabilities describes the whole device and device_caps
    // just this node; without the distinction a webcam's metadata node would look like a capture
    // node.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    if (name)
        name->assign(reinterpret_cast<const char*>(cap.card),
                     strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
    return true;
}

struct Mapped {
    // MAP_FAILED marks a slot without a mapping, which lets the destructor clean up after a Start
    // that stopped halfway.
    void* start = MAP_FAILED;
    size_t length = 0;
};

// Owns the descriptor from construction on, so destroying the object closes it whether or not
// Start succeeded.
class V4L2Stream final : public Stream, public ZARIVUVE::WThread {
public:
    V4L2Stream(int fd, FrameSink sink) : m_fd(fd), m_sink(std::move(sink)) {}
    ~V4L2Stream() override {
        // The thread goes first: it reads the mappings, writes m_picture and calls the sink, all
        // of which must outlive it.
        StopThread();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        for (Mapped& m : m_buffers)
            if (m.start != MAP_FAILED) v4l2_munmap(m.start, m.length);
        v4l2_close(m_fd);
    }

    // Sets the format, maps the buffers and starts streaming.
    bool Start(const StreamRequest& request, OpenResult& result, std::string& error) {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<uint32_t>(request.width);
        fmt.fmt.pix.height = static_cast<uint32_t>(request.height);
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) != 0) return Fail(result, error, "VIDIOC_S_FMT");
        // VIDIOC_S_FMT may succeed with a format or size other than the one asked for, so the
        // answer is checked here and the real size is taken from it below.
        if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420 || fmt.fmt.pix.width < 2 ||
            fmt.fmt.pix.height < 2) {
            result = OpenResult::kFailed;
            error = "the camera cannot deliver planar 4:2:0 pictures";
            return false;
        }
        // Rounded down to even numbers because the chroma planes have half the width and height:
        // 641 becomes 640.
        m_width = static_cast<int>(fmt.fmt.pix.width) & ~1;
        m_height = static_cast<int>(fmt.fmt.pix.height) & ~1;
        // A row length shorter than the width cannot be right and is replaced by tight rows.
        m_stride = fmt.fmt.pix.bytesperline >= fmt.fmt.pix.width ? static_cast<int>(fmt.fmt.pix.bytesperline)
                                                                 : static_cast<int>(fmt.fmt.pix.width);
        m_sizeImage = fmt.fmt.pix.sizeimage;

        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator =
            static_cast<uint32_t>(request.fps > 0 ? request.fps : 30);
        // A hint; cameras keep their own rate. Many drivers refuse a new
        // interval while streaming, so a rate change reopens the camera
        // (the default SetFrameRate) and comes here again.
        Ioctl(m_fd, VIDIOC_S_PARM, &parm);

        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a different number of buffers than requested; the code below uses
        // the count it returned.
        if (Ioctl(m_fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 1)
            return Fail(result, error, "VIDIOC_REQBUFS");
        m_buffers.resize(req.count);
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) != 0) return Fail(result, error, "VIDIOC_QUERYBUF");
            m_buffers[i].length = buf.length;
            m_buffers[i].start =
                v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
            if (m_buffers[i].start == MAP_FAILED) return Fail(result, error, "mmap");
            // The driver can fill only queued buffers, so each one is queued before streaming is
            // turned on.
            if (Ioctl(m_fd, VIDIOC_QBUF, &buf) != 0) return Fail(result, error, "VIDIOC_QBUF");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_fd, VIDIOC_STREAMON, &type) != 0) return Fail(result, error, "VIDIOC_STREAMON");
        // Sized before the thread starts, as the thread writes into it without a lock.
        m_picture.resize(static_cast<size_t>(m_width) * m_height * 4);
        if (!StartThread()) {
            result = OpenResult::kFailed;
            error = "cannot start the camera's thread";
            return false;
        }
        result = OpenResult::kOk;
        return true;
    }

    void GetSize(int& width, int& height) const override {
        width = m_width;
        height = m_height;
    }

protected:
    uint32_t ThreadProcEx() override {
        while (!IsStopping()) {
            pollfd pfd{m_fd, POLLIN, 0};
            // The time limit lets the loop look at IsStopping even when the camera sends nothing.
            const int ready = poll(&pfd, 1, static_cast<int>(kStopPollMs));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(m_fd, VIDIOC_DQBUF, &buf) != 0) {
                // The descriptor is non-blocking, so a wakeup without a finished buffer ends up
                // here and the loop waits again.
                if (errno == EAGAIN) continue;
                break;  // the camera went away
            }
            Deliver(buf);
            // Also reached when Deliver dropped the frame; a buffer that is not returned would be
            // lost to the driver.
            Ioctl(m_fd, VIDIOC_QBUF, &buf);
        }
        return 0;
    }

private:
    void Deliver(const v4l2_buffer& buf) {
        if (buf.index >= m_buffers.size()) return;
        // A short frame (a camera unplugged mid-frame) would be read past
        // its end: the planes must all be there.
        const uint64_t yBytes = static_cast<uint64_t>(m_stride) * m_height;
        // Luma plus two quarter-size chroma planes: 640 x 480 with a stride of 640 needs 307200 +
        // 2 * 76800 = 460800 bytes.
        const uint64_t need = yBytes + 2 * (static_cast<uint64_t>(m_stride / 2) * (m_height / 2));
        // The second test holds the planes within the mapping, whatever bytesused claims.
        if (buf.bytesused < need || need > m_buffers[buf.index].length) return;
        const uint8_t* y = static_cast<const uint8_t*>(m_buffers[buf.index].start);
        // The planes follow one another as Y, U, V, and chroma rows are half a luma stride apart.
        const uint8_t* u = y + yBytes;
        const uint8_t* v = u + static_cast<uint64_t>(m_stride / 2) * (m_height / 2);
        // libyuv's ARGB is memory order blue, green, red, alpha.
        libyuv::I420ToARGB(y, m_stride, u, m_stride / 2, v, m_stride / 2, m_picture.data(), m_width * 4,
                           m_width, m_height);
        FrameView view;
        // The view borrows m_picture, which the next frame overwrites, so its pixels hold only
        // during the sink's call.
        view.data = m_picture.data();
        view.width = m_width;
        view.height = m_height;
        // Taken after the conversion, so it marks delivery and not exposure.
        view.tickMs = ZARIVUVE::timeGetTime();
        m_sink(view);
    }

    // Reads errno, so it has to be called directly after the call that failed, before anything
    // else can change it.
    bool Fail(OpenResult& result, std::string& error, const char* what) {
        result = errno == EBUSY ? OpenResult::kBusy : OpenResult::kFailed;
        error = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    int m_fd;
    FrameSink m_sink;
    std::vector<Mapped> m_buffers;
    std::vector<uint8_t> m_picture;
    int m_width = 0, m_height = 0, m_stride = 0;
    uint32_t m_sizeImage = 0;
};

}  // namespace

V4L2Backend::V4L2Backend(std::vector<std::string> nodes) : m_nodes(std::move(nodes)) {
    if (m_nodes.empty())
        for (int i = 0; i < 64; ++i) m_nodes.push_back("/dev/video" + std::to_string(i));
}

// Nodes that are missing, cannot be opened or do not capture are skipped silently, so an empty
// list still returns true. The position in the list is the index the other methods take.
bool V4L2Backend::ListCameras(std::vector<CameraInfo>& out) {
    out.clear();
    for (const std::string& node : m_nodes) {
        if (access(node.c_str(), F_OK) != 0) continue;
        const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) continue;
        CameraInfo info;
        if (IsCaptureDevice(fd, &info.name)) {
            info.id = node;
            out.push_back(info);
        }
        v4l2_close(fd);
    }
    return true;
}

// Lists anew each time, so an index can mean another camera once devices come or go.
bool V4L2Backend::NodeOf(int index, std::string& node) {
    std::vector<CameraInfo> cameras;
    ListCameras(cameras);
    if (index < 0 || index >= static_cast<int>(cameras.size())) return false;
    node = cameras[static_cast<size_t>(index)].id;
    return true;
}

bool V4L2Backend::SupportsSize(int index, int width, int height) {
    std::string node;
    if (!NodeOf(index, node)) return false;
    const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(width);
    fmt.fmt.pix.height = static_cast<uint32_t>(height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // VIDIOC_TRY_FMT changes nothing on the device but adjusts the size to what it can do; a size
    // counts as offered only if it comes back unchanged.
    const bool ok = Ioctl(fd, VIDIOC_TRY_FMT, &fmt) == 0 &&
                    fmt.fmt.pix.width == static_cast<uint32_t>(width) &&
                    fmt.fmt.pix.height == static_cast<uint32_t>(height);
    v4l2_close(fd);
    return ok;
}

std::unique_ptr<Stream> V4L2Backend::Open(int index, const StreamRequest& request, FrameSink sink,
                                          OpenResult& result, std::string& error) {
    std::string node;
    if (!NodeOf(index, node)) {
        result = OpenResult::kNoCamera;
        error = "no camera " + std::to_string(index);
        return nullptr;
    }
    // O_NONBLOCK keeps VIDIOC_DQBUF from blocking the stream's thread, which waits in poll
    // instead.
    const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        result = errno == EBUSY ? OpenResult::kBusy : OpenResult::kFailed;
        error = node + ": " + std::strerror(errno);
        return nullptr;
    }
    // From here the stream owns fd, so the early return below closes it through the destructor.
    auto stream = std::make_unique<V4L2Stream>(fd, std::move(sink));
    if (!stream->Start(request, result, error)) {
        error = node + ": " + error;
        return nullptr;
    }
    return stream;
}

}  // namespace platform::capture
