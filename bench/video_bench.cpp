// SPDX-License-Identifier: GPL-3.0-or-later
// The video path: compressing and decompressing one camera frame, and the receiver's cost per
// piece (parse and store, with the frame taken when complete).

#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "media/jpeg_image.h"
#include "media/test_pattern_capture.h"
#include "media/video_engine.h"
#include "media/video_reassembly.h"
#include "media/video_sender.h"
#include "support/test_client.h"
#include "support/wait.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace norvelo;

void CompressAndDecompressFrame(benchmark::State& state)
{
    // Rendered before the timed loop, so that only the JPEG work is measured. The loop cycles
    // through the 16 images, which keeps the result from resting on a single picture.
    std::vector<RgbImage> frames;
    for (std::uint32_t n = 0; n < 16; ++n)
        frames.push_back(RenderTestPattern(n * 7));
    std::size_t bytes = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        auto jpeg = encodeJpeg(frames[k++ % frames.size()], VideoEngine::kQuality);
        bytes += jpeg->size();
        auto image = decodeJpeg(*jpeg);
        benchmark::DoNotOptimize(image);
    }
    // Mean compressed size of a frame over all iterations.
    state.counters["jpeg_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(CompressAndDecompressFrame)->Unit(benchmark::kMicrosecond);

void ReceivePiece(benchmark::State& state)
{
    // A real frame's pieces, replayed as ever newer frames.
    auto jpeg = encodeJpeg(RenderTestPattern(3), VideoEngine::kQuality);
    VideoSender sender;
    auto slots = std::make_unique<VideoFrameSlots>();
    std::vector<std::uint8_t> datagram;
    std::size_t frames = 0;
    for (auto _ : state) {
        // One iteration handles one piece. When the sender has handed out the last piece of a
        // frame, the same JPEG is set again as the next frame, so the loop never runs dry.
        if (!sender.pending())
            sender.setFrame(*jpeg);
        datagram = sender.nextPiece();
        const auto piece = VideoPiece::parse(datagram);
        // Taking the finished frame is part of the timed work, so its cost is spread over the
        // pieces of that frame. Iterations divided by the `frames` counter gives roughly the
        // pieces per frame.
        if (slots->store(*piece) == VideoFrameSlots::Stored::Completed) {
            benchmark::DoNotOptimize(slots->takeReady());
            ++frames;
        }
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(ReceivePiece);

// Counts every thread of the process, so the server and both clients are included. VideoCallCpu
// removes the common part by subtracting two spans.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Two whole clients in a call on loopback, each with the test pattern camera on and watching
// the other: the CPU of the process (both clients and the development server) over ten
// seconds of video, less the same call without video, as a share of one core.
void VideoCallCpu(benchmark::State& state)
{
    using namespace norvelo::test;
    using namespace std::chrono_literals;
    namespace ds = devserver::testing;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("norvelo_video_bench_" + std::to_string(::getpid()));
    ds::ServerRunner server;
    // The accounts must exist before the clients log in, so a plain connection creates them,
    // waiting for each reply before the next request.
    ds::TestConnection maker(server.tcp());
    for (const char* id : {"alice", "bob"}) {
        maker.send(ds::AccountRequest(id, "pw"));
        maker.waitFor(ServerCommand::CmdCreateAccountReply);
    }
    auto make = [&](const char* id) {
        TestClient::Setup s;
        s.servers.commandLink = server.tcp();
        s.servers.primaryUdp = server.udpFirst();
        s.servers.secondaryUdp = server.udpSecond();
        s.id = id;
        s.dataFolder = (dir / id).string();
        std::filesystem::create_directories(s.dataFolder);
        s.capture = std::make_unique<TestPatternCapture>();
        return std::make_unique<TestClient>(std::move(s));
    };
    auto alice = make("alice");
    auto bob = make("bob");
    alice->befriend("bob");
    bob->befriend("alice");
    alice->logIn("pw");
    bob->logIn("pw");
    auto callState = [](TestClient& c) {
        // The engine's own threads change the call state, so it is read under the engine lock. The
        // lock is released on return, which lets the call progress between polls.
        EngineLockGuard guard(c.engine().lock());
        return c.engine().localUser()->CallState;
    };
    if (!waitUntil([&] { return alice->linkedTo("bob") && bob->linkedTo("alice"); }, 60s)) {
        state.SkipWithError("the clients did not link");
        return;
    }
    {
        // The dialled name and the state are set under one lock, name first, so no holder of the
        // lock can see CallDial without its target. The scope ends before the wait below, whose
        // polling would otherwise run with alice's engine still locked.
        EngineLockGuard guard(alice->engine().lock());
        alice->engine().g_DialledUserId = MakeUserId("bob");
        alice->engine().localUser()->CallState = CallState::CallDial;
    }
    waitUntil([&] { return callState(*bob) == CallState::CallRingIn; }, 20s);
    {
        EngineLockGuard guard(bob->engine().lock());
        bob->engine().localUser()->CallState = CallState::CallAnswer;
    }
    if (!waitUntil([&] { return callState(*alice) == CallState::CallTalking; }, 20s)) {
        state.SkipWithError("the call did not start");
        return;
    }
    // The percentages below divide by a literal 10.0, which has to change together with this span.
    constexpr auto kSpan = 10s;
    for (auto _ : state) {
        // The baseline is taken with the call already up but before any video starts, so voice,
        // links and server work are in both figures and cancel out in the difference.
        const double idle0 = cpuSeconds();
        std::this_thread::sleep_for(kSpan);
        const double idle = cpuSeconds() - idle0;
        for (TestClient* c : {alice.get(), bob.get()}) {
            c->onLoop([c] {
                c->client().video().StartMyVideo();
                c->client().video().WatchPartnerVideo();
            });
        }
        const double video0 = cpuSeconds();
        std::this_thread::sleep_for(kSpan);
        const double video = cpuSeconds() - video0;
        // Turns the video off again, so that a further iteration would also begin with a call
        // without video.
        for (TestClient* c : {alice.get(), bob.get()})
            c->onLoop([c] { c->client().video().MyVideoClosed(); });
        state.counters["call_cpu_pct"] = 100.0 * idle / 10.0;
        state.counters["video_call_cpu_pct"] = 100.0 * video / 10.0;
        // With 0.4 s of CPU in the first span and 1.9 s in the second, the counters read 4, 19 and
        // 15 percent of one core.
        state.counters["video_extra_pct"] = 100.0 * (video - idle) / 10.0;
    }
    // The clients go before their data folders are deleted, and while the server, declared
    // earlier, is still running.
    alice.reset();
    bob.reset();
    std::filesystem::remove_all(dir);
}
// One iteration already sleeps for two spans, about 20 s. The counters carry the result; the
// reported time says little.
BENCHMARK(VideoCallCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
