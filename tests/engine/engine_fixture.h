// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/engine.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace norvelo::test {

inline ServerAddresses loopbackServers()
{
    return *LoadServerAddresses("127.0.0.1", "127.0.0.2");
}

// An engine in virtual time whose threads are not started: tests drive its steps by hand.
// Its reactor is not running, so work posted to the interface thread waits in its queue.
class EngineFixture : public ::testing::Test {
protected:
    EngineConfig config()
    {
        EngineConfig c;
        c.servers = loopbackServers();
        c.bindIp = htonl(INADDR_LOOPBACK);
        c.nPort = 0;
        return c;
    }
    void SetUp() override
    {
        engine = std::make_unique<Engine>(config(), reactor, ui, clock);
        ASSERT_EQ(engine->StartNetwork(), 1);
    }

    LocalUserRecord& me() { return *engine->localUser(); }
    FriendRecord& addFriend(const char* id, std::uint32_t number)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId(id), {});
        FriendRecord& f = *engine->friends().find(MakeUserId(id));
        f.UserNumber = number;
        return f;
    }

    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
};

} // namespace norvelo::test
