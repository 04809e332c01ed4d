// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bounded little-endian readers and writers for datagrams and command bodies.
// Addresses stay in network order as the wire carries them: an IP field is the four address
// bytes as they stand, a port field is the port's two network-order bytes and two zero bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo::wire {

inline std::uint16_t loadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t loadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void storeU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void storeU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Network-order values (an IPv4 address as in_addr.s_addr, a port as sin_port) are carried
// byte for byte, so they go through memcpy rather than the little-endian helpers.
inline std::uint32_t loadRaw32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeRaw32(std::uint8_t* p, std::uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Reads fixed-offset fields from a received buffer. Every read is checked against the length;
// a read past the end yields zeros and marks the reader as failed, so a parser can read all its
// fields and test ok() once.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : m_data(data)
    {}

    std::size_t size() const { return m_data.size(); }
    bool ok() const { return m_ok; }
    bool has(std::size_t offset, std::size_t length) const
    {
        return offset <= m_data.size() && length <= m_data.size() - offset;
    }

    std::uint8_t u8(std::size_t offset) const { return check(offset, 1) ? m_data[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const
    {
        return check(offset, 2) ? loadU16(m_data.data() + offset) : 0;
    }
    std::uint32_t u32(std::size_t offset) const
    {
        return check(offset, 4) ? loadU32(m_data.data() + offset) : 0;
    }
    // Network-order 32-bit field (IP address, or a port in its first two bytes).
    std::uint32_t raw32(std::size_t offset) const
    {
        return check(offset, 4) ? loadRaw32(m_data.data() + offset) : 0;
    }
    template <std::size_t N> std::array<std::uint8_t, N> bytes(std::size_t offset) const
    {
        std::array<std::uint8_t, N> out{};
        if (check(offset, N))
            std::memcpy(out.data(), m_data.data() + offset, N);
        return out;
    }
    std::span<const std::uint8_t> span(std::size_t offset, std::size_t length) const
    {
        return check(offset, length) ? m_data.subspan(offset, length)
                                     : std::span<const std::uint8_t>{};
    }
    std::span<const std::uint8_t> rest(std::size_t offset) const
    {
        return offset <= m_data.size() ? m_data.subspan(offset) : std::span<const std::uint8_t>{};
    }

private:
    bool check(std::size_t offset, std::size_t length) const
    {
        if (has(offset, length))
            return true;
        m_ok = false;
        return false;
    }

    std::span<const std::uint8_t> m_data;
    mutable bool m_ok = true;
};

// Writes fixed-offset fields into a zero-filled buffer of a known size.
class Writer {
public:
    explicit Writer(std::size_t size)
        : m_data(size, 0)
    {}

    void u8(std::size_t offset, std::uint8_t v) { at(offset, 1)[0] = v; }
    void u16(std::size_t offset, std::uint16_t v) { storeU16(at(offset, 2), v); }
    void u32(std::size_t offset, std::uint32_t v) { storeU32(at(offset, 4), v); }
    void raw32(std::size_t offset, std::uint32_t v) { storeRaw32(at(offset, 4), v); }
    void bytes(std::size_t offset, std::span<const std::uint8_t> v)
    {
        if (!v.empty())
            std::memcpy(at(offset, v.size()), v.data(), v.size());
    }
    // Copies at most `field` bytes of text; the rest of the field stays zero.
    void text(std::size_t offset, std::size_t field, std::string_view v)
    {
        const std::size_t n = std::min(field, v.size());
        if (n != 0)
            std::memcpy(at(offset, n), v.data(), n);
    }

    std::vector<std::uint8_t>& data() { return m_data; }
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take() { return std::move(m_data); }

private:
    std::uint8_t* at(std::size_t offset, std::size_t length)
    {
        if (offset + length > m_data.size())
            grow(offset + length);
        return m_data.data() + offset;
    }
    // Kept out of line: growing is rare, and inlined into every field write it only misleads
    // the compiler's bounds warnings.
    [[gnu::noinline]] void grow(std::size_t size) { m_data.resize(size, 0); }

    std::vector<std::uint8_t> m_data;
};

// Text of a fixed 8-bit field, cut at its first NUL and never read past the field.
inline std::string fieldText(std::span<const std::uint8_t> field)
{
    const auto* begin = reinterpret_cast<const char*>(field.data());
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, field.size()));
    return std::string(begin, nul ? static_cast<std::size_t>(nul - begin) : field.size());
}

// UTF-16LE text of a fixed field, cut at its first zero unit.
inline std::u16string fieldWide(std::span<const std::uint8_t> field)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

inline void storeWide(std::span<std::uint8_t> field, std::u16string_view text)
{
    std::fill(field.begin(), field.end(), 0);
    for (std::size_t i = 0; i < text.size() && 2 * i + 1 < field.size(); ++i) {
        field[2 * i] = static_cast<std::uint8_t>(text[i]);
        field[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

} // namespace norvelo::wire
