// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A chat message on its way out and on its way in: the sender's prefix, the RTF document and its
// widened body, and the delivery buffer the text channel hands to the main window.

#include "chat/rtf_document.h"
#include "chat/rtf_writer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

// A sender id in a delivery or notice buffer: UTF-16 little-endian, zero-padded to 16 units.
inline constexpr std::size_t kWideIdBytes = 32;

// The id at the start of the buffer, up to its first zero unit and never past 16 units.
std::u16string wideIdFromBuffer(std::span<const std::uint8_t> buffer);
// The id as the 32-byte zero-padded field; units past the 15th are left out, so the field keeps
// a terminating zero.
std::vector<std::uint8_t> wideIdBuffer(std::u16string_view id);

// What WM_TEXT_MESSAGE_ARRIVED carries: the sender's id, then the ChatText body.
struct TextDelivery {
    std::u16string senderId;
    std::span<const std::uint8_t> body;
};
// Nothing when the buffer is too short to hold the id.
std::optional<TextDelivery> parseTextDelivery(std::span<const std::uint8_t> payload);

// Whether the document's text begins with the sender's id followed by ": ".
bool startsWithSenderPrefix(const RichDocument& document, std::u16string_view senderId);

// The document as the history shows it. A peer writes his own prefix into what he sends, so
// the id shown would be whatever he wrote: a document that does not begin with the prefix of
// the user it truly came from gets that prefix put in front of it.
RichDocument withTrueSenderPrefix(RichDocument document, std::u16string_view senderId,
                                  const CharFormat& prefixFormat);

enum class OutgoingError {
    Empty,   // nothing to send
    TooLong, // the RTF document does not fit in one chat message
};

struct OutgoingChatText {
    std::string rtf;                // the document as sent, prefix included
    std::vector<std::uint8_t> body; // the ChatText: every RTF byte widened to a 16-bit unit
    std::optional<OutgoingError> error;
};

// The message for the input's content: the own id and ": " in the prefix format in front of it,
// written as RTF and widened. An empty content or a document above 32,767 bytes gives an error
// and no body.
OutgoingChatText composeOutgoingChatText(const RichDocument& content, std::u16string_view ownId,
                                         const CharFormat& prefixFormat,
                                         const RtfWriteOptions& options);

} // namespace norvelo
