// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/block_list.h"

#include "engine/user_id.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace norvelo {

namespace fs = std::filesystem;

namespace {

// Keeps the blocked ids in memory and converts them to and from fixed-size records on disk. load()
// parses the file and merges in whatever was added before it, add() and remove() change only the
// vector, and save() formats a snapshot and swaps it in for the file. One mutex guards both the
// ids and the loaded flag. save() refuses to write until a load() has succeeded, so loading has to
// come first. Ids are compared with ASCII case folded, because parsed entries keep the case they
// had in the file.
char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Texts of different length are never equal, so "Bob1" matches "bOB1" but "bob" does not match
// "bob1".
bool sameIdIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return std::ranges::equal(a, b,
                              [](char16_t x, char16_t y) { return foldAscii(x) == foldAscii(y); });
}

} // namespace

std::vector<std::u16string> ParseBlockFile(std::span<const std::uint8_t> bytes)
{
    std::vector<std::u16string> ids;
    // The bound admits whole records only: 150 bytes give records at 0 and 64, and the last 22
    // bytes are ignored.
    for (std::size_t at = 0; at + kBlockRecordSize <= bytes.size(); at += kBlockRecordSize) {
        std::u16string text;
        for (std::size_t unit = 0; unit < kBlockRecordTextUnits; ++unit) {
            // Low byte first, whatever the byte order of the machine: 0x62 0x00 becomes u'b'.
            const auto c =
                static_cast<char16_t>(bytes[at + 2 * unit] | bytes[at + 2 * unit + 1] << 8);
            if (c == 0)
                break;
            text.push_back(c);
        }
        if (text.empty())
            break;
        ids.push_back(std::move(text));
    }
    return ids;
}

std::vector<std::uint8_t> FormatBlockFile(const std::vector<std::u16string>& ids)
{
    // The zero fill supplies both the padding and the terminating NUL: at most 31 units, 62 bytes,
    // are written per record, so its last two bytes stay zero.
    std::vector<std::uint8_t> out(ids.size() * kBlockRecordSize, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t units = std::min(ids[i].size(), kBlockRecordTextUnits);
        for (std::size_t unit = 0; unit < units; ++unit) {
            out[i * kBlockRecordSize + 2 * unit] = static_cast<std::uint8_t>(ids[i][unit] & 0xff);
            out[i * kBlockRecordSize + 2 * unit + 1] = static_cast<std::uint8_t>(ids[i][unit] >> 8);
        }
    }
    return out;
}

std::optional<std::u16string> NormaliseBlockedId(std::u16string_view id)
{
    std::u16string folded(id);
    std::ranges::transform(folded, folded.begin(), foldAscii);
    // The id rule accepts lower-case letters only, so the folding must come first; "Bob7" passes
    // as "bob7".
    if (!IsValidUserId(std::u16string_view(folded)))
        return std::nullopt;
    return folded;
}

BlockList::BlockList(fs::path file)
    : m_file(std::move(file))
{}

BlockList::LoadResult BlockList::load()
{
    std::lock_guard guard(m_mutex);
    // Once loaded, a repeated call leaves the file alone, so changes not yet saved are not
    // replaced by older contents.
    if (m_loaded)
        return LoadResult::Read;
    std::error_code ec;
    const bool exists = fs::exists(m_file, ec);
    // A failed query must not pass for a missing file, since the creation below would truncate a
    // file that does exist.
    if (ec)
        return LoadResult::Unreadable;
    if (!exists) {
        std::ofstream created(m_file, std::ios::binary);
        if (!created)
            return LoadResult::Unreadable;
        m_loaded = true;
        return LoadResult::Created;
    }
    if (!fs::is_regular_file(m_file, ec))
        return LoadResult::Unreadable;
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return LoadResult::Unreadable;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad())
        return LoadResult::Unreadable;
    // Ids blocked while the file could not be read stay blocked.
    std::vector<std::u16string> ids = ParseBlockFile(bytes);
    // Entries from the file come first and keep their spelling; a held "bob" is dropped when the
    // file already has "BOB".
    for (std::u16string& held : m_ids)
        if (std::ranges::none_of(
                ids, [&](const std::u16string& e) { return sameIdIgnoringCase(e, held); }))
            ids.push_back(std::move(held));
    m_ids = std::move(ids);
    m_loaded = true;
    return LoadResult::Read;
}

bool BlockList::loaded() const
{
    std::lock_guard guard(m_mutex);
    return m_loaded;
}

bool BlockList::isBlocked(std::u16string_view id) const
{
    if (id.empty())
        return false;
    std::lock_guard guard(m_mutex);
    return std::ranges::any_of(m_ids,
                               [id](const std::u16string& e) { return sameIdIgnoringCase(e, id); });
}

bool BlockList::isBlocked(const UserIdBytes& id) const
{
    return isBlocked(std::u16string_view(UserIdToWide(id)));
}

BlockList::AddResult BlockList::add(std::u16string_view id)
{
    const std::optional<std::u16string> entry = NormaliseBlockedId(id);
    if (!entry)
        return AddResult::BadId;
    std::lock_guard guard(m_mutex);
    if (std::ranges::any_of(m_ids,
                            [&](const std::u16string& e) { return sameIdIgnoringCase(e, *entry); }))
        return AddResult::AlreadyListed;
    m_ids.push_back(*entry);
    return AddResult::Added;
}

bool BlockList::remove(std::u16string_view id)
{
    std::lock_guard guard(m_mutex);
    const auto it = std::ranges::find_if(
        m_ids, [id](const std::u16string& e) { return sameIdIgnoringCase(e, id); });
    if (it == m_ids.end())
        return false;
    m_ids.erase(it);
    return true;
}

std::vector<std::u16string> BlockList::entries() const
{
    std::lock_guard guard(m_mutex);
    return m_ids;
}

bool BlockList::save(std::string* error) const
{
    std::vector<std::uint8_t> image;
    {
        // The lock covers only the copy into the image, so queries from other threads do not wait
        // for the disk.
        std::lock_guard guard(m_mutex);
        if (!m_loaded) {
            if (error)
                *error = "the existing file could not be read";
            return false;
        }
        image = FormatBlockFile(m_ids);
    }
    // The temporary file lies in the target's own folder, which lets the rename replace the target
    // without copying between volumes.
    fs::path temp = m_file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        // Flushing pushes buffered bytes out before the test, so a full disk shows up here; a
        // failed open is caught by the same test.
        out.flush();
        if (!out) {
            // errno is kept first because closing and removing may overwrite it. The stream is
            // closed before the removal, as some platforms refuse to delete an open file.
            const int saved = errno;
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            if (error)
                *error = saved ? std::strerror(saved) : "write failed";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, m_file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        if (error)
            *error = ec.message();
        return false;
    }
    return true;
}

} // namespace norvelo
