// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_codepage.h"

#include <iconv.h>

#include <cerrno>

namespace norvelo {

namespace {

// Maps font charsets and code page numbers to iconv converters and runs text through them. A
// number is looked up in the tables first; converter() then opens a handle for it and keeps it in
// a slot, where later calls find it again. Handles carry conversion state from call to call, so
// decodeWith and encode reset them before use. Decoding replaces bad input with U+FFFD, while
// encoding gives nothing for a character it cannot convert.
struct CharsetCodePage {
    int charset;
    int codePage;
};

// Each code page named here must also stand in kCodePages, or decode would fall back to 1252 for
// it. Charset 128, for example, gives 932, which iconvName turns into CP932.
constexpr CharsetCodePage kCharsets[] = {
    {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {134, 936},  {136, 950},
    {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
    {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
};

struct CodePageName {
    int codePage;
    const char* name;
};

constexpr CodePageName kCodePages[] = {
    {437, "CP437"},   {850, "CP850"},       {874, "CP874"},   {932, "CP932"},   {936, "CP936"},
    {949, "CP949"},   {950, "CP950"},       {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"},
    {1253, "CP1253"}, {1254, "CP1254"},     {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"},
    {1258, "CP1258"}, {10000, "MACINTOSH"},
};

const char* iconvName(int codePage)
{
    for (const CodePageName& entry : kCodePages)
        if (entry.codePage == codePage)
            return entry.name;
    return nullptr;
}

// iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
bool isOpen(iconv_t handle)
{
    return handle != reinterpret_cast<iconv_t>(-1);
}

} // namespace

std::optional<int> codePageForCharset(int charset)
{
    for (const CharsetCodePage& entry : kCharsets)
        if (entry.charset == charset)
            return entry.codePage;
    return std::nullopt;
}

bool isKnownCodePage(int codePage)
{
    return iconvName(codePage) != nullptr;
}

CodePageConverter::~CodePageConverter()
{
    for (auto* slots : {&m_decoders, &m_encoders})
        for (Slot& slot : *slots)
            if (slot.handle)
                iconv_close(static_cast<iconv_t>(slot.handle));
}

// Finds or opens the converter for a code page in the slots of one direction. The slot keeps
// ownership, and a later call for another code page may close the handle, so callers use it at
// once and do not store it.
void* CodePageConverter::converter(std::array<Slot, 6>& slots, int codePage, bool toUnicode)
{
    // A slot whose opening failed matches too and gives nullptr, so the failure is not tried again
    // for each piece of text.
    for (Slot& slot : slots)
        if (slot.opened && slot.codePage == codePage)
            return slot.handle;
    // A document uses few code pages; when more turn up, the last slot is reused.
    Slot* free = &slots.back();
    for (Slot& slot : slots) {
        if (!slot.opened) {
            free = &slot;
            break;
        }
    }
    // The slot is overwritten next, which would leak a handle still open in it.
    if (free->handle)
        iconv_close(static_cast<iconv_t>(free->handle));
    *free = Slot{codePage, nullptr, true};
    const char* name = iconvName(codePage);
    if (!name)
        return nullptr;
    // Naming the byte order keeps iconv from writing a byte order mark and fits appendUtf16, which
    // takes the low byte first.
    iconv_t handle = toUnicode ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (isOpen(handle))
        free->handle = handle;
    return free->handle;
}

namespace {

void appendUtf16(std::u16string& out, const char* buffer, std::size_t bytes)
{
    for (std::size_t i = 0; i + 1 < bytes; i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                            static_cast<unsigned char>(buffer[i + 1]) << 8));
}

void decodeWith(iconv_t cd, std::string_view bytes, std::u16string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[512];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // errno is saved before appendUtf16, whose allocation could change it.
        const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
        appendUtf16(out, buffer, sizeof buffer - outLeft);
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            out.push_back(u'\uFFFD');
            // One byte is given up and decoding starts afresh at the next, which may be a good
            // character. Without this step the loop would meet the same error forever.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (error != 0)
            break;
    }
    // Some converters hold a character back until they know what follows it.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    appendUtf16(out, buffer, sizeof buffer - outLeft);
}

// The C library's converters for these combine a letter with the accent byte after it, which
// Windows does not; byte by byte, every byte stays the character it stands for.
bool combinesAccents(int codePage)
{
    return codePage == 1255 || codePage == 1258;
}

} // namespace

std::u16string CodePageConverter::decode(int codePage, std::string_view bytes)
{
    std::u16string out;
    if (!isKnownCodePage(codePage))
        codePage = 1252;
    void* handle = converter(m_decoders, codePage, true);
    if (!handle) {
        // Without a converter, keep ASCII and mark the rest as unknown.
        for (char c : bytes)
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c)
                                                               : u'\uFFFD');
        return out;
    }
    auto cd = static_cast<iconv_t>(handle);
    if (combinesAccents(codePage)) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            decodeWith(cd, bytes.substr(i, 1), out);
        return out;
    }
    decodeWith(cd, bytes, out);
    return out;
}

std::optional<std::string> CodePageConverter::encode(int codePage, std::u16string_view character)
{
    void* handle = converter(m_encoders, codePage, false);
    // The size test also protects input, which has room for two units of two bytes.
    if (!handle || character.empty() || character.size() > 2)
        return std::nullopt;
    auto cd = static_cast<iconv_t>(handle);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char input[4];
    for (std::size_t i = 0; i < character.size(); ++i) {
        input[2 * i] = static_cast<char>(character[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(character[i] >> 8);
    }
    char* in = input;
    std::size_t inLeft = 2 * character.size();
    char buffer[16];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // Flush any shift state so that the bytes stand alone.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // An empty string would look like a successful conversion to the caller.
    if (outPtr == buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(outPtr - buffer));
}

} // namespace norvelo
