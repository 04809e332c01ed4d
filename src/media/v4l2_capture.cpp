// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/v4l2_capture.h"

#include "platform/log.h"

#include <libv4l2.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace norvelo {

namespace {

// Captures camera pictures through V4L2. The constructor lists the capture devices, select picks
// one, and start opens it and launches a reader thread, which scales each whole frame to the video
// size and publishes it in m_frames, where grabStill waits for a newer one. m_mutex guards the
// device list, the choice and the control calls; the reader works without it and shares m_stopping
// and m_state. The descriptor is closed only after the reader has been joined.
constexpr const char* kTag = "video";
constexpr int kMaxNodes = 64;

int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

V4l2Capture::V4l2Capture()
    : m_devices(scan())
{}

V4l2Capture::~V4l2Capture()
{
    stop();
}

std::vector<V4l2Capture::Device> V4l2Capture::scan()
{
    std::vector<Device> out;
    for (int i = 0; i < kMaxNodes; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Node numbers can have gaps, so a node that does not open is skipped and the search goes
        // on.
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // A camera often has a second node for metadata only; its device caps say so.
            const std::uint32_t caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (caps & V4L2_CAP_VIDEO_CAPTURE)
                out.push_back({path, reinterpret_cast<const char*>(cap.card)});
        }
        ::close(fd);
    }
    return out;
}

std::vector<std::string> V4l2Capture::deviceNames()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const Device& d : m_devices)
        names.push_back(d.name);
    return names;
}

bool V4l2Capture::select(int index)
{
    std::lock_guard lock(m_mutex);
    // -1 stands for the first camera. With no devices even that fails the range check and returns
    // false.
    if (index == -1)
        index = 0;
    if (index < 0 || static_cast<std::size_t>(index) >= m_devices.size())
        return false;
    // Only the next opening reads this; a running capture stays on its camera.
    m_chosen = index;
    return true;
}

void V4l2Capture::setFrameRate(double fps)
{
    if (fps >= 1.0 && fps <= 60.0)
        m_fps = fps;
}

std::string V4l2Capture::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Called from start() with m_mutex held and no reader running. On failure the descriptor is closed
// again and m_error tells why.
bool V4l2Capture::openDevice(const std::string& path)
{
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = errnoText(path.c_str());
        return false;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = kVideoWidth;
    fmt.fmt.pix.height = kVideoHeight;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may change the requested format and still report success, so the answer is
    // checked, and the size below is read from it.
    if (xioctl(fd, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 ||
        fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) {
        m_error = path + ": the camera gives no picture that can be converted to RGB";
        v4l2_close(fd);
        return false;
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The time per frame is a fraction of a second, scaled by 1000 to keep broken rates: 7.5 fps
    // becomes 1000/7500.
    parm.parm.capture.timeperframe.numerator = 1000;
    parm.parm.capture.timeperframe.denominator =
        static_cast<std::uint32_t>(std::lround(m_fps.load() * 1000));
    xioctl(fd, VIDIOC_S_PARM, &parm); // a camera with a fixed rate keeps its own

    const int width = static_cast<int>(fmt.fmt.pix.width);
    const int height = static_cast<int>(fmt.fmt.pix.height);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
    m_fd = fd;
    // Both are set before the thread starts: a leftover true would end its loop at once, and a
    // later Running could overwrite the Stopped of a reader that failed early.
    m_stopping = false;
    m_state = CaptureState::Running;
    m_reader =
        std::thread([this, fd, width, height, frameBytes] { run(fd, width, height, frameBytes); });
    return true;
}

bool V4l2Capture::start()
{
    std::lock_guard lock(m_mutex);
    // A reader that ended by itself stays joinable until joined, and assigning a new thread over
    // it would terminate the program.
    if (m_reader.joinable()) {
        if (m_state == CaptureState::Running)
            return true;
        // The reader gave up on a failed device; start afresh.
        m_stopping = true;
        m_reader.join();
        v4l2_close(m_fd);
        m_fd = -1;
    }
    if (m_devices.empty()) {
        m_error = "no camera";
        return false;
    }
    if (!openDevice(m_devices[static_cast<std::size_t>(m_chosen)].path)) {
        Log(LogLevel::Warning, kTag, m_error);
        m_state = CaptureState::Stopped;
        return false;
    }
    return true;
}

void V4l2Capture::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_reader.joinable())
        return;
    m_stopping = true;
    // Joining under the lock cannot deadlock, as run() does not take m_mutex.
    m_reader.join();
    v4l2_close(m_fd);
    m_fd = -1;
    m_frames.clear();
    m_state = CaptureState::Stopped;
}

std::shared_ptr<const RgbImage> V4l2Capture::grabStill(std::chrono::milliseconds timeout)
{
    if (m_state != CaptureState::Running)
        return nullptr;
    // Waits without m_mutex, so a long timeout does not hold up stop() or the other calls.
    return m_frames.takeNewer(timeout);
}

void V4l2Capture::run(int fd, int width, int height, std::size_t frameBytes)
{
    std::vector<std::uint8_t> buffer(frameBytes);
    while (!m_stopping) {
        pollfd p{fd, POLLIN, 0};
        // Bounded, so that stop() never waits long for a camera that went quiet.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        // Covers the timeout and an interrupted poll; both go back to check m_stopping.
        if (ready <= 0)
            continue;
        const auto n = v4l2_read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            Log(LogLevel::Warning, kTag, errnoText("camera read"));
            break;
        }
        if (static_cast<std::size_t>(n) < frameBytes)
            continue; // a short frame: the next will be whole
        RgbImage frame(width, height);
        std::memcpy(frame.pixels.data(), buffer.data(), frameBytes);
        // A 640 x 480 camera, for example, is brought to 320 x 240 here, so readers of m_frames
        // meet one size only.
        if (width != kVideoWidth || height != kVideoHeight)
            frame = ScaleImage(frame, kVideoWidth, kVideoHeight);
        m_frames.publish(std::move(frame));
    }
    // When m_stopping is set, the thread that is joining this one sets the state itself.
    if (!m_stopping)
        m_state = CaptureState::Stopped; // the device failed; a later start opens it again
}

} // namespace norvelo
