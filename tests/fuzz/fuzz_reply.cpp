// SPDX-License-Identifier: GPL-3.0-or-later
// One reply parser of the command link on arbitrary bodies; the build picks the parser with
// NORVELO_FUZZ_REPLY. A body that parses must encode to a body that parses the same way.

#include "protocol/server_commands.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <type_traits>

namespace {

template <typename T> void check(std::optional<T> (*parse)(norvelo::Body), norvelo::Body body)
{
    auto first = parse(body);
    if (!first)
        return;
    const auto encoded = norvelo::Encode(*first);
    auto second = parse(encoded);
    if (!second || norvelo::Encode(*second) != encoded)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvelo;
    const Body body(data, size);
    check(NORVELO_FUZZ_REPLY, body);
    if constexpr (std::is_same_v<decltype(NORVELO_FUZZ_REPLY(body)), std::optional<SearchReply>>) {
        if (auto r = ParseSearchReply(body))
            if (r->entries.size() > kMaxStoredSearchResults ||
                SearchReply::kHeadSize + r->entries.size() * SearchResultEntry::kSize > size)
                std::abort();
    }
    return 0;
}
