// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/peer_datagrams.h"

#include <array>
#include <cstdint>
#include <span>

namespace norvelo {

// A user's personal details, as a friend record's profile stores them (160 bytes on file).
// The password field is always empty there.
struct AccountRecord {
    static constexpr std::size_t kSize = 160;

    UserIdBytes UserId{};
    std::array<std::uint8_t, 16> Password{};
    std::array<std::uint8_t, 64> Name{}; // UTF-16LE, zero-padded
    std::uint32_t Birthday = 0;          // year in the high half, month and day bytes below
    std::uint8_t Sex = 0;                // SexCode
    std::uint8_t Language = 0;           // LanguageCode
    std::array<std::uint8_t, 16> Phone{};
    std::array<std::uint8_t, 32> Mail{};

    void encodeInto(std::span<std::uint8_t, kSize> out) const;
    static AccountRecord decode(std::span<const std::uint8_t, kSize> in);
    bool operator==(const AccountRecord&) const = default;
};

} // namespace norvelo
