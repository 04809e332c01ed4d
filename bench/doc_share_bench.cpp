// SPDX-License-Identifier: GPL-3.0-or-later
// Fetching a friend's whiteboard document between two engines on loopback: the time a 20-page
// document takes to reach the friend, and the document sender's throughput with 1 and with 10
// friends in the owner's table, beside the file sender's for the same bytes.
#include "engine/user_id.h"
#include "fakes/lossy_relay.h" // ip()
#include "fakes/transfer_party.h"
#include "transfer/doc_fetch.h"
#include "whiteboard/whiteboard_document.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace norvelo;
using namespace norvelo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Measures transfers between two engines in one process, each on its own loopback address. A
// generated document is written to a temporary folder; fetchOnce then builds both parties, makes
// them friends, starts their threads, begins the fetch on the friend's reactor and polls EndView's
// flags until it ends. BM_FileSender sends the same kind of file through the file transfer
// instead, so the two throughputs can be set side by side. The passes report their own times,
// which leave out setting up and stopping the engines.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds returns at once, even
    // with no time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // A measured end can be seen about 1 ms late, which is small beside transfers of this
        // size.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The owner's one published document, open.
class OneDocument final : public SharedDocuments {
public:
    explicit OneDocument(fs::path path)
        : m_path(std::move(path))
    {}
    // Answers only to the title that makeDocument writes and fetchOnce asks for; the size is read
    // from disk at each look-up.
    std::optional<Document> findSharedDocument(std::u16string_view title) override
    {
        if (title != u"doc")
            return std::nullopt;
        return Document{m_path, fs::file_size(m_path), false, {}};
    }
    bool passwordMatches(const Document&, std::u16string_view) override { return false; }
    std::optional<std::u16string> documentTitle(const fs::path&) override { return std::nullopt; }

private:
    fs::path m_path;
};

// Only the end of a fetch matters here, so the status and progress calls do nothing.
class EndView final : public DocFetchView {
public:
    void showFetchStatus(const UserIdBytes&, FetchStatus) override {}
    void showFetchDocument(const UserIdBytes&, const std::u16string&, std::uint32_t) override {}
    void showFetchProgress(const UserIdBytes&, int) override {}
    void fetchEnded(const UserIdBytes&, bool complete) override
    {
        (complete ? done : failed) = true;
    }
    // Atomic, because fetchOnce polls the flags from the benchmark's thread while fetchEnded may
    // run on another.
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
};

// The process id keeps two runs at the same time out of each other's files. Each benchmark removes
// the folder when it finishes, and the next call creates it again.
fs::path benchDir()
{
    const fs::path dir =
        fs::temp_directory_path() / ("norvelo_doc_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so a given seed
// yields the same bytes in each run. Bits 16 to 23 become the byte: seed 1 steps to 1103527590 and
// gives 198 first.
void fill(std::vector<std::uint8_t>& bytes, std::uint32_t seed)
{
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
}

// A document of `pages` pages of `pageBytes` each, as the print import writes them.
fs::path makeDocument(const fs::path& dir, int pages, std::size_t pageBytes)
{
    DocumentHeader h;
    h.title = u"doc";
    std::vector<std::vector<std::uint8_t>> images(static_cast<std::size_t>(pages),
                                                  std::vector<std::uint8_t>(pageBytes));
    for (std::size_t i = 0; i < images.size(); ++i)
        fill(images[i], static_cast<std::uint32_t>(i + 1));
    const auto bytes = EncodeWhiteboardDocument(h, images);
    const fs::path p = dir / "doc.mwf";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its size is read or it is sent.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    return p;
}

// Friends in the owner's table beside the one who fetches: known, linked to nobody.
void addIdleFriends(TransferParty& owner, int count)
{
    // The friend table belongs to the engine, so it is changed under the engine's lock.
    EngineLockGuard guard(owner.engine->lock());
    for (int i = 0; i < count; ++i) {
        const UserIdBytes id = MakeUserId("idle" + std::to_string(i));
        owner.engine->friends().AddFriendRecord(id, {});
        FriendRecord& f = *owner.engine->friends().find(id);
        // Each idle friend gets a number of its own: nine of them take 9000 to 9008.
        f.UserNumber = 9000 + static_cast<std::uint32_t>(i);
        f.IsFriend = 1;
    }
}

// The seconds one fetch of `file` takes from the Receive command to the complete copy.
double fetchOnce(const fs::path& file, int friendsInTable, bool* complete)
{
    const fs::path dir = file.parent_path();
    TransferParty owner{ip("127.0.0.51"), "owner", 5001};
    TransferParty friendParty{ip("127.0.0.52"), "ann", 5002};
    // Declared before ownerSide, which is given its address, so it is destroyed after it. The same
    // holds for view and fetcher below.
    OneDocument docs(file);
    DocumentFetch ownerSide(*owner.engine, dir / "owner");
    ownerSide.setDocuments(&docs);
    ownerSide.install();
    EndView view;
    // Clears what an earlier pass fetched, so each pass starts with no copy on the friend's side.
    fs::remove_all(dir / "ann");
    DocumentFetch fetcher(*friendParty.engine, dir / "ann");
    fetcher.setView(&view);
    fetcher.install();
    owner.befriend(friendParty, friendParty.at);
    // The fetching friend counts as one, so 10 adds nine idle friends and 1 adds none.
    addIdleFriends(owner, friendsInTable - 1);
    friendParty.befriend(owner, owner.at);
    owner.engine->StartEngineThreads();
    friendParty.engine->StartEngineThreads();
    // The clock starts once both engines are running, so only the fetch is timed.
    const auto start = std::chrono::steady_clock::now();
    friendParty.reactor.invoke([&] { fetcher.startFetch(u"owner", u"doc"); });
    *complete = waitFor([&] { return view.done || view.failed; }, 600s) && view.done;
    // Taken before the engines stop, to keep the shutdown out of the figure. After a failed or
    // timed-out fetch it is the time until then, and complete is false.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    owner.engine->StopEngineThreads();
    friendParty.engine->StopEngineThreads();
    // Late blocks, acks and dones must not reach the fetches once they are gone.
    for (TransferParty* p : {&owner, &friendParty})
        p->reactor.invoke([p] { p->engine->CloseUdpSocket(); });
    return seconds;
}

// args: friends in the owner's table.
void BM_TwentyPageDocumentReachesAFriend(benchmark::State& state)
{
    const fs::path dir = benchDir();
    // Twenty pages of 40 KiB make 800 KiB of page data, plus what the document format adds.
    const fs::path file = makeDocument(dir, 20, 40 * 1024);
    bool complete = false;
    for (auto _ : state)
        state.SetIterationTime(fetchOnce(file, static_cast<int>(state.range(0)), &complete));
    state.counters["complete"] = complete ? 1 : 0;
    state.counters["document_KiB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    fs::remove_all(dir);
}

// args: MiB, friends in the owner's table.
void BM_DocumentSender(benchmark::State& state)
{
    const fs::path dir = benchDir();
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    // All the bytes go into a single page; 5 MiB is 5 << 20, or 5242880 bytes.
    const fs::path file = makeDocument(dir, 1, size);
    bool complete = false;
    for (auto _ : state)
        state.SetIterationTime(fetchOnce(file, static_cast<int>(state.range(1)), &complete));
    state.counters["complete"] = complete ? 1 : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    fs::remove_all(dir);
}

// The file sender over the same bytes, for comparison. args: MiB, friends in the table.
void BM_FileSender(benchmark::State& state)
{
    const fs::path dir = benchDir();
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    const fs::path file = makeDocument(dir, 1, size);
    bool complete = false;
    for (auto _ : state) {
        TransferParty alice{ip("127.0.0.51"), "alice", 5001};
        TransferParty bob{ip("127.0.0.52"), "bob", 5002};
        alice.befriend(bob, bob.at);
        addIdleFriends(alice, static_cast<int>(state.range(1)) - 1);
        bob.befriend(alice, alice.at);
        alice.engine->StartEngineThreads();
        bob.engine->StartEngineThreads();
        // The previous pass's copy is removed before the clock starts.
        fs::remove(dir / "copy.bin");
        const auto start = std::chrono::steady_clock::now();
        alice.transfer->startSend(u"bob", file);
        // The save path can be given only once bob's side is asking for it, so this wait comes
        // before chooseSave and counts in the measured time.
        waitFor([&] { return bob.transfer->recvState() == FileRecvState::Asking; }, 30s);
        bob.transfer->chooseSave(dir / "copy.bin");
        complete =
            waitFor([&] { return bob.transfer->recvState() == FileRecvState::Received; }, 600s);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        alice.engine->StopEngineThreads();
        bob.engine->StopEngineThreads();
    }
    state.counters["complete"] = complete ? 1 : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    fs::remove_all(dir);
}

// With manual time the library uses the seconds handed to SetIterationTime, not the whole loop
// body with its engine setup. The iteration count is fixed because each pass is long.
BENCHMARK(BM_TwentyPageDocumentReachesAFriend)
    ->ArgNames({"friends"})
    ->Arg(1)
    ->Arg(10)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSender)
    ->ArgNames({"MiB", "friends"})
    ->Args({5, 1})
    ->Args({5, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
// The same arguments as BM_DocumentSender, so the rows compare directly.
BENCHMARK(BM_FileSender)
    ->ArgNames({"MiB", "friends"})
    ->Args({5, 1})
    ->Args({5, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
