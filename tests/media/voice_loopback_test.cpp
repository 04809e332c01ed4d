// SPDX-License-Identifier: GPL-3.0-or-later
// Two voice engines talking over loopback UDP, with WAV files for microphone and speaker:
// what one side says comes out of the other, directly or through a relaying second server.

#include "engine/routing.h"
#include "media/fake_voice_link.h"
#include "media/file_audio_backend.h"
#include "media/signal_tools.h"
#include "media/voice_audio_engine.h"
#include "media/wav_file.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.1 with a receive thread that hands each datagram to a callback.
class LoopbackSocket {
public:
    // The callback is copied into the receive thread and runs there, so whatever it touches is
    // used from that thread and must outlive this socket.
    template <typename OnDatagram> explicit LoopbackSocket(OnDatagram onDatagram)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = test::ipv4("127.0.0.1", 0);
        // On failure the constructor returns before starting the thread, and ok() then reports
        // false.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
        // The bind asked for port 0, which lets the system pick a free one. The real port is read
        // back here, before the thread starts, so address() is fixed from then on.
        socklen_t len = sizeof m_addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_addr), &len);
        m_thread = std::thread([this, onDatagram] {
            std::array<std::uint8_t, 8192> buf;
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The 20 ms timeout lets the loop look at m_stop even when nothing arrives; a
                // timeout and a poll error are both simply tried again.
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n = ::recvfrom(m_fd, buf.data(), buf.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &fl);
                // Errors and empty datagrams are skipped, so the callback gets at least one byte.
                if (n > 0)
                    onDatagram(std::span(buf).first(static_cast<std::size_t>(n)), from);
            }
        });
    }
    // The thread is joined before the descriptor is closed, so it never polls a closed or reused
    // one.
    ~LoopbackSocket()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_thread.joinable(); }
    const sockaddr_in& address() const { return m_addr; }
    void sendTo(std::span<const std::uint8_t> d, const sockaddr_in& to)
    {
        ::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int m_fd = -1;
    sockaddr_in m_addr{};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The second server's relaying, as far as voice needs it: forward to the relay words.
class FakeRelay {
public:
    FakeRelay()
        : m_socket([this](std::span<const std::uint8_t> d, const sockaddr_in&) {
            // The relay words fill bytes 4 to 11; anything shorter names no destination.
            if (d.size() < 12)
                return;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = wire::loadRaw32(d.data() + 4);
            // The port is the first two bytes of its word, already in network order, so it is
            // copied without conversion.
            std::memcpy(&to.sin_port, d.data() + 8, 2);
            // Forwarded unchanged but from the relay's own socket, so the receiver sees the relay
            // as the sender.
            m_socket.sendTo(d, to);
        })
    {}
    const sockaddr_in& address() const { return m_socket.address(); }

private:
    LoopbackSocket m_socket;
};

// One side of the call: the voice engine's view of the call over a real socket.
class Peer : public VoiceLink {
public:
    Peer(const std::string& in, const std::string& out)
        : m_audio(in, out)
        , m_engine(std::make_unique<VoiceAudioEngine>(m_audio, m_codec, *this))
        , m_socket([this](std::span<const std::uint8_t> d, const sockaddr_in& from) {
            m_engine->onVoiceDatagram(d, from);
        })
    {
        EXPECT_EQ(m_codec.LoadCodecLibrary(), 1);
    }
    // Stops the engine while this object is still whole, because the engine calls back into the
    // overrides below.
    ~Peer() override { m_engine->StopVoiceAudio(); }

    // The engine leaves the relay words zero; they are filled in here according to the route
    // before the packet goes out.
    void sendToPartner(std::span<std::uint8_t> d) override
    {
        // The engine's call routing rule, as the engine's own link applies it.
        const Route r = RouteCall(partner, partnerAddr, secondaryServer);
        std::memcpy(d.data() + 4, &r.relay.ip, 4);
        std::memcpy(d.data() + 8, &r.relay.port, 4);
        m_socket.sendTo(d, r.to);
        ++sent;
    }
    bool isCallAudioActive() const override { return true; }
    bool isFromPartner(const sockaddr_in& from) const override
    {
        // Both sides are in network order and are compared as they stand; the port counts too,
        // since every socket here shares one address.
        return from.sin_addr.s_addr == expectedSource.sin_addr.s_addr &&
               from.sin_port == expectedSource.sin_port;
    }
    int speakerState() const override { return 1; }

    VoiceAudioEngine& engine() { return *m_engine; }
    const sockaddr_in& address() const { return m_socket.address(); }

    CallPartnerRecord partner;
    sockaddr_in partnerAddr{};
    sockaddr_in secondaryServer{};
    sockaddr_in expectedSource{};
    std::atomic<int> sent{0};

private:
    FileAudioBackend m_audio;
    VoiceCodec m_codec;
    std::unique_ptr<VoiceAudioEngine> m_engine;
    // Declared last and so destroyed first: the receive thread has ended before the engine and
    // codec it calls are gone.
    LoopbackSocket m_socket;
};

// The parameter chooses the path: false is direct, true goes through the relay.
class VoiceLoopback : public ::testing::TestWithParam<bool> {};

TEST_P(VoiceLoopback, SpeechComesOutTheOtherSide)
{
    const bool relayed = GetParam();
    std::string tmpl = ::testing::TempDir() + "voice_loop_XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, which is why the string is
    // not const.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;

    // Half a second of silence, 2.4 s of a tune, then silence to the end of the test.
    std::vector<std::int16_t> said(8000 * 8, 0);
    const auto speech = test::melody(8000 * 24 / 10);
    // The tune begins at sample 4000, half a second at 8000 samples a second, and is 19200 samples
    // long.
    std::copy(speech.begin(), speech.end(), said.begin() + 4000);
    ASSERT_TRUE(writeVoiceWav(dir + "/a_in.wav", said));
    // B says nothing: its microphone file is a single silent block of 120 ms.
    ASSERT_TRUE(writeVoiceWav(dir + "/b_in.wav", std::vector<std::int16_t>(960, 0)));

    FakeRelay relay;
    auto a = std::make_unique<Peer>(dir + "/a_in.wav", dir + "/a_out.wav");
    auto b = std::make_unique<Peer>(dir + "/b_in.wav", dir + "/b_out.wav");
    // Sets up one direction only, what one side needs to send and what the other accepts, so it is
    // called once for each direction.
    auto connect = [&](Peer& from, Peer& to) {
        from.partner.DirectAllowed = relayed ? 0 : 1;
        from.partnerAddr = to.address();
        from.partner.PublicIp = to.address().sin_addr.s_addr;
        // Cleared first because only two bytes are copied in; the rest of the field then holds
        // zeros.
        from.partner.PublicPort = 0;
        std::memcpy(&from.partner.PublicPort, &to.address().sin_port, 2);
        from.secondaryServer = relay.address();
        // When relayed, packets reach the receiver from the relay's address, and with the peer's
        // own address expected they would all be dropped.
        to.expectedSource = relayed ? relay.address() : from.address();
    };
    connect(*a, *b);
    connect(*b, *a);

    // The listener starts first, so its engine is running when the first packets of the speaker
    // arrive.
    ASSERT_EQ(b->engine().StartVoiceAudio(), 1);
    ASSERT_EQ(a->engine().StartVoiceAudio(), 1);
    // 3.6 s of B's speaker covers the speech and the 240 ms of reordering delay.
    const bool played =
        test::FakeVoiceLink::waitUntil([&] { return b->engine().PlayedBlocks() >= 30; }, 20s);
    // Both peers are gone before the result is checked and the file is read, so nothing is still
    // writing to it.
    a.reset();
    b.reset();
    ASSERT_TRUE(played);

    auto heard = readVoiceWav(dir + "/b_out.wav");
    // Runs before the checks on the recording, so a failed one does not leave the folder behind.
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_TRUE(heard);
    const auto& y = heard.value();
    ASSERT_GT(y.size(), 8000u * 3);

    // Coarse alignment on 10 ms energy envelopes, then the exact lag on the waveform.
    const auto ex = test::energyEnvelope(said), ey = test::energyEnvelope(y);
    // Envelope steps are 80 samples long, so the speech covers steps 50 to 290, and only that part
    // is compared, not the silence around it.
    const std::size_t speechBegin = 4000 / 80, speechEnd = (4000 + speech.size()) / 80;
    test::LagScore coarse;
    // The bound keeps the shifted end of the speech inside the recorded envelope.
    for (std::size_t lag = 0; lag + speechEnd <= ey.size(); ++lag) {
        const double c = test::correlation(ex, ey, lag, speechBegin, speechEnd);
        if (c > coarse.score)
            coarse = {lag, c};
    }
    test::LagScore fine;
    const std::size_t centre = coarse.lag * 80;
    // Searches two envelope steps, or 20 ms, to either side of the coarse lag. The start is held
    // at 0 because the unsigned subtraction would otherwise wrap.
    for (std::size_t lag = centre > 160 ? centre - 160 : 0; lag <= centre + 160; ++lag) {
        const double c = test::correlation(said, y, lag, 4000, 4000 + speech.size());
        if (c > fine.score)
            fine = {lag, c};
    }
    RecordProperty("lag_samples", static_cast<int>(fine.lag));
    RecordProperty("correlation_x1000", static_cast<int>(fine.score * 1000));
    EXPECT_GT(coarse.score, 0.8);
    // The waveform itself has to match, not just its loudness over time, which the coarse score
    // already covers.
    EXPECT_GT(fine.score, 0.8) << "lag " << fine.lag;
}

INSTANTIATE_TEST_SUITE_P(Paths, VoiceLoopback, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Relayed" : "Direct"; });

} // namespace
} // namespace norvelo
