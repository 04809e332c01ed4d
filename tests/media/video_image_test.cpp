// SPDX-License-Identifier: GPL-3.0-or-later
// Compression of camera frames, the test pattern camera, and bitmap files of snapshots.
#include "media/bmp_file.h"
#include "media/jpeg_image.h"
#include "media/test_pattern_capture.h"
#include "media/video_piece.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>
// clang-format off
// jpeglib.h uses FILE without including its header.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Likeness of two pictures in decibels, higher being closer, from the mean squared difference over
// all colour samples. Both must have the same size, as b is read with a's indices. Equal pictures
// give a mean of 0 and so an infinite result.
double psnr(const RgbImage& a, const RgbImage& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.pixels.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// Sampling factors are kept per component; entries for components the stream lacks stay 0.
struct Header {
    bool baseline = false;
    int components = 0;
    int h[3]{}, v[3]{};
};

// What a peer's decoder sees in the stream's frame header.
Header readHeader(const Bytes& jpeg)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the decompressor is created. The standard one
    // ends the process on a fatal error, so this helper is only for streams that encodeJpeg has
    // just made.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    // libjpeg reads from the caller's bytes without copying them, so they must outlive info.
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    Header out;
    // Baseline here means sequential, Huffman coded and with 8-bit samples, which is three
    // separate fields in libjpeg.
    out.baseline = !info.progressive_mode && !info.arith_code && info.data_precision == 8;
    out.components = info.num_components;
    // comp_info belongs to info and is freed with it, so the factors are copied out before the
    // destroy. The bound of 3 keeps a stream with four components inside the arrays.
    for (int i = 0; i < 3 && i < info.num_components; ++i) {
        out.h[i] = info.comp_info[i].h_samp_factor;
        out.v[i] = info.comp_info[i].v_samp_factor;
    }
    jpeg_destroy_decompress(&info);
    return out;
}

TEST(Jpeg, PatternFramesRoundTripAsBaseline422WithinOneHundredPieces)
{
    for (std::uint32_t n : {0u, 1u, 77u, 4321u}) {
        const RgbImage frame = RenderTestPattern(n);
        const auto bytes = encodeJpeg(frame, 50);
        ASSERT_TRUE(bytes);
        EXPECT_LE(bytes->size(), kVideoFrameBytesMax);
        // FF D8 is the start-of-image marker that opens every JPEG stream.
        EXPECT_EQ((*bytes)[0], 0xFF);
        EXPECT_EQ((*bytes)[1], 0xD8);
        const Header h = readHeader(*bytes);
        EXPECT_TRUE(h.baseline);
        EXPECT_EQ(h.components, 3);
        // 4:2:2 shows as 2 x 1 for luma against 1 x 1 for both chroma components: colour is halved
        // across but not down.
        EXPECT_EQ(h.h[0], 2);
        EXPECT_EQ(h.v[0], 1);
        EXPECT_EQ(h.h[1], 1);
        EXPECT_EQ(h.h[2], 1);
        const auto back = decodeJpeg(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 320);
        EXPECT_EQ(back->height, 240);
        // 25 dB is a mean squared error of about 206, or roughly 14 of 255 levels per sample.
        EXPECT_GT(psnr(frame, *back), 25.0);
        // The number drawn in the picture must survive the lossy coding, as the engine tests
        // identify frames by it.
        EXPECT_EQ(ReadTestPatternNumber(*back), n);
    }
}

TEST(Jpeg, RefusesPicturesAboveTheLimitAndDamagedStreams)
{
    // 641 x 100 is refused under the default limits and accepted when the width limit is raised to
    // 641, so the width alone decides.
    const auto big = encodeJpeg(RgbImage(641, 100), 50);
    ASSERT_TRUE(big);
    EXPECT_FALSE(decodeJpeg(*big));
    EXPECT_TRUE(decodeJpeg(*big, JpegLimits{641, 480}));

    const auto good = encodeJpeg(RenderTestPattern(3), 50);
    ASSERT_TRUE(good);
    // The first half keeps a valid header, so the refusal has to come from the missing picture
    // data.
    Bytes cut(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(good->size() / 2));
    EXPECT_FALSE(decodeJpeg(cut));
    EXPECT_FALSE(decodeJpeg(Bytes{0xFF, 0xD8, 0xFF}));
    EXPECT_FALSE(decodeJpeg(Bytes(500, 0x42)));
    EXPECT_FALSE(decodeJpeg({}));

    // A header claiming 4000 x 4000 with nothing behind it is refused before decoding.
    Bytes forged = *big;
    // The bound leaves room for the eight bytes after i that are looked at or changed.
    for (std::size_t i = 0; i + 8 < forged.size(); ++i) {
        if (forged[i] == 0xFF && forged[i + 1] == 0xC0) { // start of frame
            // After the marker come two bytes of length and one of precision, so the height lies
            // at 5 and 6 and the width at 7 and 8, high byte first: 0x0FA0 is 4000.
            forged[i + 5] = 0x0F;
            forged[i + 6] = 0xA0;
            forged[i + 7] = 0x0F;
            forged[i + 8] = 0xA0;
            break;
        }
    }
    EXPECT_FALSE(decodeJpeg(forged, JpegLimits{640, 480}));
}

TEST(TestPattern, FramesMoveAndCarryTheirNumber)
{
    // Rendering depends on the number alone, so the same number gives the same pixels.
    EXPECT_EQ(RenderTestPattern(5), RenderTestPattern(5));
    EXPECT_NE(RenderTestPattern(5), RenderTestPattern(6));
    EXPECT_EQ(ReadTestPatternNumber(RenderTestPattern(40000)), 40000u);
    // An even grey carries no number, and the reader says so instead of returning 0.
    RgbImage grey(320, 240);
    std::fill(grey.pixels.begin(), grey.pixels.end(), 128);
    EXPECT_FALSE(ReadTestPatternNumber(grey));
}

TEST(TestPattern, GrabsOnlyNewerFramesWhileRunning)
{
    TestPatternCapture capture;
    EXPECT_EQ(capture.deviceNames(), std::vector<std::string>{"Test Pattern"});
    EXPECT_EQ(capture.state(), CaptureState::Idle);
    // Before the start a grab comes back empty.
    EXPECT_FALSE(capture.grabStill(std::chrono::milliseconds(20)));
    capture.setFrameRate(50);
    ASSERT_TRUE(capture.start());
    const auto first = capture.grabStill(std::chrono::seconds(5));
    ASSERT_TRUE(first);
    const auto second = capture.grabStill(std::chrono::seconds(5));
    ASSERT_TRUE(second);
    // The second grab waits for a later frame; it does not hand out the first one again.
    EXPECT_GT(*ReadTestPatternNumber(*second), *ReadTestPatternNumber(*first));
    EXPECT_TRUE(capture.latestFrame());
    capture.stop();
    EXPECT_EQ(capture.state(), CaptureState::Stopped);
    EXPECT_FALSE(capture.grabStill(std::chrono::milliseconds(20)));
    // Stopping also drops the last frame, so an old picture is not taken for a live one.
    EXPECT_FALSE(capture.latestFrame());
}

TEST(VideoCaptureChoice, NamesTheBackEnds)
{
    EXPECT_TRUE(makeVideoCapture("pattern"));
    EXPECT_TRUE(makeVideoCapture("null"));
    const auto bad = makeVideoCapture("webcam");
    ASSERT_FALSE(bad);
    // The message repeats the unknown name, so the user can see which setting was wrong.
    EXPECT_NE(bad.error().message.find("webcam"), std::string::npos);
}

TEST(Bmp, A320By240SnapshotIsItsHeadersAndBottomUpBgrRows)
{
    RgbImage image(320, 240);
    image.row(0)[0] = 10;             // top-left red
    // Pixel 319 of the last row, three bytes per pixel, with blue at offset 2 in the R G B order
    // used in memory.
    image.row(239)[3 * 319 + 2] = 20; // bottom-right blue
    const Bytes bmp = encodeBmp24(image);
    // 14 + 40 bytes of headers and 240 rows of 960 bytes: 54 + 230400 = 230454.
    ASSERT_EQ(bmp.size(), 230454u);
    const wire::Reader r(bmp);
    // The letters BM read as a little-endian number.
    EXPECT_EQ(r.u16(0), 0x4D42);
    EXPECT_EQ(r.u32(2), 230454u);
    EXPECT_EQ(r.u32(6), 0u);
    EXPECT_EQ(r.u32(10), 54u);
    EXPECT_EQ(r.u32(14), 40u);
    EXPECT_EQ(r.u32(18), 320u);
    // A positive height tells readers that the rows run from the bottom up.
    EXPECT_EQ(r.u32(22), 240u);
    EXPECT_EQ(r.u16(26), 1);
    EXPECT_EQ(r.u16(28), 24);
    EXPECT_EQ(r.u32(30), 0u); // uncompressed
    // The file's first row is the picture's bottom one, B G R.
    EXPECT_EQ(bmp[54 + 319 * 3], 20);
    // The top row is the last in the file, after 239 rows of 960 bytes, and red is the third byte
    // of its pixel.
    EXPECT_EQ(bmp[54 + 239 * 960 + 2], 10);
}

TEST(Bmp, RowsArePaddedToFourBytes)
{
    const Bytes bmp = encodeBmp24(RgbImage(162, 2));
    // 162 pixels take 486 bytes, which is not a multiple of 4, so each row is filled up to 488.
    EXPECT_EQ(bmp.size(), 54u + 2 * 488);
}

TEST(Bmp, AFailedWriteIsReportedAndLeavesNoFile)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / "bmp_test_missing";
    // A directory left by an earlier run would let the write succeed, so it is removed first.
    std::filesystem::remove_all(dir);
    const auto result = writeBmpFile(dir / "shot.bmp", RgbImage(4, 4));
    EXPECT_FALSE(result);
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.bmp"));

    const auto file = std::filesystem::path(::testing::TempDir()) / "bmp_test_shot.bmp";
    ASSERT_TRUE(writeBmpFile(file, RenderTestPattern(1)));
    EXPECT_EQ(std::filesystem::file_size(file), 230454u);
    std::filesystem::remove(file);
}

} // namespace

} // namespace norvelo::test
