// SPDX-License-Identifier: GPL-3.0-or-later
// Two engines with their threads running send files to each other over loopback UDP, through
// a relay that loses, duplicates and reorders datagrams with a fixed seed.
#include "fakes/lossy_relay.h"
#include "fakes/transfer_party.h"
#include "protocol/wire.h"
#include "support/wait.h"
#include "transfer/transfer_datagrams.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace norvelo::test {

namespace {

using namespace std::chrono_literals;
using Digest = std::array<unsigned char, crypto_hash_sha256_BYTES>;

// Sends files from alice's FileTransfer to bob's and checks three things: the states on both
// sides, what the windows were told, and the bytes on disk. The fixture makes a scratch folder,
// and connect() must run before the first offer, since it creates the relay and starts the engine
// threads. offerAndSave() then carries a transfer to the point where the save name is chosen. From
// there the threads do the work and the tests poll with waitUntil. Source files are generated from
// their size alone, and copies are compared with them by SHA-256 digest.
Digest digestOf(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::array<char, 65536> buffer{};
    // The last read comes back short and puts the stream in a failed state, so the count must come
    // from gcount() and not from the buffer size. A file of exactly 65536 bytes takes a second
    // read that adds 0 bytes.
    while (in) {
        in.read(buffer.data(), buffer.size());
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    Digest d{};
    crypto_hash_sha256_final(&state, d.data());
    return d;
}

// Loss and duplicate are fractions of 1, so 0.05 means one datagram in twenty. connect() hands all
// three values to the relay unchanged.
struct Path {
    double loss;
    double duplicate;
    int maxDelayMs;
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps runs side by side apart. For a parameterised test the name holds a
        // slash, as in ".../Bytes1Loss5", so this path is nested and its parents have to be
        // created too.
        dir = std::filesystem::temp_directory_path() /
              ("norvelo_transfer_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A copy left by an earlier process with the same id would spoil the checks on which files
        // exist.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "out");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Each side knows the other only by the relay's address, so their traffic has to cross it. The
    // relay is built first because befriend() needs its addresses, and it gets the real ones in
    // start() before either engine runs. With aliceIsFriend false, only Bob's view of Alice
    // changes.
    void connect(const Path& path, std::uint32_t seed, bool aliceIsFriend = true)
    {
        relay = std::make_unique<LossyRelay>(seed, path.loss, path.duplicate, path.maxDelayMs);
        alice.befriend(bob, relay->addressFacingA());
        bob.befriend(alice, relay->addressFacingB(), aliceIsFriend);
        relay->start(alice.at, bob.at);
        alice.engine->StartEngineThreads();
        bob.engine->StartEngineThreads();
    }

    std::filesystem::path makeFile(const std::string& name, std::size_t size)
    {
        const auto p = dir / name;
        std::ofstream out(p, std::ios::binary);
        std::vector<char> bytes(size);
        // Unsigned arithmetic wraps at 32 bits, so one size gives the same bytes in every run.
        std::uint32_t x = static_cast<std::uint32_t>(size) * 2654435761u + 1;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
            // steps.
            b = static_cast<char>(x >> 16);
        }
        // The stream is flushed and closed when the function returns, so the caller gets a
        // complete file to offer.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // Lists the statuses in the order the windows got them, as enum numbers, for failure messages.
    std::string shownStatuses() const
    {
        std::string out = "sender:";
        for (const auto s : alice.view.sendStatuses())
            out += " " + std::to_string(static_cast<int>(s));
        out += " receiver:";
        for (const auto s : bob.view.recvStatuses())
            out += " " + std::to_string(static_cast<int>(s));
        return out;
    }

    // Whether the window shows `status` last within a moment: a window hears of a state just
    // after it changes.
    bool senderShows(SendStatus status)
    {
        return waitUntil(
            [&] {
                const auto shown = alice.view.sendStatuses();
                // An empty list counts as "not yet", since back() needs at least one element.
                return !shown.empty() && shown.back() == status;
            },
            5s);
    }
    bool receiverShows(RecvStatus status)
    {
        return waitUntil(
            [&] {
                const auto shown = bob.view.recvStatuses();
                return !shown.empty() && shown.back() == status;
            },
            5s);
    }

    // Offers the file and has Bob save it under `saveAs` in his folder.
    void offerAndSave(const std::filesystem::path& file, const std::string& saveAs)
    {
        // ASSERT macros return from the function they stand in, which must therefore be void. A
        // failure here ends this helper, not the test body that called it.
        ASSERT_EQ(alice.transfer->startSend(u"bob", file), FileTransfer::StartResult::Started);
        ASSERT_TRUE(
            waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Asking; }, 30s));
        // The window hears of the offer just after the state changes.
        EXPECT_TRUE(
            waitUntil([&] { return bob.ui.of(UiMsg::WM_FILE_OFFER_ARRIVED).size() == 1u; }, 5s));
        ASSERT_EQ(bob.transfer->chooseSave(dir / "out" / saveAs), "");
    }

    TransferParty alice{ip("127.0.0.31"), "alice", 3001};
    TransferParty bob{ip("127.0.0.32"), "bob", 3002};
    // Null until connect() runs. Declared after the parties, it is destroyed before them.
    std::unique_ptr<LossyRelay> relay;
    std::filesystem::path dir;
};

struct SizeCase {
    std::size_t size;
    Path path;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.size << " bytes, loss " << c.path.loss;
}

class TransferSizes : public TransferTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TransferSizes, FileArrivesByteIdenticalAndBothSidesEndCleanly)
{
    const auto [size, path] = GetParam();
    // The seed follows from the size: 1025 gives 7025 and 20 MiB (20971520 bytes) gives 7520.
    // Cases of one size share a seed whatever their loss.
    connect(path, 7000 + static_cast<std::uint32_t>(size % 1000));
    const auto file = makeFile("source.bin", size);
    offerAndSave(file, "copy.bin");
    // One second more for each full 100000 bytes: 20971520 bytes get 60 + 209 = 269 seconds.
    const auto limit = std::chrono::seconds(60 + size / 100000);
    // A busy flag at 0 before the windows are closed means that side gave up. Waiting for this as
    // well ends a broken run at once instead of after the whole limit, and the assertion below
    // then reports the states.
    const auto ended = [&] {
        return bob.engine->FileRecvBusy == 0 || alice.engine->FileSendBusy == 0;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return ended() || (bob.transfer->recvState() == FileRecvState::Received &&
                               alice.transfer->sendState() == FileSendState::Sent);
        },
        limit));
    ASSERT_FALSE(ended()) << "sender " << static_cast<int>(alice.transfer->sendState())
                          << " receiver " << static_cast<int>(bob.transfer->recvState())
                          << " shown " << shownStatuses();
    EXPECT_EQ(digestOf(dir / "out" / "copy.bin"), digestOf(file));
    // A file that cannot be opened has the same digest as an empty one, so at size 0 the digests
    // alone prove little. file_size() throws if the copy is missing.
    EXPECT_EQ(std::filesystem::file_size(dir / "out" / "copy.bin"), size);
    // Data is collected under the ".part" name, which must be gone once the file is whole.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "copy.bin.part"));
    EXPECT_TRUE(senderShows(SendStatus::Sent)) << shownStatuses();
    EXPECT_TRUE(receiverShows(RecvStatus::Received)) << shownStatuses();
    // The exact list shows that lost and repeated datagrams cause no extra status. It is compared
    // only after senderShows() has waited for the last entry.
    EXPECT_EQ(alice.view.sendStatuses(),
              (std::vector<SendStatus>{SendStatus::Sending, SendStatus::Sent}));
    // Of the sizes below, only 307207 and 20971520 bytes pass this bound. The others, at most 1025
    // bytes, may finish without any progress being shown.
    if (size > 100000) {
        EXPECT_FALSE(alice.view.sendProgress().empty());
        EXPECT_GT(bob.view.recvProgress().size(), 2u);
    }

    // Both users close their windows: each side ends without an error. (A late end request
    // may leave a state behind an ended transfer; the busy flags tell that it ended.)
    alice.transfer->sendWindowClosed();
    bob.transfer->receiveWindowClosed();
    ASSERT_TRUE(waitUntil(
        [&] { return bob.engine->FileRecvBusy == 0 && alice.engine->FileSendBusy == 0; }, 30s))
        << "sender " << static_cast<int>(alice.transfer->sendState()) << " receiver "
        << static_cast<int>(bob.transfer->recvState()) << " shown " << shownStatuses();
    // Closing the window after the end must not put an error behind the final status.
    EXPECT_TRUE(senderShows(SendStatus::Sent)) << shownStatuses();
    EXPECT_TRUE(receiverShows(RecvStatus::Received)) << shownStatuses();
}

constexpr Path kClean{0, 0, 0};
constexpr Path kFivePercent{0.05, 0.02, 1};
constexpr Path kTenPercent{0.10, 0.02, 1};
constexpr std::size_t kLarge = 20 * 1024 * 1024;

// The sizes cover the edges: nothing, one byte, both sides of 1024, and 307207, which leaves a
// remainder of 7 when divided by 1024.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TransferSizes,
    ::testing::Values(SizeCase{0, kClean}, SizeCase{1, kClean}, SizeCase{1024, kClean},
                      SizeCase{1025, kClean}, SizeCase{kLarge, kClean}, SizeCase{0, kFivePercent},
                      SizeCase{1, kFivePercent}, SizeCase{1024, kFivePercent},
                      SizeCase{1025, kFivePercent}, SizeCase{kLarge, kFivePercent},
                      SizeCase{1, kTenPercent}, SizeCase{1025, kTenPercent},
                      SizeCase{300 * 1024 + 7, kTenPercent}, SizeCase{kLarge, kTenPercent}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        // GoogleTest wants unique names without punctuation, so the loss appears as a whole
        // percentage: 1025 bytes at 0.05 become "Bytes1025Loss5". Two cases with equal size and
        // loss would clash, even if their delay differed.
        return "Bytes" + std::to_string(info.param.size) + "Loss" +
               std::to_string(static_cast<int>(info.param.path.loss * 100));
    });

TEST_F(TransferTest, ReceiverCancelEndsTheSenderWithAnErrorAndKeepsThePart)
{
    connect(kFivePercent, 11);
    // The file is large so that the cancel falls in the middle of the transfer; a small one could
    // be complete first.
    const auto file = makeFile("big.bin", 8 * 1024 * 1024);
    offerAndSave(file, "big.bin");
    ASSERT_TRUE(
        waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Receiving; }, 30s));
    bob.transfer->receiveWindowClosed();
    ASSERT_TRUE(waitUntil(
        [&] { return alice.engine->FileSendBusy == 0 && bob.engine->FileRecvBusy == 0; }, 30s));
    EXPECT_TRUE(senderShows(SendStatus::Error)) << shownStatuses();
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "big.bin.part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "big.bin"));
}

TEST_F(TransferTest, SenderCancelEndsTheReceiverWithAnError)
{
    connect(kFivePercent, 12);
    const auto file = makeFile("big.bin", 8 * 1024 * 1024);
    offerAndSave(file, "big.bin");
    ASSERT_TRUE(
        waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Receiving; }, 30s));
    alice.transfer->sendWindowClosed();
    ASSERT_TRUE(waitUntil(
        [&] { return alice.engine->FileSendBusy == 0 && bob.engine->FileRecvBusy == 0; }, 30s));
    EXPECT_TRUE(receiverShows(RecvStatus::Error)) << shownStatuses();
    // A second file can be offered right away.
    EXPECT_EQ(alice.transfer->startSend(u"bob", file), FileTransfer::StartResult::Started);
}

TEST_F(TransferTest, CancelBeforeSaveDeclinesTheOffer)
{
    connect(kClean, 13);
    const auto file = makeFile("small.bin", 5000);
    ASSERT_EQ(alice.transfer->startSend(u"bob", file), FileTransfer::StartResult::Started);
    // The first offer is still open, so a second send is refused until the busy flag clears.
    EXPECT_EQ(alice.transfer->startSend(u"bob", file), FileTransfer::StartResult::Busy);
    ASSERT_TRUE(waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Asking; }, 30s));
    bob.transfer->receiveWindowClosed();
    ASSERT_TRUE(waitUntil([&] { return alice.engine->FileSendBusy == 0; }, 30s));
    EXPECT_TRUE(senderShows(SendStatus::Error)) << shownStatuses();
    // Error is the only entry: Sending is not shown for an offer that was never accepted.
    EXPECT_EQ(alice.view.sendStatuses(), std::vector<SendStatus>{SendStatus::Error});
}

TEST_F(TransferTest, OfferFromSomeoneWhoIsNotAFriendIsIgnored)
{
    connect(kClean, 14, false);
    const auto file = makeFile("small.bin", 5000);
    ASSERT_EQ(alice.transfer->startSend(u"bob", file), FileTransfer::StartResult::Started);
    // Reads the retry table under the engine lock, because the engine's threads are running. No
    // entry counts as 0 sends.
    const auto offersSent = [&] {
        EngineLockGuard guard(alice.engine->lock());
        RetryTable* t = alice.engine->retryTable();
        const auto i = t->find(static_cast<std::uint8_t>(RetryKind::RetryFileOffer), {});
        return i ? t->at(*i).sends : 0u;
    };
    // That nothing happens cannot be waited for. Repeated offers over a path without loss give Bob
    // several chances to react before his side is checked.
    ASSERT_TRUE(waitUntil([&] { return offersSent() >= 4; }, 30s));
    EXPECT_EQ(bob.engine->FileRecvBusy.load(), 0);
    EXPECT_TRUE(bob.ui.of(UiMsg::WM_FILE_OFFER_ARRIVED).empty());
}

TEST_F(TransferTest, HostileOfferedNameIsCutToASafeNameAndStrayBlocksAreIgnored)
{
    connect(kClean, 15);
    // Alice's engine offers a name of its own choosing through her real path.
    auto offer = BuildFileOffer(alice.number, bob.number, 3, u"../../.bashrc");
    // The offer announces 3 bytes. Sending it through her engine makes it leave from Alice's own
    // socket, so Bob sees it come from the address he knows as hers.
    alice.reactor.invoke([&] { alice.engine->sendTo(offer, relay->addressFacingA()); });
    ASSERT_TRUE(waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Asking; }, 30s));
    const auto shown = bob.transfer->currentOffer();
    ASSERT_TRUE(shown);
    // Both the folder parts and the leading dot are gone from the name.
    EXPECT_EQ(shown->name, u"bashrc");
    EXPECT_EQ(shown->peerId, u"alice");
    ASSERT_EQ(bob.transfer->chooseSave(dir / "out" / "bashrc"), "");
    // startSend() was not called here, so the blocks have to be built by hand below.
    ASSERT_TRUE(
        waitUntil([&] { return bob.transfer->recvState() == FileRecvState::WaitData; }, 30s));

    // A block naming Alice but sent from elsewhere is neither written nor acknowledged; the
    // same block on her path, with a length that does not fit the file, neither.
    std::vector<std::uint8_t> block(26 + 3, 'x');
    // The header fills the first 26 bytes and leaves three fill letters as data; the last argument
    // is that data length.
    WriteBlockHeader(block, MsgCode::FileBlock, alice.number, bob.number, 0, 0, 3);
    auto stranger = bound("127.0.0.33");
    // Goes straight to Bob past the relay, so its source address is not the one he has for Alice.
    stranger.sendTo(block, bob.at);
    std::vector<std::uint8_t> wrong(26 + 2, 'y');
    WriteBlockHeader(wrong, MsgCode::FileBlock, alice.number, bob.number, 0, 0, 2);
    alice.reactor.invoke([&] { alice.engine->sendTo(wrong, relay->addressFacingA()); });
    // The real block arrives after both and completes the file.
    std::vector<std::uint8_t> good(26 + 3, 'z');
    WriteBlockHeader(good, MsgCode::FileBlock, alice.number, bob.number, 0, 0, 3);
    alice.reactor.invoke([&] { alice.engine->sendTo(good, relay->addressFacingA()); });
    ASSERT_TRUE(
        waitUntil([&] { return bob.transfer->recvState() == FileRecvState::Received; }, 30s));
    std::ifstream in(dir / "out" / "bashrc", std::ios::binary);
    // Each block has its own fill letter, so the content tells which one was written: "xxx" would
    // be the stranger's.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "zzz");
}

} // namespace

} // namespace norvelo::test
