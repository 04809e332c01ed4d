// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/friend_db.h"

#include "engine/user_id.h"
#include "platform/data_folder.h"
#include "platform/log.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace norvelo {

namespace {

// The id as the comparison of ids sees it: the bytes before the first NUL.
std::string IdKey(const UserIdBytes& id)
{
    // The length is bounded by the array, so an id that fills it without a NUL is read no further
    // than its last byte. Ids that differ only after a NUL give the same key.
    const char* text = reinterpret_cast<const char*>(id.data());
    return std::string(text, strnlen(text, id.size()));
}

} // namespace

int FriendDb::LoadFriendDb(FriendTable& table)
{
    const FileContents file = ReadWholeFile(m_path);
    std::vector<FriendRecord> records;
    if (file.status == ReadStatus::Unreadable) {
        // Keep whatever is on disk: a save would otherwise replace friends we could not read.
        m_protectFile = true;
        m_lastError = m_path.string() + ": " + file.error;
        Log(LogLevel::Error, "friends", "cannot read " + m_lastError + "; it will not be saved");
        table.replaceAll({});
        return 1;
    }
    if (file.status == ReadStatus::Missing) {
        if (auto written = WriteFileAtomically(m_path, {}); !written)
            Log(LogLevel::Warning, "friends", written.error().message);
        table.replaceAll({});
        return 1;
    }

    // Whole images only: 40,000 bytes give 2 records, and the 4,432 bytes after them are ignored.
    const std::size_t count = file.bytes.size() / FriendRecord::kImageSize;
    std::size_t dropped = 0;
    records.reserve(count);
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const std::uint8_t, FriendRecord::kImageSize> image(
            file.bytes.data() + i * FriendRecord::kImageSize, FriendRecord::kImageSize);
        auto record = FriendRecord::decodeImage(image);
        // The decode result is tested first, so the id is read only from a record that decoded.
        // The insert reports false for a key already seen, so the first record of an id is kept
        // and later ones are counted as dropped.
        if (!record || !seen.insert(IdKey(record->UserId)).second) {
            ++dropped;
            continue;
        }
        records.push_back(std::move(*record));
    }
    if (dropped)
        Log(LogLevel::Warning, "friends",
            "dropped " + std::to_string(dropped) + " invalid or repeated records of " +
                m_path.string());
    table.replaceAll(std::move(records));
    return 1;
}

int FriendDb::SaveFriendDb(FriendTable& table)
{
    std::vector<FriendRecord> kept = table.snapshot();
    std::erase_if(kept, [](const FriendRecord& r) { return r.IsFriend == 0; });
    for (FriendRecord& r : kept)
        r.clearRunTimeFields();
    // The table takes the trimmed copy before the write, so it loses the users who are not friends
    // even when the write returns 0. The records are allocated anew, so pointers taken from the
    // table earlier no longer hold.
    table.replaceAll(kept);
    return WriteFriendDb(std::move(kept));
}

int FriendDb::WriteFriendDb(std::vector<FriendRecord> records)
{
    // Filtered in place: the records are not copied again.
    std::vector<FriendRecord>& kept = records;
    // A caller may pass a full snapshot, so the filter and the clearing are done here too; after
    // SaveFriendDb they find nothing left to change.
    std::erase_if(kept, [](const FriendRecord& r) { return r.IsFriend == 0; });
    for (FriendRecord& r : kept)
        r.clearRunTimeFields();
    // The flag comes from a load that could not read the file, and m_lastError still holds that
    // read error.
    if (m_protectFile) {
        Log(LogLevel::Error, "friends", "not saving over unreadable " + m_path.string());
        return 0;
    }
    // Image i starts at byte i * 17,784, the spacing LoadFriendDb reads by. With no friends the
    // file is written empty and loads as zero records.
    std::vector<std::uint8_t> bytes(kept.size() * FriendRecord::kImageSize);
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i].encodeImage(std::span<std::uint8_t, FriendRecord::kImageSize>(
            bytes.data() + i * FriendRecord::kImageSize, FriendRecord::kImageSize));
    if (auto written = WriteFileAtomically(m_path, bytes); !written) {
        m_lastError = written.error().message;
        Log(LogLevel::Error, "friends", m_lastError);
        return 0;
    }
    return 1;
}

int FriendDb::OpenFriendDb(FriendTable& table)
{
    const int ok = LoadFriendDb(table);
    table.ResetAllPeerLinks();
    return ok;
}

} // namespace norvelo
