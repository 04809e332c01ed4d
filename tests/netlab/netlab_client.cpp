// SPDX-License-Identifier: GPL-3.0-or-later
// A headless client for the network lab: one engine with its NAT test and link machines, and a
// small command link to the development server that does what the link machines need (account,
// login, friend look-up, NAT-type exchange, direct and relay set-up). It prints what it finds:
//   NATTYPE <n>                  once the NAT test has finished
//   LINK <friend> <lan|direct|relay> <machine and state>   when a link to a friend comes up
//   PRESENCE <friend> <word>     when a keep-alive first carries his presence
// and exits 0 when every friend is linked with presence seen and the hold time has passed.

#include "netlab_command_link.h"

#include "engine/engine.h"
#include "engine/nat_rules.h"
#include "engine/nat_test.h"
#include "engine/peer_links.h"
#include "engine/user_id.h"
#include "platform/poll_reactor.h"
#include "platform/tick.h"
#include "protocol/server_commands.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace norvelo::netlab {

namespace {

using namespace std::chrono_literals;

struct Options {
    std::string server1 = "127.0.0.1";
    std::string server2 = "127.0.0.2";
    std::uint16_t port = 35353;
    std::string id;
    std::string password = "netlab1";
    std::vector<std::string> friends;
    bool natOnly = false;
    std::uint32_t number = 1; // the user number of a NAT-only run, which logs in nowhere
    int timeoutSeconds = 100;
    int holdSeconds = 12;
};

class QuietUi final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override
    {
        return 1;
    }
};

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void takeFields(FriendRecord& f, const UserRecordFields& u)
{
    f.UserNumber = u.userNumber;
    f.PublicIp = u.publicIp;
    f.PublicPort = u.publicPort;
    f.LanIp = u.lanIp;
    f.LanPort = u.lanPort;
    UsePublicAddress(f);
}

class Client {
public:
    explicit Client(Options o) : m_options(std::move(o)) {}

    int run()
    {
        std::string error;
        const auto servers = LoadServerAddresses(m_options.server1.c_str(),
                                                 m_options.server2.c_str(), &error);
        if (!servers) {
            say("ERROR " + error);
            return 2;
        }
        EngineConfig config;
        config.servers = *servers;
        config.nPort = m_options.port;
        m_engine = std::make_unique<Engine>(config, m_reactor, m_ui, m_clock);
        NatTest nat(*m_engine);
        PeerLinks links(*m_engine);
        nat.install();
        links.install();
        installCommandHooks();

        m_reactor.start();
        m_engine->StartNetwork();
        int opened = 0;
        m_reactor.invoke([&] { opened = m_engine->OpenUdpSocket(); });
        if (!opened) {
            say("ERROR cannot open UDP port " + std::to_string(m_options.port));
            return 2;
        }
        m_engine->setServerLinkState(ServerLinkState::ServerUp);
        m_engine->StartEngineThreads();

        if (m_options.natOnly)
            loggedIn(m_options.number);
        else if (!startCommandLink(servers->commandLink))
            return finish(2, "ERROR no command link to " + m_options.server1);

        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::seconds(m_options.timeoutSeconds);
        std::optional<std::chrono::steady_clock::time_point> allLinked;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            if (observe()) {
                if (m_options.natOnly)
                    return finish(0, {});
                if (!allLinked)
                    allLinked = std::chrono::steady_clock::now();
                // Stay a while, so the friend's side sees our keep-alives as well.
                if (std::chrono::steady_clock::now() - *allLinked
                    > std::chrono::seconds(m_options.holdSeconds))
                    return finish(0, {});
            }
            if (m_link && m_link->closed)
                return finish(1, "ERROR the command link closed");
        }
        return finish(1, "TIMEOUT");
    }

private:
    int finish(int code, const std::string& line)
    {
        if (!line.empty())
            say(line);
        m_engine->StopEngineThreads();
        m_link.reset();
        m_reactor.invoke([&] { m_engine->CloseUdpSocket(); });
        m_reactor.stop();
        return code;
    }

    // Prints what changed; true when there is nothing more to wait for.
    bool observe()
    {
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        if (!me)
            return false;
        if (me->NatTestState == nat_state::Finished && !m_natSaid) {
            m_natSaid = true;
            say("NATTYPE " + std::to_string(me->NatType));
            if (!m_options.natOnly)
                for (const auto& id : m_options.friends)
                    m_engine->friends().AddFriendRecord(MakeUserId(id), {});
        }
        if (m_options.natOnly)
            return m_natSaid;
        bool done = m_natSaid;
        for (const auto& id : m_options.friends) {
            const FriendRecord* f = m_engine->friends().find(MakeUserId(id));
            if (!f) {
                done = false;
                continue;
            }
            std::string how;
            if (f->LinkStateA == 21 || f->LinkStateB == 25)
                how = f->OnLan == 1 ? "lan" : "direct";
            else if (f->LinkStateA == 16 || f->LinkStateB == 31)
                how = "relay";
            if (!how.empty() && !m_linkSaid[id]) {
                m_linkSaid[id] = true;
                say("LINK " + id + " " + how + " A" + std::to_string(f->LinkStateA) + " B"
                    + std::to_string(f->LinkStateB));
            }
            if (!how.empty() && f->Presence != 0 && !m_presenceSaid[id]) {
                m_presenceSaid[id] = true;
                say("PRESENCE " + id + " " + std::to_string(f->Presence));
            }
            done = done && m_linkSaid[id] && m_presenceSaid[id];
        }
        return done;
    }

    void loggedIn(std::uint32_t number)
    {
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        me->UserNumber = number;
        me->UserId = MakeUserId(m_options.id.empty() ? "netlab" : m_options.id);
        m_engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
        m_engine->ScheduleRetry(RetryKind::RetryAddressEcho, 10, 65520, true);
        m_engine->ScheduleRetry(RetryKind::RetryNatTestTimeout, 15000, 1, true);
    }

    std::uint32_t ownNumber()
    {
        EngineLockGuard guard(m_engine->lock());
        return m_engine->localUser() ? m_engine->localUser()->UserNumber : 0;
    }

    bool startCommandLink(const sockaddr_in& to)
    {
        m_link = std::make_unique<CommandLink>();
        if (!m_link->connect(to))
            return false;
        m_link->start([this](const Frame& frame) { onFrame(frame); });
        CreateAccountRequest account;
        account.userId = MakeUserId(m_options.id);
        account.password = *MakePasswordField(m_options.password);
        m_link->send(account);
        return true;
    }

    void installCommandHooks()
    {
        EngineHooks& h = m_engine->hooks;
        h.SendServerKeepAlive = [this] {
            if (m_link)
                m_link->send(KeepAlive{ownNumber(), MakeUserId(m_options.id)});
        };
        h.RequestFriendInfo = [this](const UserIdBytes& id) {
            std::uint32_t number = 0;
            {
                EngineLockGuard guard(m_engine->lock());
                const FriendRecord* f = m_engine->friends().find(id);
                if (!f)
                    return;
                number = f->UserNumber;
            }
            m_link->send(GetFriendInfoRequest{ownNumber(), number, id});
        };
        h.QueryFriendNatType = [this](std::uint32_t number) {
            m_link->send(NatTypeQuery{ownNumber(), number});
        };
        h.RequestDirectConnect = [this](const UserIdBytes& id) {
            DirectConnectRequest m;
            {
                EngineLockGuard guard(m_engine->lock());
                const FriendRecord* f = m_engine->friends().find(id);
                if (!f)
                    return;
                m = DirectConnectRequest{0, f->UserNumber, id,
                                         static_cast<std::uint8_t>(f->OnLan == 1 ? 1 : 0)};
            }
            m.ownNumber = ownNumber();
            m_link->send(m);
        };
        h.RequestRelayConnect = [this](const UserIdBytes& id) {
            std::uint32_t number = 0;
            {
                EngineLockGuard guard(m_engine->lock());
                const FriendRecord* f = m_engine->friends().find(id);
                if (!f)
                    return;
                number = f->UserNumber;
            }
            m_link->send(RelayConnectRequest{ownNumber(), number});
        };
    }

    // What the link machines need of the server's replies and pushes.
    void onFrame(const Frame& frame)
    {
        const Body body(frame.body);
        const UserIdBytes ownId = MakeUserId(m_options.id);
        switch (static_cast<ServerCommand>(frame.command)) {
        case ServerCommand::CmdCreateAccountReply: {
            LoginRequest login;
            login.userId = ownId;
            login.password = *MakePasswordField(m_options.password);
            m_link->send(login);
            return;
        }
        case ServerCommand::CmdLoginReply: {
            const auto m = ParseLoginReply(body);
            if (!m || m->result != static_cast<std::uint8_t>(LoginResult::Ok)) {
                say("ERROR login refused");
                return;
            }
            loggedIn(m->userNumber);
            return;
        }
        default:
            break;
        }

        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        if (!me || me->UserNumber == 0)
            return;
        const std::uint32_t own = me->UserNumber;
        FriendTable& table = m_engine->friends();
        switch (static_cast<ServerCommand>(frame.command)) {
        case ServerCommand::CmdGetFriendInfo:
        case ServerCommand::CmdDirectConnectReply: {
            const auto m = ParseFriendInfo(body);
            if (!m || m->addressee != own || SameUserId(m->user.userId, ownId))
                return;
            FriendRecord* f = table.find(m->user.userId);
            if (!f)
                return;
            const bool lookUp = frame.command == ToWord(ServerCommand::CmdGetFriendInfo);
            if (lookUp && f->LinkStateA != 4)
                return;
            f->Status = m->status;
            takeFields(*f, m->user);
            if (lookUp)
                f->LinkStateA = 5;
            else if (f->LinkStateA == 17)
                f->LinkStateA = 18;
            return;
        }
        case ServerCommand::CmdDirectConnectNotify: {
            const auto m = ParseDirectConnectNotify(body);
            if (!m || m->addressee != own || SameUserId(m->user.userId, ownId))
                return;
            if (FriendRecord* f = table.find(m->user.userId)) {
                takeFields(*f, m->user);
                f->LinkStateB = 23;
            }
            return;
        }
        case ServerCommand::CmdNatTypeQuery: {
            const auto m = ParseNatTypeQuery(body);
            if (m && m->addresseeNumber == own && me->NatTestState == nat_state::Finished)
                m_link->send(NatTypeAnswer{own, m->askerNumber,
                                           static_cast<std::uint8_t>(me->NatType)});
            return;
        }
        case ServerCommand::CmdNatTypeAnswer: {
            const auto m = ParseNatTypeAnswer(body);
            if (!m || m->askerNumber != own)
                return;
            FriendRecord* f = table.findByNumber(m->answererNumber);
            if (f && f->LinkStateA == 6) {
                f->NatType = m->natType;
                f->DirectAllowed = DirectAllowedRule(me->NatType, m->natType);
                f->LinkStateA = 7;
            }
            return;
        }
        case ServerCommand::CmdRelayConnect: {
            const auto m = ParseRelayConnectNotify(body);
            if (!m || m->addressee != own || SameUserId(m->user.userId, ownId))
                return;
            if (FriendRecord* f = table.find(m->user.userId)) {
                takeFields(*f, m->user);
                f->LinkStateB = 26;
            }
            return;
        }
        case ServerCommand::CmdRelayReady: {
            const auto m = ParseRelayReady(body);
            if (!m || m->addressee != own)
                return;
            FriendRecord* f = table.findByNumber(m->friendNumber);
            if (f && f->LinkStateA == 12) {
                f->RelayTargetA = m->relay;
                f->LinkStateA = 13;
            }
            return;
        }
        default:
            return;
        }
    }

    Options m_options;
    SystemClock m_clock;
    QuietUi m_ui;
    PollReactor m_reactor;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<CommandLink> m_link;
    bool m_natSaid = false;
    std::map<std::string, bool> m_linkSaid;
    std::map<std::string, bool> m_presenceSaid;
};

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
        std::fprintf(stderr,
                     "usage: norvelo-netlab-client [--server1 A] [--server2 B] [--port N] "
                     "(--nat-only [--number N] | --id ID [--friend ID]...) [--timeout S] "
                     "[--hold S]\n");
        return 2;
    }
    return norvelo::netlab::Client(std::move(options)).run();
}
