// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/options.h"

#include "devserver/net_address.h"

#include <charconv>
#include <string_view>
#include <unistd.h>

namespace norvelo::devserver {

namespace {

// Turns the command line into a DevServerConfig. ParseOptions starts from the defaults and lets
// the arguments overwrite single fields, so the last use of a repeated address or number option
// wins. Nothing is opened or bound here. The first bad argument ends the parse with a message, and
// acting on that message or on the help flag is left to the caller. The built-in addresses go
// through the same parser as the user's, and one that did not parse would become an all-zero
// address.
sockaddr_in fixed(const char* text)
{
    return ParseHostPort(text).value_or(sockaddr_in{});
}

// The slash is kept: "/opt/bin/server" gives "/opt/bin/" plus the name. A path without a slash
// gives the bare name, which is then relative to the working directory.
std::string besideProgram(const std::string& programPath, const char* name)
{
    const auto slash = programPath.rfind('/');
    if (slash == std::string::npos)
        return name;
    return programPath.substr(0, slash + 1) + name;
}

// Succeeds only when the whole text is a number from low to high, both included; otherwise out
// keeps its old value. A number too big for T is an error from from_chars and does not wrap, so
// 70000 is refused for a 16-bit T.
template <typename T> bool parseNumber(std::string_view text, T& out, T low, T high)
{
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

// The text before the first '=' is the port, from 1 up, and the rest is a list of modes that add
// up. One unknown or empty mode refuses the whole text: "5000=symmetric+silent-echo" sets two
// flags, while "5000=" and "5000=symmetric+" give nothing.
std::optional<std::pair<std::uint16_t, NatPersonality>> ParseNatPersonality(std::string_view text)
{
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::uint16_t port = 0;
    if (!parseNumber<std::uint16_t>(text.substr(0, eq), port, 1, 65535))
        return std::nullopt;
    NatPersonality p;
    std::string_view modes = text.substr(eq + 1);
    while (true) {
        const auto plus = modes.find('+');
        // Without a further '+', plus is npos and substr takes all that is left, so the last mode
        // needs no case of its own.
        const std::string_view m = modes.substr(0, plus);
        if (m == "false-echo")
            p.falseEcho = true;
        else if (m == "silent-echo")
            p.silentEcho = true;
        else if (m == "silent-port-test")
            p.silentPortTest = true;
        else if (m == "silent-change-port")
            p.silentChangePort = true;
        else if (m == "silent-change-address")
            p.silentChangeAddress = true;
        else if (m == "symmetric")
            p.symmetric = true;
        else if (m == "blocked")
            p.blocked = true;
        else
            return std::nullopt;
        if (plus == std::string_view::npos)
            break;
        modes = modes.substr(plus + 1);
    }
    return std::make_pair(port, p);
}

DevServerConfig DevServerConfig::defaults(const std::string& programPath)
{
    DevServerConfig c;
    c.tcp = fixed("127.0.0.1:35000");
    c.udpFirst = fixed("127.0.0.1:4800");
    c.udpSecond = fixed("127.0.0.2:4800");
    c.udpChangePort = fixed("127.0.0.1:4801");
    c.udpChangeAddr = fixed("127.0.0.3:4800");
    c.database = besideProgram(programPath, "devserver.sqlite");
    return c;
}

// The defaults and ranges are written out by hand here and must be changed together with
// defaults() and the checks in ParseOptions.
std::string UsageText()
{
    return "usage: norvelo-devserver [options]\n"
           "  --tcp A:P              command link (default 127.0.0.1:35000)\n"
           "  --udp1 A:P             first UDP address (default 127.0.0.1:4800)\n"
           "  --udp2 A:P             second UDP address (default 127.0.0.2:4800)\n"
           "  --change-port A:P      answers the change-port test (default 127.0.0.1:4801)\n"
           "  --change-address A:P   answers the change-address test (default 127.0.0.3:4800)\n"
           "  --db FILE              account database (default devserver.sqlite beside the\n"
           "                         program; :memory: for a run without a file)\n"
           "  --light-hash           cheap password hashing, for tests only\n"
           "  --min-version N        clients below N are told a new version exists (1010)\n"
           "  --first-page N         entries in a first search page, 1..154 (100)\n"
           "  --sample-accounts N    add N made-up users to the directory (no one can log in\n"
           "                         as them), to try searching and paging; 0..100000 (0)\n"
           "  --port-file FILE       write the bound ports there once listening\n"
           "  --nat PORT=MODE[+MODE] NAT behaviour towards one client UDP port; modes:\n"
           "                         false-echo silent-echo silent-port-test silent-change-port\n"
           "                         silent-change-address symmetric blocked\n"
           "  --help\n"
           "Port 0 picks a free port.\n";
}

namespace {
// The program's own path, for the database beside it; argv[0] only when the system cannot say.
std::string programPath(const char* argv0)
{
    char buf[4096];
    // readlink adds no terminator, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        return std::string(buf, static_cast<std::size_t>(n));
    return argv0 ? argv0 : "";
}
} // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv)
{
    ParsedOptions out;
    out.config = DevServerConfig::defaults(programPath(argc > 0 ? argv[0] : nullptr));
    // Returns a copy of out, with the options read before the error still in its config; the
    // caller has to look at error before using it.
    auto fail = [&](std::string message) {
        out.error = std::move(message);
        return out;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            // Parsing goes on, so a later bad argument can set error as well; main looks at
            // showHelp first, and help wins.
            out.showHelp = true;
            continue;
        }
        if (opt == "--light-hash") {
            out.config.hashStrength = HashStrength::Light;
            continue;
        }
        // The options from here on take a value. The next argument is used as it stands, even if
        // it begins with dashes.
        if (i + 1 >= argc)
            return fail(std::string(opt) + " needs a value");
        const std::string_view value = argv[++i];
        sockaddr_in* address = nullptr;
        if (opt == "--tcp")
            address = &out.config.tcp;
        else if (opt == "--udp1")
            address = &out.config.udpFirst;
        else if (opt == "--udp2")
            address = &out.config.udpSecond;
        else if (opt == "--change-port")
            address = &out.config.udpChangePort;
        else if (opt == "--change-address")
            address = &out.config.udpChangeAddr;
        // The five address options differ only in the field they fill, so they share one parse and
        // one message.
        if (address) {
            auto a = ParseHostPort(value);
            if (!a)
                return fail(std::string(opt) +
                            ": not an IPv4 address and port: " + std::string(value));
            *address = *a;
        } else if (opt == "--db") {
            out.config.database = value;
        } else if (opt == "--port-file") {
            out.config.portFile = value;
        } else if (opt == "--min-version") {
            if (!parseNumber<std::uint16_t>(value, out.config.minClientVersion, 0, 65535))
                return fail("--min-version: not a number 0..65535");
        } else if (opt == "--first-page") {
            // The 154 in the message and in the usage text is a literal and has to follow
            // kMaxSearchReplyEntries.
            if (!parseNumber<std::size_t>(value, out.config.firstPageLimit, 1,
                                          kMaxSearchReplyEntries))
                return fail("--first-page: not a number 1..154");
        } else if (opt == "--sample-accounts") {
            if (!parseNumber<std::size_t>(value, out.config.sampleAccounts, 0, 100000))
                return fail("--sample-accounts: not a number 0..100000");
        } else if (opt == "--nat") {
            auto p = ParseNatPersonality(value);
            if (!p)
                return fail("--nat: expected PORT=MODE[+MODE...]: " + std::string(value));
            // Replaces what an earlier --nat set for the same port, so modes meant to act together
            // must be joined with '+' in one value. Different ports each keep their own entry.
            out.config.natPersonalities[p->first] = p->second;
        } else {
            return fail("unknown option " + std::string(opt));
        }
    }
    return out;
}

} // namespace norvelo::devserver
