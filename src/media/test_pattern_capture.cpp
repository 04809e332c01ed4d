// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/test_pattern_capture.h"

#include <cstring>

namespace norvelo {

namespace {

// Draws numbered test frames, reads the number back from a picture, and runs a thread that
// publishes the frames at the chosen rate. Drawing and reading share the block layout constants,
// so a change to the layout changes both. start() and stop() hand the thread over under m_mutex,
// and frames reach their readers through m_frames.
constexpr int kBarWidth = 40;
// Eight bars of 40 pixels fill the 320-pixel width exactly, so the pattern wraps round without a
// seam.
constexpr std::uint8_t kBars[8][3] = {
    {235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16},
};
// The frame number as 16 blocks, most significant first, across the bottom band.
constexpr int kBitCount = 16;
// 320 / 16 = 20 pixels for each bit.
constexpr int kBitWidth = kVideoWidth / kBitCount;
constexpr int kBitTop = 208;
constexpr int kBitBottom = 236;
constexpr int kBoxSize = 48;

// x1 and y1 are exclusive. Nothing is clipped, so the caller keeps the rectangle inside the image.
void fill(RgbImage& image, int x0, int y0, int x1, int y1, const std::uint8_t* colour)
{
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = x0; x < x1; ++x)
            std::memcpy(row + x * 3, colour, 3);
    }
}

} // namespace

RgbImage RenderTestPattern(std::uint32_t number)
{
    RgbImage image(kVideoWidth, kVideoHeight);
    // Four pixels a frame: frame 10 is shifted by one whole bar, and frame 80 is back at 0.
    const int shift = static_cast<int>((number * 4) % (kBarWidth * 8));
    for (int y = 0; y < kBitTop; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < kVideoWidth; ++x)
            std::memcpy(row + x * 3, kBars[((x + shift) / kBarWidth) % 8], 3);
    }
    static constexpr std::uint8_t kGrey[3] = {128, 128, 128};
    // The remainder is at most 159, so the box ends above row 208 and never covers the number
    // band.
    const int boxTop = static_cast<int>((number * 3) % (kBitTop - kBoxSize));
    const int boxLeft = (kVideoWidth - kBoxSize) / 2;
    fill(image, boxLeft, boxTop, boxLeft + kBoxSize, boxTop + kBoxSize, kGrey);

    static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
    static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
    fill(image, 0, kBitTop, kVideoWidth, kVideoHeight, kBlack);
    for (int bit = 0; bit < kBitCount; ++bit) {
        // Only the low 16 bits are drawn, so frame 65537 reads back as 1.
        const bool set = (number >> (kBitCount - 1 - bit)) & 1u;
        const int x0 = bit * kBitWidth;
        // The inset leaves a black margin around each block. Bit 0 fills columns 3 to 16 and rows
        // 212 to 231, and the reader samples it at column 10, row 222.
        fill(image, x0 + 3, kBitTop + 4, x0 + kBitWidth - 3, kBitBottom - 4, set ? kWhite : kBlack);
    }
    return image;
}

std::optional<std::uint32_t> ReadTestPatternNumber(const RgbImage& image)
{
    if (image.width != kVideoWidth || image.height != kVideoHeight)
        return std::nullopt;
    std::uint32_t number = 0;
    for (int bit = 0; bit < kBitCount; ++bit) {
        const std::uint8_t* centre =
            image.row((kBitTop + kBitBottom) / 2) + (bit * kBitWidth + kBitWidth / 2) * 3;
        const int luma = (centre[0] + centre[1] + centre[2]) / 3;
        if (luma > 64 && luma < 192)
            return std::nullopt; // neither block colour: not a pattern frame
        number = (number << 1) | (luma >= 192 ? 1u : 0u);
    }
    return number;
}

TestPatternCapture::~TestPatternCapture()
{
    stop();
}

bool TestPatternCapture::start()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return true;
    // Cleared before the thread starts; left over from an earlier stop(), it would end run() after
    // one frame.
    m_stopping = false;
    m_state = CaptureState::Running;
    m_thread = std::thread([this] { run(); });
    return true;
}

void TestPatternCapture::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        // Moved out under the lock but joined after it is released, because run() needs the mutex
        // to see m_stopping and a join under the lock would never return.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    thread.join();
    // Done after the join, so the thread cannot publish a frame behind the clearing.
    m_frames.clear();
    m_state = CaptureState::Stopped;
}

void TestPatternCapture::setFrameRate(double fps)
{
    // A rate outside 1 to 60 is ignored and the old one stays; NaN fails both comparisons too.
    // This also keeps the division in run() away from zero.
    if (fps >= 1.0 && fps <= 60.0)
        m_fps = fps;
}

std::shared_ptr<const RgbImage> TestPatternCapture::grabStill(std::chrono::milliseconds timeout)
{
    if (m_state != CaptureState::Running)
        return nullptr;
    return m_frames.takeNewer(timeout);
}

void TestPatternCapture::run()
{
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        m_frames.publish(RenderTestPattern(m_next++));
        // Counted from the previous due time, not from now, so the time spent drawing does not add
        // up. At 15 fps the step is 66666 microseconds.
        due += std::chrono::microseconds(static_cast<long>(1e6 / m_fps.load()));
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
            return;
    }
}

} // namespace norvelo
