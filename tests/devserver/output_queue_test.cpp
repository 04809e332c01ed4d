// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/output_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo::devserver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that an output queue delivers its frames unchanged through a socket that accepts only
// part of them at a time, and that it reports a closed peer. The fixture supplies a connected
// pair: the queue writes to fds[0] and the test reads from fds[1]. Both ends are non-blocking, so
// one thread can alternate between writing and draining without getting stuck.
class OutputQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        // A small socket buffer takes the queue's frames a piece at a time.
        const int size = 4096;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    void TearDown() override
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    int fds[2] = {-1, -1};
};

TEST_F(OutputQueueTest, FramesLeaveWholeAndInOrderWhenTheSocketTakesPieces)
{
    OutputQueue queue;
    Bytes expected;
    for (int i = 0; i < 300; ++i) {
        // Sizes run from 1 to 3000 and wrap: i = 81 gives 2998, i = 82 gives 35. Small and large
        // frames thus mix, and cuts fall at varying places.
        Bytes frame(static_cast<std::size_t>(1 + i * 37 % 3000));
        for (std::size_t j = 0; j < frame.size(); ++j)
            frame[j] = static_cast<std::uint8_t>(i * 7 + j);
        expected.insert(expected.end(), frame.begin(), frame.end());
        queue.push(std::move(frame));
    }
    queue.push({}); // nothing to send, nothing queued
    EXPECT_EQ(queue.size(), expected.size());

    Bytes received;
    int cutShort = 0;
    // The round limit keeps a queue that stops making progress from looping forever.
    for (int round = 0; round < 100000 && received.size() < expected.size(); ++round) {
        ASSERT_TRUE(queue.writeTo(fds[0])) << std::strerror(errno);
        if (!queue.empty())
            ++cutShort;
        std::uint8_t buf[700];
        ssize_t n;
        while ((n = recv(fds[1], buf, sizeof buf, 0)) > 0)
            received.insert(received.end(), buf, buf + n);
        // What the socket did not take stays queued: nothing is lost or sent twice.
        ASSERT_EQ(queue.size() + received.size(), expected.size());
    }
    EXPECT_GT(cutShort, 10) << "the socket took the queue in pieces";
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(received, expected);
}

TEST_F(OutputQueueTest, AClosedPeerIsAnError)
{
    OutputQueue queue;
    queue.push(Bytes(100, 1));
    close(fds[1]);
    // Marked as closed so that TearDown does not close the same descriptor twice.
    fds[1] = -1;
    EXPECT_FALSE(queue.writeTo(fds[0]));
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
} // namespace norvelo::devserver
