// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The classification of the address translation in front of this client: a short exchange
// with the server's two addresses after the first login, ending in a NatType that decides,
// with each friend's, whether the two may try a direct path.

#include "engine/machine_states.h"
#include "engine/nat_rules.h"

#include <cstdint>

namespace norvelo {

class Engine;
struct Received;
class EngineLockGuard;

class NatTest {
public:
    explicit NatTest(Engine& engine)
        : m_engine(engine)
    {}
    NatTest(const NatTest&) = delete;
    NatTest& operator=(const NatTest&) = delete;

    // Fills the CP thread's step and registers the replies' receive cases and the actions of
    // the test's resends and time-out and of the address echo. The object must outlive the
    // engine's threads and socket.
    void install();

    // CP thread, every 200 ms; takes EngineLock.
    void StepNatTest();

    // What every successful login does: the address echo starts (the test's first datagram and
    // the server keep-alive), and the first step's time-out is set, which does nothing once the
    // test has finished. Takes EngineLock.
    static void StartAfterLogin(Engine& engine);

private:
    void registerRetryActions();
    void onAddressEcho(const Received& r, EngineLockGuard& guard);
    void onChangeAddress(const Received& r, EngineLockGuard& guard);
    void onTestPort(const Received& r, EngineLockGuard& guard);
    void onChangePort(const Received& r, EngineLockGuard& guard);

    Engine& m_engine;
};

} // namespace norvelo
