// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_message.h"

#include "chat/rtf_chat_text.h"
#include "chat/rtf_reader.h"

#include <algorithm>

namespace norvelo {

// Packs and unpacks the parts of a chat message. Outgoing content is checked for text, gets the
// own prefix, is written as RTF and then widened; an arriving buffer is split into the sender's id
// and the body. The id field holds the low byte of each unit first, and neither direction goes
// past its 32 bytes.
std::u16string wideIdFromBuffer(std::span<const std::uint8_t> buffer)
{
    std::u16string id;
    for (std::size_t i = 0; i + 1 < buffer.size() && i < kWideIdBytes; i += 2) {
        const auto unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0)
            break;
        id.push_back(unit);
    }
    return id;
}

std::vector<std::uint8_t> wideIdBuffer(std::u16string_view id)
{
    std::vector<std::uint8_t> buffer(kWideIdBytes, 0);
    const std::size_t units = std::min<std::size_t>(id.size(), kWideIdBytes / 2 - 1);
    for (std::size_t i = 0; i < units; ++i) {
        buffer[2 * i] = static_cast<std::uint8_t>(id[i] & 0xFF);
        buffer[2 * i + 1] = static_cast<std::uint8_t>(id[i] >> 8);
    }
    return buffer;
}

std::optional<TextDelivery> parseTextDelivery(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kWideIdBytes)
        return std::nullopt;
    // The id is a copy but the body is a view into the payload, so the delivery must not outlive
    // that buffer.
    return TextDelivery{wideIdFromBuffer(payload.first(kWideIdBytes)),
                        payload.subspan(kWideIdBytes)};
}

bool startsWithSenderPrefix(const RichDocument& document, std::u16string_view senderId)
{
    if (document.paragraphs.empty())
        return false;
    std::u16string expected(senderId);
    expected.append(u": ");
    std::u16string start;
    // The prefix may be spread over several runs, so their text is joined until it is long enough.
    // For the id "bob" that is 5 units, and a shorter text compares as unequal.
    for (const TextRun& run : document.paragraphs.front().runs) {
        start.append(run.text);
        if (start.size() >= expected.size())
            break;
    }
    return start.compare(0, expected.size(), expected) == 0;
}

RichDocument withTrueSenderPrefix(RichDocument document, std::u16string_view senderId,
                                  const CharFormat& prefixFormat)
{
    if (startsWithSenderPrefix(document, senderId))
        return document;
    return withSenderPrefix(std::move(document), senderId, prefixFormat);
}

OutgoingChatText composeOutgoingChatText(const RichDocument& content, std::u16string_view ownId,
                                         const CharFormat& prefixFormat,
                                         const RtfWriteOptions& options)
{
    OutgoingChatText out;
    if (plainText(content).empty()) {
        out.error = OutgoingError::Empty;
        return out;
    }
    out.rtf = writeRtf(withSenderPrefix(content, ownId, prefixFormat), options);
    // An empty result from the writer is reported as TooLong too. The limit counts RTF bytes
    // before widening, so the body may have twice as many.
    if (out.rtf.empty() || out.rtf.size() > kMaxRtfBytes) {
        out.error = OutgoingError::TooLong;
        return out;
    }
    out.body = widenChatText(out.rtf);
    return out;
}

} // namespace norvelo
