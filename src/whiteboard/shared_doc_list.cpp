// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/shared_doc_list.h"

#include "protocol/wire.h"
#include "whiteboard/document_password.h"
#include "whiteboard/whiteboard_document.h"

#include <cstring>
#include <fstream>

namespace norvelo {

// Moves shared document entries between files, memory and the wire. ReadDocumentHeader fills one
// entry from the start of a document file, BuildSharedDocList packs entries into a byte list, and
// ParseSharedDocList reads such a list back. Numbers are 16-bit with the low byte first, and title
// lengths count bytes, two per UTF-16 unit. The builder refuses a list that is too long as a
// whole, while the parser keeps the rows read before the first bad one.
std::optional<SharedDocEntry> ReadDocumentHeader(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size <= kDocHeaderReadSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, kDocHeaderReadSize> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()))
        return std::nullopt;
    const std::size_t titleBytes = wire::loadU16(head.data() + 47);
    if (titleBytes > 2 * kMaxTitleChars)
        return std::nullopt;
    SharedDocEntry e;
    e.state = head[kDocPasswordOffset] == 1 ? 1 : 0;
    e.pages = wire::loadU16(head.data() + 45);
    if (e.state == 0) {
        PasswordField field;
        std::memcpy(field.data(), head.data() + 13, field.size());
        e.plainPassword = !IsPasswordVerifier(field);
    }
    e.title.resize(titleBytes / 2);
    for (std::size_t i = 0; i < e.title.size(); ++i)
        e.title[i] = static_cast<char16_t>(wire::loadU16(head.data() + kDocFixedHeader + 2 * i));
    e.path = path;
    return e;
}

std::optional<std::vector<std::uint8_t>> BuildSharedDocList(std::span<const SharedDocEntry> rows)
{
    // The row count travels in 16 bits, so 65535 rows are the most it can express.
    if (rows.empty() || rows.size() > 0xFFFF)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    auto u8 = [&](std::uint8_t v) { out.push_back(v); };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    u16(static_cast<std::uint16_t>(rows.size()));
    for (const SharedDocEntry& row : rows) {
        const auto flag = static_cast<std::uint8_t>(row.state);
        u8(flag);
        // The zero is an empty password length, which the parser expects after flag 0. With 3
        // pages and the title "ab" such a row takes 11 bytes: 00, 00 00, 03 00, 04 00, 61 00 62
        // 00.
        if (flag != 1)
            u16(0);
        u16(static_cast<std::uint16_t>(row.pages));
        const std::size_t units = std::min(row.title.size(), kMaxTitleChars);
        u16(static_cast<std::uint16_t>(2 * units));
        for (std::size_t i = 0; i < units; ++i)
            u16(row.title[i]);
        // Checked after each row, so the buffer outgrows the limit by one row at most.
        if (out.size() > kMaxSharedDocList)
            return std::nullopt;
    }
    return out;
}

std::vector<SharedDocEntry> ParseSharedDocList(std::span<const std::uint8_t> list)
{
    std::vector<SharedDocEntry> out;
    if (list.size() < 2)
        return out;
    const std::uint16_t count = wire::loadU16(list.data());
    std::size_t at = 2;
    // `at` moves only after a check that enough bytes are left, so this subtraction cannot wrap.
    auto left = [&] { return list.size() - at; };
    // The count is only an upper bound: a list that ends early stops the loop.
    for (std::uint16_t k = 0; k < count; ++k) {
        SharedDocEntry e;
        if (left() < 1)
            break;
        const std::uint8_t flag = list[at++];
        e.state = flag == 0 ? 0 : 1;
        if (flag == 0) {
            if (left() < 2)
                break;
            const std::size_t n = wire::loadU16(list.data() + at);
            if (n > kMaxListedPasswordBytes || left() < 2 + n)
                break;
            at += 2 + n; // a password listed by an older client is not kept
        }
        if (left() < 4)
            break;
        e.pages = wire::loadU16(list.data() + at);
        const std::size_t m = wire::loadU16(list.data() + at + 2);
        at += 4;
        if (m > kMaxListedTitleBytes || left() < m)
            break;
        e.title.resize(m / 2);
        for (std::size_t i = 0; i < m / 2; ++i)
            e.title[i] = static_cast<char16_t>(wire::loadU16(list.data() + at + 2 * i));
        // Advances by bytes, not units: an odd length of 5 yields two units, yet the next row is
        // still found.
        at += m;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace norvelo
