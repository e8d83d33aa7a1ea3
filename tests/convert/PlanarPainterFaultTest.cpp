// What the planar painters write into mapped plane memory (row tails, rows
// the frame lacks), and how they meet failed maps and failed resources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "tests/convert/PainterFixture.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/ComSlots.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::GuardedPlanes;
using OrvaTest::Layout;

namespace {

using PlanarPainterFaults = OrvaTest::PainterFixture;

// --- mapped memory of our own ------------------------------------------------------

constexpr UINT kFakePitch = 256;
// Must exceed the tallest plane drawn through FakeMap, since the painter writes straight into this
// memory with no bounds check here. The tallest today has 9 rows. One mapping is 256 * 64 = 16384
// bytes.
constexpr size_t kFakeRows = 64;
// One buffer per FakeMap call, in call order, so the index serves as the plane number (0 luma, 1
// and 2 chroma) as long as a single draw maps each plane once.
std::vector<std::vector<uint8_t>> g_fakeMappings;
std::vector<D3D11_MAP> g_mapTypes;

// Hands out memory of the test's own with a long row pitch, filled with 0xEE.
HRESULT STDMETHODCALLTYPE FakeMap(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP type, UINT,
                                  D3D11_MAPPED_SUBRESOURCE* mapped) {
    g_mapTypes.push_back(type);
    g_fakeMappings.emplace_back(kFakePitch * kFakeRows, 0xEE);
    mapped->pData = g_fakeMappings.back().data();
    mapped->RowPitch = kFakePitch;
    mapped->DepthPitch = kFakePitch * kFakeRows;
    return S_OK;
}

// Does nothing because the real Map never ran for these resources; the written bytes stay in
// g_fakeMappings for the test to inspect.
void STDMETHODCALLTYPE FakeUnmap(ID3D11DeviceContext*, ID3D11Resource*, UINT) {}

// Runs `action` with every map of `context` handed memory of the test's own.
template <class Action>
void WithFakeMaps(ID3D11DeviceContext* context, Action action) {
    // Cleared on entry rather than on exit, so the caller can still read the mappings and map
    // types after the action has returned.
    g_fakeMappings.clear();
    g_mapTypes.clear();
    // Map and Unmap are replaced as a pair: with Map alone patched, the real Unmap would be called
    // for a resource that was never mapped.
    OrvaTest::VtablePatch map(context, OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&FakeMap));
    OrvaTest::VtablePatch unmap(context, OrvaTest::Slots::Context::kUnmap, reinterpret_cast<void*>(&FakeUnmap));
    action();
}

TEST_F(PlanarPainterFaults, RowsGoIntoLongerMappedRowsLeavingTheirTails) {
    // A 33 x 9 painter given a 33 x 5 frame with 40-byte luma rows: each
    // copied row is the frame's, the rest of the mapped row is untouched,
    // and the rows the frame lacks become video black.
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 33, 5, 40, 20));
    OrvaTest::FillPattern(planes);
    auto painter = MakePainter(AV_FRAME_FORMAT_YUV420P, 33, 9);
    MakeTarget(33, 9, DXGI_FORMAT_B8G8R8A8_UNORM);
    WithFakeMaps(m_gpu.Context(), [&] { EXPECT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0); });
    // Fatal, because the loop below indexes one mapping per plane.
    ASSERT_EQ(g_fakeMappings.size(), 3u);
    // WRITE_DISCARD leaves the old contents of the texture undefined, which is why rows missing
    // from the frame have to be written too and not just skipped.
    for (D3D11_MAP type : g_mapTypes) EXPECT_EQ(type, D3D11_MAP_WRITE_DISCARD);
    // Sizes of the painter's textures, not of the frame. Odd dimensions round up for chroma: 9
    // luma rows give 5 and 33 samples give 17.
    const int32_t textureRows[3] = {9, 5, 5};
    const int32_t textureWidth[3] = {33, 17, 17};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "plane " << i);
        const std::vector<uint8_t>& memory = g_fakeMappings[i];
        for (int32_t y = 0; y < textureRows[i]; ++y) {
            for (int32_t x = 0; x < textureWidth[i]; ++x) {
                // Luma rows 0 to 4 come from the frame and rows 5 to 8 must be 16; missing chroma
                // rows must be 128, the neutral code.
                const uint16_t expected = y < planes.Rows(i) ? planes.Get(i, x, y) : (i ? 128 : 16);
                ASSERT_EQ(memory[y * kFakePitch + x], expected) << x << ", " << y;
            }
            // Catches a copy by source pitch instead of row width: the 40-byte luma rows would
            // then overwrite bytes 33 to 39 of the mapped row.
            for (UINT x = textureWidth[i]; x < kFakePitch; ++x) ASSERT_EQ(memory[y * kFakePitch + x], 0xEE) << x << ", " << y;
        }
        // Nothing below the texture's rows.
        for (size_t b = textureRows[i] * kFakePitch; b < memory.size(); ++b) ASSERT_EQ(memory[b], 0xEE);
    }
}

TEST_F(PlanarPainterFaults, TenBitRowsAreShiftedOnTheirWayIn) {
    // Luma rows hold 6 * 2 = 12 bytes in a pitch of 14, chroma rows 3 * 2 = 6 in a pitch of 8, so
    // each source row ends in two padding bytes.
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P10LE, 6, 2, 14, 8));
    // Different in each plane and column, and always within 10 bits: the largest is 2 * 300 + 2 *
    // 100 + 1 = 801, so the shift by 6 still fits in 16 bits.
    planes.Fill([](int plane, int32_t x, int32_t y) { return static_cast<uint16_t>(plane * 300 + x * 100 + y + 1); });
    auto painter = MakePainter(AV_FRAME_FORMAT_YUV420P10LE, 6, 2);
    MakeTarget(6, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    WithFakeMaps(m_gpu.Context(), [&] { EXPECT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0); });
    ASSERT_EQ(g_fakeMappings.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        for (int32_t y = 0; y < planes.Rows(i); ++y) {
            for (int32_t x = 0; x < planes.Samples(i); ++x) {
                uint16_t value = 0;
                std::memcpy(&value, &g_fakeMappings[i][y * kFakePitch + 2 * x], 2);
                // For example, the first U sample is 301 and must arrive as 301 * 64 = 19264.
                EXPECT_EQ(value, planes.Get(i, x, y) << 6) << i << ": " << x << ", " << y;
            }
            // First byte after the samples, at offset 12 for luma and 6 for chroma; copying the
            // source padding would change it.
            EXPECT_EQ(g_fakeMappings[i][y * kFakePitch + 2 * planes.Samples(i)], 0xEE);
        }
    }
}

TEST_F(PlanarPainterFaults, AFailedMapSkipsTheRemainingPlanesAndStillDraws) {
    auto painter = MakePainter(AV_FRAME_FORMAT_YUV420P, 16, 8);
    MakeTarget(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM);
    GuardedPlanes grey(Layout(AV_FRAME_FORMAT_YUV420P, 16, 8));
    // This first frame succeeds and leaves neutral chroma in the textures, which the failing draw
    // then has to fall back on.
    grey.Fill([](int plane, int32_t, int32_t) { return static_cast<uint16_t>(plane ? 128 : 126); });
    ASSERT_EQ(Draw(*painter, PlanarSourceOf(grey.Record())), 0);

    // Next frame: white luma, strongly coloured chroma; the chroma map fails.
    GuardedPlanes next(Layout(AV_FRAME_FORMAT_YUV420P, 16, 8));
    next.Fill([](int plane, int32_t, int32_t) { return static_cast<uint16_t>(plane ? 240 : 235); });
    m_logging.Logger().ClearMessages();
    int32_t result = 0;
    int mapCalls = 0;
    // Call 1 maps luma and goes through, call 2 maps the first chroma plane and is refused. A
    // count of 2 afterwards shows that the third plane was not attempted.
    OrvaTest::RefuseCall(m_gpu.Context(), OrvaTest::Slots::Context::kMap, &OrvaTest::RefusingMap, 2, [&] {
        result = Draw(*painter, PlanarSourceOf(next.Record()));
        mapCalls = OrvaTest::g_refusedCall.calls;
    });
    EXPECT_EQ(result, ERR_MAP);
    EXPECT_EQ(mapCalls, 2);
    const auto messages = m_logging.Logger().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 1u);
    // The number is E_INVALIDARG (0x80070057) printed as a signed decimal.
    EXPECT_EQ(messages[0].text, L"ID3D11DeviceContext::Map failed: hr =-2147024809");
    EXPECT_EQ(messages[0].function, L"OrvaMediaAPI::Impl::YUVtoRGB::DrawImage");

    // Drawn with the new luma and the chroma of the frame before: white.
    const OrvaTest::Readback out = Read();
    ASSERT_FALSE(out.Empty());
    // Luma 235 gives (235 - 16) / 219 = 1, white with neutral chroma. The old luma of 126 would
    // give mid grey, and the new chroma of 240 would pull green down to about 0.47.
    EXPECT_EQ(out.Pixel32(8, 4), 0xFFFFFFFFu);
}

// --- resources that cannot be made ---------------------------------------------------

struct ResourceFault {
    size_t slot;
    void* replacement;  // from tests/support/RefusedCall.h
    // Counted from 1: a value of 2 lets the first call to that slot succeed and refuses the
    // second.
    int failingCall;
    const wchar_t* message;
};

TEST_F(PlanarPainterFaults, APainterWithoutItsResourcesDrawsNothing) {
    using namespace OrvaTest::Slots::Device;
    const ResourceFault faults[] = {
        {kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer), 1, L"CreateBuffer failed: hr =-2147024809"},
        // The second buffer holds the colour constants.
        {kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer), 2, L"CreateBuffer failed: hr =-2147024809"},
        {kCreateVertexShader, reinterpret_cast<void*>(&OrvaTest::RefusingCreateVertexShader), 1,
         L"CreateVertexShader failed: hr =-2147024809"},
        {kCreateInputLayout, reinterpret_cast<void*>(&OrvaTest::RefusingCreateInputLayout), 1,
         L"CreateInputLayout failed: hr =-2147024809"},
        {kCreatePixelShader, reinterpret_cast<void*>(&OrvaTest::RefusingCreatePixelShader), 1,
         L"CreatePixelShader failed: hr =-2147024809"},
        {kCreateTexture2D, reinterpret_cast<void*>(&OrvaTest::RefusingCreateTexture2D), 2, L"CreateTexture2D failed: hr =-2147024809"},
        {kCreateShaderResourceView, reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), 1,
         L"CreatePixelShader m_spView[TEXTURE_Y] failed: hr =-2147024809"},
        {kCreateShaderResourceView, reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), 2,
         L"CreateShaderResourceView m_spView[TEXTURE_U] failed: hr =-2147024809"},
        {kCreateShaderResourceView, reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), 3,
         L"CreateShaderResourceView m_spView[TEXTURE_V] failed: hr =-2147024809"},
    };
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 16, 8));
    OrvaTest::FillPattern(planes);
    for (const ResourceFault& fault : faults) {
        SCOPED_TRACE(testing::Message() << fault.message);
        m_logging.Logger().ClearMessages();
        std::shared_ptr<YUVtoRGB> painter;
        int32_t result = 0;
        // Only the construction runs under the refusal. MakeTarget and Draw below use the working
        // device, so the error from Draw comes from the painter's own state.
        OrvaTest::RefuseCall(m_gpu.Device(), fault.slot, fault.replacement, fault.failingCall,
                             [&] { painter = MakePainter(AV_FRAME_FORMAT_YUV420P, 16, 8, &result); });
        EXPECT_EQ(result, ERR_CREATE_RESOURCE);
        const auto messages = m_logging.Logger().Messages();
        // Exactly one message: the painter must not go on to report further failures after the
        // first.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].level, 1u);
        EXPECT_EQ(messages[0].text, fault.message);
        EXPECT_EQ(messages[0].function, L"OrvaMediaAPI::Impl::YUVtoRGB::AllocResource");

        // The constructor reports failure through `result` and still yields an object, so the
        // painter can be queried and asked to draw.
        EXPECT_FALSE(painter->Ready());
        MakeTarget(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 0.25f);
        EXPECT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), ERR_CREATE_RESOURCE);
        const OrvaTest::Readback out = Read();
        ASSERT_FALSE(out.Empty());
        // The clear colour, untouched: 0.25 * 255 = 63.75 rounds to 64, or 0x40, in all four
        // channels.
        EXPECT_EQ(out.Pixel32(3, 3), 0x40404040u);
    }
}

}  // namespace
