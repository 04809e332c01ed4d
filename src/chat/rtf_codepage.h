// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows code pages of RTF text, converted through the C library's iconv. Only the code pages in
// our own table are ever opened: a number read from a document never becomes a converter name.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

// The code page of a font charset; nothing for charsets without one (DEFAULT, SYMBOL and
// unknown numbers), whose bytes follow the document's code page.
std::optional<int> codePageForCharset(int charset);

// Whether we can convert the code page at all.
bool isKnownCodePage(int codePage);

// Holds one converter per code page and direction while a document is read or written.
// Not shareable between threads; neither operation throws.
class CodePageConverter {
public:
    CodePageConverter() = default;
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    // Bytes in the code page to UTF-16. A byte sequence the code page does not define, or one cut
    // short at the end, gives U+FFFD and decoding goes on after it. An unknown code page decodes
    // as Windows-1252.
    std::u16string decode(int codePage, std::string_view bytes);

    // One character (one UTF-16 unit, or a surrogate pair) in the code page; nothing when the
    // code page has no such character or is unknown.
    std::optional<std::string> encode(int codePage, std::u16string_view character);

private:
    struct Slot {
        int codePage = 0;
        void* handle = nullptr; // iconv_t; nullptr when unused or unavailable
        bool opened = false;
    };
    void* converter(std::array<Slot, 6>& slots, int codePage, bool toUnicode);

    std::array<Slot, 6> m_decoders{};
    std::array<Slot, 6> m_encoders{};
};

} // namespace norvelo
