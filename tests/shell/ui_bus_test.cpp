// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui_bus.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace norvelo {
namespace {

// Checks how UiBus carries messages from worker threads to a handler on the GUI thread. Each test
// wires a recording handler to a fresh bus and then posts or sends, from a plain std::thread or
// from the GUI thread itself. What a worker posts or sends reaches the handler only while the GUI
// thread serves its Qt events, so the tests either pump those events or hold them back to keep a
// sender blocked.
constexpr std::chrono::seconds kWait{5};

class RecordingHandler final : public UiMessageHandler {
public:
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        // Once a call has come in on another thread the flag stays false, so one check at the end
        // covers every message.
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        received.push_back(m);
        // Ten times wParam differs from the -1 the tests start with and the 0 of a closed bus: 7
        // gives 70.
        return static_cast<std::intptr_t>(m.wParam) * 10;
    }
    std::vector<UiMessage> received;
    bool onGuiThread = true;
};

TEST(UiBus, PostsFromAWorkerArriveInOrderOnTheGuiThreadWithCopiedPayloads)
{
    UiBus bus;
    RecordingHandler handler;
    bus.setHandler(&handler);
    std::thread worker([&] {
        for (std::uintptr_t i = 0; i < 50; ++i) {
            std::uint8_t stackBytes[2] = {static_cast<std::uint8_t>(i), 0xAB};
            bus.post(UiMsg::WM_SERVER_LINK_UP, i, 0, stackBytes);
            stackBytes[0] = 0xFF; // the bus must have copied the bytes already
        }
    });
    // Joining before pumping works because post does not wait for the handler; with send the same
    // order would hang.
    worker.join();
    ASSERT_TRUE(test::pumpUntil([&] { return handler.received.size() == 50; }, kWait));
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(handler.received[i].wParam, i);
        ASSERT_EQ(handler.received[i].payload.size(), 2u);
        EXPECT_EQ(handler.received[i].payload[0], static_cast<std::uint8_t>(i));
    }
    EXPECT_TRUE(handler.onGuiThread);
}

TEST(UiBus, SendFromAWorkerWaitsForTheHandlerAndReturnsItsResult)
{
    UiBus bus;
    RecordingHandler handler;
    bus.setHandler(&handler);
    std::atomic<std::intptr_t> result{-1};
    std::thread worker([&] { result = bus.send(UiMsg::WM_REFRESH_FRIEND_LIST, 7, 0); });
    // Nothing can have been handled before the GUI thread runs its events.
    EXPECT_TRUE(handler.received.empty());
    // The pumping must come before the join: the worker sits in send until this thread runs its
    // events.
    ASSERT_TRUE(test::pumpUntil([&] { return result.load() != -1; }, kWait));
    worker.join();
    EXPECT_EQ(result.load(), 70);
    ASSERT_EQ(handler.received.size(), 1u);
    EXPECT_TRUE(handler.onGuiThread);
}

TEST(UiBus, SendOnTheGuiThreadRunsTheHandlerAtOnce)
{
    UiBus bus;
    RecordingHandler handler;
    bus.setHandler(&handler);
    EXPECT_EQ(bus.send(UiMsg::WM_LOGGED_IN, 3, 0), 30);
    EXPECT_EQ(handler.received.size(), 1u);
}

TEST(UiBus, CloseReleasesABlockedSenderAndLaterMessagesAreDropped)
{
    UiBus bus;
    RecordingHandler handler;
    bus.setHandler(&handler);
    std::atomic<std::intptr_t> result{-1};
    std::thread worker([&] { result = bus.send(UiMsg::WM_REFRESH_FRIEND_LIST, 7, 0); });
    // The GUI thread does not run its events (it is busy shutting down) but closes the bus.
    QThread::msleep(20);
    // Closing is what lets the blocked send return, with 0, so it has to precede the join.
    bus.close();
    worker.join();
    EXPECT_EQ(result.load(), 0);

    bus.post(UiMsg::WM_SERVER_LINK_UP, 1, 0);
    std::thread late([&] { result = bus.send(UiMsg::WM_REFRESH_FRIEND_LIST, 2, 0); });
    late.join();
    EXPECT_EQ(result.load(), 0);
    // Serving the events now would deliver anything still queued, from the released send as well
    // as from the late post.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handler.received.empty());
}

} // namespace
} // namespace norvelo
