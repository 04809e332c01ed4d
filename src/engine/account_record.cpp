// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/account_record.h"

#include "protocol/wire.h"

#include <cstring>

namespace norvelo {

// Converts a user record to and from a fixed 160-byte layout, copying field by field at set
// offsets. encodeInto() and decode() must agree on them, and each field starts where the last one
// ends: Phone at 102 with 16 bytes puts Mail at 118.
void AccountRecord::encodeInto(std::span<std::uint8_t, kSize> out) const
{
    // Clearing first makes the reserved tail 0 whatever the buffer held.
    std::memset(out.data(), 0, kSize);
    std::memcpy(out.data() + 0, UserId.data(), 16);
    std::memcpy(out.data() + 16, Password.data(), 16);
    std::memcpy(out.data() + 32, Name.data(), 64);
    wire::storeU32(out.data() + 96, Birthday);
    out[100] = Sex;
    out[101] = Language;
    std::memcpy(out.data() + 102, Phone.data(), 16);
    std::memcpy(out.data() + 118, Mail.data(), 32);
    // 150..159 reserved
}

AccountRecord AccountRecord::decode(std::span<const std::uint8_t, kSize> in)
{
    // Bytes 150 to 159 are not read, so decoding and encoding again turns them into 0.
    AccountRecord a;
    std::memcpy(a.UserId.data(), in.data() + 0, 16);
    std::memcpy(a.Password.data(), in.data() + 16, 16);
    std::memcpy(a.Name.data(), in.data() + 32, 64);
    a.Birthday = wire::loadU32(in.data() + 96);
    a.Sex = in[100];
    a.Language = in[101];
    std::memcpy(a.Phone.data(), in.data() + 102, 16);
    std::memcpy(a.Mail.data(), in.data() + 118, 32);
    return a;
}

} // namespace norvelo
