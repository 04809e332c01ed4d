// SPDX-License-Identifier: GPL-3.0-or-later
// Whiteboard pages and strokes: saving and loading a 1600 x 1600 page as JPEG, applying
// 10,000 received stroke points to a board, and the time from a stroke's end on one engine to
// its arrival on the other over loopback UDP, with the engines' threads running.
#include "engine/engine.h"
#include "engine/reliable_messages.h"
#include "engine/user_id.h"
#include "platform/poll_reactor.h"
#include "support/loopback_party.h"
#include "whiteboard/dib_image.h"
#include "whiteboard/paint_board.h"
#include "whiteboard/whiteboard_action.h"
#include "whiteboard/whiteboard_sync.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace norvelo {

namespace {

namespace fs = std::filesystem;

// Something like a printed page: white paper, grey text lines and a coloured picture.
PackedDib printedPage()
{
    constexpr int side = kMaxPageSide;
    PackedDib dib = *CreateDib(side, side, 24);
    const std::size_t stride = DibStride(side, 24);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = dib.bytes.data() + 40 + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < side; ++x) {
            std::uint8_t* px = row + 3 * x;
            const bool text = (y / 12) % 3 == 0 && (x / 7) % 5 != 0 && y < 1000;
            const bool picture = y >= 1100 && y < 1500 && x >= 200 && x < 1400;
            px[0] = picture ? static_cast<std::uint8_t>(x / 6) : text ? 60 : 250;
            px[1] = picture ? static_cast<std::uint8_t>(y / 6) : text ? 60 : 250;
            px[2] = picture ? static_cast<std::uint8_t>((x + y) / 12) : text ? 60 : 250;
        }
    }
    return dib;
}

fs::path benchFolder()
{
    const fs::path dir = fs::temp_directory_path() / "norvelo_whiteboard_bench";
    fs::create_directories(dir);
    return dir;
}

void SaveJpegPage(benchmark::State& state)
{
    const PackedDib page = printedPage();
    const fs::path path = benchFolder() / "Norvelo0.jpg";
    for (auto _ : state) {
        // The save takes the bitmap over; the copy for it is not part of the save.
        state.PauseTiming();
        PackedDib copy = page;
        state.ResumeTiming();
        benchmark::DoNotOptimize(CDibImage::SaveJpegFile(std::move(copy), kPageJpegQuality, path));
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(SaveJpegPage)->Unit(benchmark::kMillisecond);

void LoadJpegPage(benchmark::State& state)
{
    const fs::path path = benchFolder() / "Norvelo1.jpg";
    CDibImage::SaveJpegFile(printedPage(), kPageJpegQuality, path);
    CDibImage image;
    for (auto _ : state)
        benchmark::DoNotOptimize(image.LoadFile(path));
}
BENCHMARK(LoadJpegPage)->Unit(benchmark::kMillisecond);

struct QuietEvents final : PaintBoardEvents {
    void EnableBoardButton(bool, PaintTool) override {}
    void SendBoardAction(int) override {}
    void Repaint() override {}
};

// 100 received strokes of 100 points each, decoded and applied.
void ApplyReceivedStrokePoints(benchmark::State& state)
{
    std::vector<std::vector<std::uint8_t>> actions;
    for (int s = 0; s < 100; ++s) {
        WhiteboardAction a{1, 0, 0, 206, 1, 2, {}};
        for (int i = 0; i < 100; ++i)
            a.points.push_back(
                {static_cast<std::int16_t>(i * 3), static_cast<std::int16_t>(s * 9)});
        actions.push_back(EncodeWhiteboardAction(a));
    }
    QuietEvents events;
    for (auto _ : state) {
        PaintBoard board(events, benchFolder());
        for (const auto& bytes : actions)
            board.ApplyPeerStroke(*DecodeWhiteboardAction(bytes));
        benchmark::DoNotOptimize(board.currentPage().PeerStrokes.size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ApplyReceivedStrokePoints)->Unit(benchmark::kMicrosecond);

// Counts the actions that reach the main window.
class ArrivalSink final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg msg, std::uintptr_t, std::intptr_t,
                       std::span<const std::uint8_t>) override
    {
        if (msg == UiMsg::WM_BOARD_ACTION_ARRIVED) {
            std::lock_guard lock(m_mutex);
            ++m_arrived;
            m_cv.notify_all();
        }
        return 0;
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_arrived >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_arrived = 0;
};

using Party = test::LoopbackParty<ArrivalSink>;

struct SendingBoard final : PaintBoardEvents {
    explicit SendingBoard(Engine& engine)
        : link(engine)
    {}
    void EnableBoardButton(bool, PaintTool) override {}
    void SendBoardAction(int kind) override { sync.OnSendBoardAction(kind); }
    void Repaint() override {}
    EngineBoardLink link;
    PaintBoard board{*this, benchFolder()};
    WhiteboardSync sync{board, link, nullptr};
};

// A 100-point pencil stroke (418 bytes, one piece) from button-up to the partner's window.
void StrokeArrivalOnLoopback(benchmark::State& state)
{
    Party alice("127.0.0.31", "alice", 3001);
    Party bob("127.0.0.32", "bob", 3002);
    if (!alice.started || !bob.started) {
        state.SkipWithError("the engines did not come up");
        return;
    }
    alice.befriend(bob);
    bob.befriend(alice);
    alice.talkTo(bob);
    bob.talkTo(alice);
    alice.engine->StartEngineThreads();
    bob.engine->StartEngineThreads();
    SendingBoard drawing(*alice.engine);
    int sent = 0;
    auto draw = [&] {
        drawing.board.OnToolCommand(206);
        drawing.board.ButtonDown({0, 0}, {});
        for (int i = 1; i < 100; ++i)
            drawing.board.MouseMove({i, i / 2}, {}, true);
        drawing.board.ButtonUp({99, 49}, {});
        ++sent;
    };
    // The first action tells Bob where Alice's message ids stand.
    draw();
    bob.ui.waitFor(sent);
    for (auto _ : state) {
        draw();
        if (!bob.ui.waitFor(sent)) {
            state.SkipWithError("the stroke did not arrive");
            break;
        }
    }
}
BENCHMARK(StrokeArrivalOnLoopback)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

} // namespace

} // namespace norvelo
