// Converts the frames tests/scripts/check_ffmpeg_conversion.py made with
// FFmpeg and writes the module's pictures beside them; the script compares
// them with FFmpeg's own conversion of the same frames. Run alone it has
// nothing to read and is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "tests/convert/ProcesserFixture.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::HostVideoFrame;

namespace {

using ScriptDrivenFfmpegFrame = OrvaTest::ProcesserFixture;

constexpr int32_t kWidth = 96, kHeight = 64;

// Appends to `bytes` without clearing it, so the caller passes an empty vector. False means only
// that the file could not be opened; a file that is too short or too long is noticed by the test,
// which compares its running offset with the size.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->insert(bytes->end(), buffer, buffer + read);
    std::fclose(file);
    return true;
}

// The close is part of the result because buffered bytes may reach the disk only then. It stands
// first in the condition so that the file is closed even after a short write.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

TEST_F(ScriptDrivenFfmpegFrame, ConvertsTheScriptsFrames) {
    const char* folder = std::getenv("ORVA_FFMPEG_DIR");
    if (!folder) GTEST_SKIP() << "run by tests/scripts/check_ffmpeg_conversion.py";
    // Set once for all four inputs: the loop changes only the format of the frame, never the media
    // type.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, kWidth, kHeight), 0);
    const struct {
        const char* name;
        int32_t format;
    } inputs[] = {{"yuv420p", AV_FRAME_FORMAT_YUV420P},
                  {"yuv444p", AV_FRAME_FORMAT_YUV444P},
                  {"yuv422p", AV_FRAME_FORMAT_YUV422P},
                  {"yuv420p10le", AV_FRAME_FORMAT_YUV420P10LE}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        std::vector<uint8_t> planes;
        const std::string base = std::string(folder) + "\\" + input.name;
        ASSERT_TRUE(ReadFile(base + ".yuv", &planes));
        // FFmpeg's raw layout: the three planes one after another, rows packed.
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(input.format, kWidth, kHeight));
        // Runs through the file across all three planes. For yuv420p that is 96 * 64 = 6144 bytes
        // of luma and twice 48 * 32 = 1536 of chroma, 9216 in all; yuv420p10le takes two bytes a
        // sample and so 18432.
        size_t offset = 0;
        for (int i = 0; i < 3; ++i) {
            for (int32_t row = 0; row < frame->PlaneRows(i); ++row) {
                const size_t bytes = static_cast<size_t>(frame->PlaneRowBytes(i));
                ASSERT_LE(offset + bytes, planes.size());
                // The file has no padding between rows but the frame may, so the target advances
                // by the pitch and the source by the row's bytes.
                std::memcpy(frame->Plane(i) + static_cast<size_t>(row) * frame->Pitch(i), planes.data() + offset, bytes);
                offset += bytes;
            }
        }
        // Bytes left over would mean that script and test disagree on size or format.
        ASSERT_EQ(offset, planes.size());
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_EQ(out.bytes.size(), static_cast<size_t>(kWidth) * kHeight * 4);
        ASSERT_TRUE(WriteFile(base + ".module.bgra", out.bytes));
    }
}

}  // namespace
