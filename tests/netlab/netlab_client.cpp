// SPDX-License-Identifier: GPL-3.0-or-later
// A headless client for the network lab: one engine with its NAT test, link machines and the
// command link to the development server; it creates its account and logs in, then waits for
// its friends' links. It prints what it finds:
//   NATTYPE <n>                  once the NAT test has finished
//   LINK <friend> <lan|direct|relay> <machine and state>   when a link to a friend comes up
//   PRESENCE <friend> <word>     when a keep-alive first carries his presence
// and exits 0 when every friend is linked with presence seen and the hold time has passed.

#include "client/client.h"
#include "engine/user_id.h"
#include "media/audio_backend.h"
#include "media/sound_player.h"
#include "platform/poll_reactor.h"
#include "platform/tick.h"
#include "protocol/server_commands.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

namespace norvelo::netlab {

namespace {

using namespace std::chrono_literals;

// The settings of one run, filled in by parse. The defaults suit a lab on the loopback addresses,
// except for id: it starts empty, and a run that logs in is refused without a valid one.
struct Options {
    std::string server1 = "127.0.0.1";
    std::string server2 = "127.0.0.2";
    std::uint16_t port = 35353;
    std::string id;
    std::string password = "netlab1";
    std::vector<std::string> friends;
    // Ends the run as soon as the NAT test has finished. No command link is made then, and friends
    // and holdSeconds have no effect.
    bool natOnly = false;
    std::uint32_t number = 1; // the user number of a NAT-only run, which logs in nowhere
    // Counted from the end of the login, which has waits of its own. The hold time must fit inside
    // it too: with 100 and 12, both lines for every friend must be out within about 88 seconds, or
    // the run ends as a timeout.
    int timeoutSeconds = 100;
    int holdSeconds = 12;
};

// Takes the engine's UI messages and drops them. send answers 1 at once, so no caller is held up
// by a dialog that nobody would close.
class QuietUi final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override
    {
        return 1;
    }
};

// Flushes after each line, because stdout is block buffered when it goes to a pipe or file, and a
// script that reads it would otherwise see the lines only at exit.
void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Drives one client from the main thread. run builds it and brings it to the logged-in state, then
// polls observe until the work is done or time is up. Calls that touch the socket or the command
// link go through m_reactor.invoke; engine records are read and written under the engine lock.
class HeadlessClient {
public:
    explicit HeadlessClient(Options o)
        : m_options(std::move(o))
    {}

    // Returns the exit code of the program: 0 when observe has reported success, 1 for a timeout,
    // a failed account or login step or a lost command link, and 2 when the addresses, the UDP
    // port or the command link cannot be set up.
    int run()
    {
        std::string error;
        const auto servers =
            LoadServerAddresses(m_options.server1.c_str(), m_options.server2.c_str(), &error);
        // Returns directly, because finish needs m_engine, which is still null here.
        if (!servers) {
            say("ERROR " + error);
            return 2;
        }
        EngineConfig config;
        config.servers = *servers;
        config.nPort = m_options.port;
        // The client as the program assembles it, without devices: the lab looks only at links.
        ClientOptions options;
        options.config = config;
        options.dataFolder = std::filesystem::temp_directory_path();
        options.audio = std::move(makeAudioBackend("null").value());
        options.soundOutput = makeNullSoundOutput();
        options.commandLink = !m_options.natOnly;
        m_client = std::make_unique<Client>(std::move(options), m_reactor, m_ui, m_clock);
        // This pointer and m_link are borrowed from m_client and must not be used once finish has
        // destroyed it.
        m_engine = &m_client->engine();
        // In a NAT-only run m_link stays null, which also switches off the check for a lost link
        // in the loop below.
        if (m_client->hasServerLink())
            m_link = &m_client->serverLink();

        m_reactor.start();
        m_reactor.invoke([&] { m_engine->StartNetwork(); });
        if (m_options.natOnly) {
            int opened = 0;
            // opened is read right after the call, so this relies on invoke returning only when
            // the lambda has run; post would not do.
            m_reactor.invoke([&] { opened = m_engine->OpenUdpSocket(); });
            if (!opened) {
                say("ERROR cannot open UDP port " + std::to_string(m_options.port));
                return finish(2, {});
            }
            // No server will move the state forward in this mode, so it is set by hand: ServerUp
            // here, then ServerLoggedIn in loggedIn.
            m_engine->setServerLinkState(ServerLinkState::ServerUp);
            m_engine->StartEngineThreads();
            loggedIn(m_options.number);
        } else if (const int failed = logIn(); failed != 0) {
            // logIn has already gone through finish on each failing path, so the client is gone
            // and only the code is passed on.
            return failed;
        }

        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(m_options.timeoutSeconds);
        // Set the first time observe returns true and not cleared afterwards, so the hold time
        // counts from that moment. The exit itself still needs a pass in which observe returns
        // true.
        std::optional<std::chrono::steady_clock::time_point> allLinked;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            if (observe()) {
                if (m_options.natOnly)
                    return finish(0, {});
                if (!allLinked)
                    allLinked = std::chrono::steady_clock::now();
                // Stay a while, so the friend's side sees our keep-alives as well.
                if (std::chrono::steady_clock::now() - *allLinked >
                    std::chrono::seconds(m_options.holdSeconds))
                    return finish(0, {});
            }
            // The states are compared by rank: after a login, any state below ServerUp means that
            // the link was lost.
            if (m_link && m_engine->serverLinkState() < ServerLinkState::ServerUp)
                return finish(1, "ERROR the command link closed");
        }
        return finish(1, "TIMEOUT");
    }

private:
    // The one way out once the client exists. The engine threads stop before the engine is
    // destroyed under them, and the reactor stops last because invoke needs it running. Some paths
    // come here before StartEngineThreads was called, so StopEngineThreads must cope with that.
    int finish(int code, const std::string& line)
    {
        if (!line.empty())
            say(line);
        m_engine->StopEngineThreads();
        // The command link and the socket belong to the reactor's thread.
        m_reactor.invoke([&] { m_client.reset(); });
        m_reactor.stop();
        return code;
    }

    // Looks every 20 ms, for at most 15 seconds. The match is exact, not "at least", so a caller
    // waits for each state in turn before it sends the command that leads to the next.
    bool waitState(ServerLinkState state)
    {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            if (m_engine->serverLinkState() == state)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Through the command link: the link comes up, the account is made and the user logs in.
    // 0 once logged in, else the exit code of the run.
    int logIn()
    {
        if (!waitState(ServerLinkState::ServerUp))
            return finish(2, "ERROR no command link to " + m_options.server1);
        // Zero means that no socket is bound. Unlike the NAT-only path, this one does not call
        // OpenUdpSocket itself and only checks the outcome.
        if (m_engine->boundUdpPort() == 0)
            return finish(2, "ERROR cannot open UDP port " + std::to_string(m_options.port));
        m_engine->StartEngineThreads();

        CreateAccountRequest account;
        account.userId = MakeUserId(m_options.id);
        // The field has no value for an empty password or one above 16 characters. The dereference
        // relies on the default in Options, which parse offers no way to change.
        account.password = *MakePasswordField(m_options.password);
        m_reactor.invoke([&] { m_link->SendCreateAccount(account); });
        // Only the arrival of a reply counts here, not what it says; whether the account can be
        // used shows at the login.
        if (!waitState(ServerLinkState::ServerAccountReplied))
            return finish(1, "ERROR no account reply");

        // Widens char by char, which gives the right text for ASCII only.
        const std::u16string id(m_options.id.begin(), m_options.id.end());
        const std::u16string password(m_options.password.begin(), m_options.password.end());
        m_reactor.invoke([&] {
            m_link->SetLoginUserId(id);
            m_link->SendLogin(id, password);
        });
        if (!waitState(ServerLinkState::ServerLoggedIn))
            return finish(1, "ERROR login refused");
        return 0;
    }

    // Prints what changed; true when there is nothing more to wait for.
    bool observe()
    {
        // Held for the whole pass, since the engine's threads are running; me and the friend
        // records are used only under it.
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        if (!me)
            return false;
        // m_natSaid lets this block run once, so the friends are added a single time and only
        // after the NAT type is known.
        if (me->NatTestState == NatTestState::Finished && !m_natSaid) {
            m_natSaid = true;
            say("NATTYPE " + std::to_string(me->NatType));
            if (!m_options.natOnly)
                for (const auto& id : m_options.friends)
                    m_engine->friends().AddFriendRecord(MakeUserId(id), {});
        }
        if (m_options.natOnly)
            return m_natSaid;
        // With no friends the loop below does not run, and the end of the NAT test alone completes
        // the run.
        bool done = m_natSaid;
        for (const auto& id : m_options.friends) {
            const FriendRecord* f = m_engine->friends().find(MakeUserId(id));
            if (!f) {
                done = false;
                continue;
            }
            std::string how;
            // A direct path is looked at first, so a friend who has a relay path as well is
            // reported as lan or direct.
            if (HasDirectPath(*f))
                how = f->OnLan == 1 ? "lan" : "direct";
            else if (HasRelayPath(*f))
                how = "relay";
            // The map starts each friend at false. The line is printed for the first path seen, so
            // a later move from relay to direct prints nothing.
            if (!how.empty() && !m_linkSaid[id]) {
                m_linkSaid[id] = true;
                say("LINK " + id + " " + how + " A" +
                    std::to_string(static_cast<std::uint32_t>(f->LinkStateA)) + " B" +
                    std::to_string(static_cast<std::uint32_t>(f->LinkStateB)));
            }
            // A presence of 0 is taken as not yet received, and it is looked at only while there
            // is a path.
            if (!how.empty() && f->Presence != 0 && !m_presenceSaid[id]) {
                m_presenceSaid[id] = true;
                say("PRESENCE " + id + " " + std::to_string(f->Presence));
            }
            // Rests on what was printed, not on the present state: a link that drops after both
            // lines still counts as done while the friend's record exists.
            done = done && m_linkSaid[id] && m_presenceSaid[id];
        }
        return done;
    }

    // Brings the engine to the logged-in state without a server. The number and id are written
    // before the NAT test starts, and the lock is held throughout.
    void loggedIn(std::uint32_t number)
    {
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        me->UserNumber = number;
        me->UserId = MakeUserId(m_options.id.empty() ? "netlab" : m_options.id);
        m_engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
        NatTest::StartAfterLogin(*m_engine);
    }

    Options m_options;
    SystemClock m_clock;
    QuietUi m_ui;
    PollReactor m_reactor;
    // Declared after the clock, the UI and the reactor it refers to, so that it is destroyed
    // before them.
    std::unique_ptr<Client> m_client;
    Engine* m_engine = nullptr;
    ServerLink* m_link = nullptr;
    bool m_natSaid = false;
    std::map<std::string, bool> m_linkSaid;
    std::map<std::string, bool> m_presenceSaid;
};

// Apart from --nat-only, every option takes the next argument as its value. Returns false for an
// unknown option, a missing value, or a run with login that has no valid id.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--nat-only") {
            o.natOnly = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        // Takes the argument as it stands, even if it starts with dashes, and steps over it.
        const std::string value = argv[++i];
        if (opt == "--server1")
            o.server1 = value;
        else if (opt == "--server2")
            o.server2 = value;
        else if (opt == "--port")
            o.port = static_cast<std::uint16_t>(std::stoul(value));
        else if (opt == "--id")
            o.id = value;
        else if (opt == "--friend")
            o.friends.push_back(value);
        else if (opt == "--number")
            o.number = static_cast<std::uint32_t>(std::stoul(value));
        else if (opt == "--timeout")
            o.timeoutSeconds = std::stoi(value);
        else if (opt == "--hold")
            o.holdSeconds = std::stoi(value);
        else
            return false;
    }
    return o.natOnly || IsValidUserId(o.id);
}

} // namespace

} // namespace norvelo::netlab

int main(int argc, char** argv)
{
    norvelo::netlab::Options options;
    if (!norvelo::netlab::parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: norvelo-netlab-client [--server1 A] [--server2 B] [--port N] "
                             "(--nat-only [--number N] | --id ID [--friend ID]...) [--timeout S] "
                             "[--hold S]\n");
        return 2;
    }
    return norvelo::netlab::HeadlessClient(std::move(options)).run();
}
