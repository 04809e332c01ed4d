// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_recording.h"

#include "platform/data_folder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <system_error>

namespace norvelo {

namespace fs = std::filesystem;

namespace {

// Turns voice recordings into files and back, and finds or names those files in per-peer folders.
// The recorder gathers codec frames in memory between start and stop, then hands header and frames
// to a single atomic write; reading loads the whole file, decodes the header and keeps the whole
// frames. Listing and naming both rest on the number parsed from a file name, and a peer id is
// checked before it becomes part of a path. Header numbers go through 16-bit helpers that put the
// low byte first.
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool endsWithExtension(std::string_view name)
{
    // Only the name's letters are folded to lower case, so the extension constant itself must stay
    // lower-case for ".NVR" to match.
    const std::string_view ext = kRecordingExtension;
    if (name.size() < ext.size())
        return false;
    const auto tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

Error createError(const fs::path& folder, const std::error_code& ec)
{
    return Error{ec.value(),
                 std::string(kRecordingCreateError) + ": " + folder.string() + ": " + ec.message()};
}

// Makes `folder` when missing; a file of that name is not a folder.
std::error_code ensureFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return {};
    // This makes one level only, so the parent must already exist; callers create the outer folder
    // first.
    fs::create_directory(folder, ec);
    if (ec)
        return ec;
    if (!fs::is_directory(folder, ec))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

} // namespace

RecordingTime RecordingTime::Local(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // The remainder is negative for times before the epoch; adding 1000 further down brings it
    // back into 0..999, so -250 becomes 750.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
    RecordingTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    // A leap second, reported as 60, is stored as 59.
    t.second = static_cast<std::uint16_t>(std::min(tm.tm_sec, 59));
    t.milliseconds = static_cast<std::uint16_t>((ms.count() + 1000) % 1000);
    return t;
}

std::array<std::uint8_t, kRecordingHeaderBytes> RecordingHeader::encode() const
{
    std::array<std::uint8_t, kRecordingHeaderBytes> b{};
    const std::uint16_t fields[8] = {start.year, start.month,  start.dayOfWeek, start.day,
                                     start.hour, start.minute, start.second,    start.milliseconds};
    for (int i = 0; i < 8; ++i)
        put16(b.data() + 2 * i, fields[i]);
    // The duration is split with its low half first: 70000 ms is 0x11170, giving 0x1170 at offset
    // 16 and 1 at offset 18.
    put16(b.data() + 16, static_cast<std::uint16_t>(durationMs));
    put16(b.data() + 18, static_cast<std::uint16_t>(durationMs >> 16));
    return b;
}

RecordingHeader RecordingHeader::decode(std::span<const std::uint8_t, kRecordingHeaderBytes> b)
{
    RecordingHeader h;
    const std::uint8_t* p = b.data();
    h.start = RecordingTime{get16(p),     get16(p + 2),  get16(p + 4),  get16(p + 6),
                            get16(p + 8), get16(p + 10), get16(p + 12), get16(p + 14)};
    h.durationMs = static_cast<std::uint32_t>(get16(p + 16)) |
                   (static_cast<std::uint32_t>(get16(p + 18)) << 16);
    return h;
}

Result<VoiceRecording> ParseVoiceRecording(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kRecordingHeaderBytes)
        return Error{0, "not a voice recording: shorter than its header"};
    VoiceRecording r;
    r.header = RecordingHeader::decode(bytes.first<kRecordingHeaderBytes>());
    const auto body = bytes.subspan(kRecordingHeaderBytes);
    // With 50-byte frames, a 107-byte body keeps 100 bytes. A file holding just a header is
    // accepted and yields zero frames.
    const std::size_t whole = body.size() - body.size() % kCodecFrameBytes;
    r.frames.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(whole));
    return r;
}

Result<VoiceRecording> ReadVoiceRecording(const fs::path& path)
{
    FileContents contents = ReadWholeFile(path);
    if (contents.status != ReadStatus::Ok)
        return Error{0,
                     path.string() + ": " +
                         (contents.error.empty() ? std::string("cannot be read") : contents.error)};
    // Parse errors don't know the file, so the path is put in front of the message here.
    auto r = ParseVoiceRecording(contents.bytes);
    if (!r)
        return Error{0, path.string() + ": " + r.error().message};
    return r;
}

bool IsRecordingPeerId(std::string_view peer)
{
    if (peer.empty() || peer.size() > 15)
        return false;
    // With no dot, slash or underscore admitted, an id is always one plain folder name, and the
    // first underscore in a file name built from it marks where the id ends.
    return std::all_of(peer.begin(), peer.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// For "bob_12.nvr" the underscore is at 3 and the extension starts at 6, leaving "12". The text
// before the underscore is not compared with any peer, and leading zeros are accepted, so
// "bob_007.nvr" gives 7.
std::optional<std::uint32_t> RecordingNumber(std::string_view name)
{
    if (!endsWithExtension(name))
        return std::nullopt;
    const auto underscore = name.find('_');
    if (underscore == std::string_view::npos || underscore == 0)
        return std::nullopt;
    // The extension test above guarantees the name is at least this long, so the subtraction can't
    // wrap.
    const std::size_t end = name.size() - std::string_view(kRecordingExtension).size();
    if (underscore >= end)
        return std::nullopt;
    const auto digits = name.substr(underscore + 1, end - underscore - 1);
    if (digits.empty())
        return std::nullopt;
    // Kept below the largest value so that one past it is still a number.
    constexpr std::uint64_t limit = std::numeric_limits<std::int32_t>::max();
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps n small enough that the 64-bit product can't overflow,
        // however many digits the name has. The largest number accepted is 2147483646.
        if (n >= limit)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

fs::path RecordingsFolder(const fs::path& dataFolder)
{
    return dataFolder / kRecordingsFolderName;
}

std::vector<fs::path> ListRecordings(const fs::path& recordingsFolder, std::string_view peer)
{
    std::vector<std::pair<std::uint32_t, fs::path>> found;
    if (!IsRecordingPeerId(peer))
        return {};
    std::error_code ec;
    // A missing or unreadable folder sets ec, so the loop never runs and the list comes back
    // empty.
    for (fs::directory_iterator it(recordingsFolder / std::string(peer), ec), end; !ec && it != end;
         it.increment(ec)) {
        // An error on a single entry skips just that entry: a successful increment clears ec again
        // before the loop condition looks at it.
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (const auto n = RecordingNumber(name))
            found.emplace_back(*n, it->path());
    }
    // Pairs sort by number first, so 2 comes before 10, which plain name order would reverse;
    // equal numbers, such as "1" and "01", fall back to path order.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& [n, p] : found)
        paths.push_back(std::move(p));
    return paths;
}

std::vector<std::string> ListRecordingPeers(const fs::path& recordingsFolder)
{
    std::vector<std::string> peers;
    std::error_code ec;
    for (fs::directory_iterator it(recordingsFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsRecordingPeerId(name) && it->is_directory(ec))
            peers.push_back(name);
    }
    std::sort(peers.begin(), peers.end());
    return peers;
}

Result<fs::path> NextRecordingPath(const fs::path& recordingsFolder, std::string_view peer)
{
    if (!IsRecordingPeerId(peer))
        return Error{0, "not a user id: \"" + std::string(peer) + "\""};
    // The outer folder has to exist before the peer's folder can be made inside it.
    if (const auto ec = ensureFolder(recordingsFolder))
        return createError(recordingsFolder, ec);
    const fs::path peerFolder = recordingsFolder / std::string(peer);
    if (const auto ec = ensureFolder(peerFolder))
        return createError(peerFolder, ec);

    // Starting at -1 makes the first number 0. Gaps are not refilled: with 0, 1 and 5 present the
    // next is 6. The name is not reserved, so a second call before the file is written returns the
    // same path.
    std::int64_t largest = -1;
    std::error_code ec;
    for (fs::directory_iterator it(peerFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto n = RecordingNumber(it->path().filename().string()))
            largest = std::max<std::int64_t>(largest, *n);
    }
    return peerFolder /
           (std::string(peer) + "_" + std::to_string(largest + 1) + kRecordingExtension);
}

void VoiceRecorder::start(fs::path path, RecordingTime startTime, Clock::time_point now)
{
    m_path = std::move(path);
    // The duration stays 0 until stop knows it.
    m_header = RecordingHeader{startTime, 0};
    m_started = now;
    m_frames.clear();
    m_frames.shrink_to_fit();
    // Room for about 1310 frames of 30 ms, some 39 seconds, before the buffer first has to grow.
    m_frames.reserve(65535);
    m_active = true;
}

// The fixed-size span lets in exactly one frame per call, which keeps the buffer a multiple of the
// frame size.
void VoiceRecorder::append(std::span<const std::uint8_t, kCodecFrameBytes> frame)
{
    if (!m_active)
        return;
    m_frames.insert(m_frames.end(), frame.begin(), frame.end());
}

std::uint64_t VoiceRecorder::frameCount() const
{
    return m_frames.size() / kCodecFrameBytes;
}

Result<bool> VoiceRecorder::stop(Clock::time_point now)
{
    if (!m_active)
        return false;
    // Cleared before the write, so a repeated stop returns false and doesn't write again, even
    // after a failure.
    m_active = false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_started).count();
    // Clamped rather than cut to 32 bits, so a duration too long for the field is stored as its
    // maximum instead of wrapping to a small one.
    m_header.durationMs = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));

    std::vector<std::uint8_t> bytes;
    bytes.reserve(kRecordingHeaderBytes + m_frames.size());
    const auto header = m_header.encode();
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), m_frames.begin(), m_frames.end());
    // The frames are already copied into the file image, so their memory is released whether or
    // not the write succeeds.
    m_frames.clear();
    m_frames.shrink_to_fit();

    auto written = WriteFileAtomically(m_path, bytes);
    if (!written)
        return Error{written.error().code, m_path.string() + ": " + written.error().message};
    return true;
}

} // namespace norvelo
