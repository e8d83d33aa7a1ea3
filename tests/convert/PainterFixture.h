// The planar painter tests' fixture: the real device with the module's
// programs, a painter per format, a cleared render target and its readback.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "convert/YUV420PPaint.h"
#include "convert/YUV422PPaint.h"
#include "convert/YUV444PPaint.h"
#include "frame/MultithreadLock.h"
#include "tests/convert/PlanarReference.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"

namespace OrvaTest {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

class PainterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(OrvaTest::RendererModule(), nullptr);
        ASSERT_TRUE(m_gpu.Valid());
        m_logger = LoggerHolder::FromAttributes(m_logging.Attributes());
    }

    // The painter for `format`, owned the way the converter owns it.
    std::shared_ptr<YUVtoRGB> MakePainter(int32_t format, int32_t width, int32_t height, int32_t* result = nullptr) {
        int32_t ignored = 0;
        int32_t* r = result ? result : &ignored;
        ID3D11Device* device = m_gpu.Device();
        switch (format) {
            case AV_FRAME_FORMAT_YUV422P: return std::make_shared<YUV422PPaint>(device, width, height, m_logger, r);
            case AV_FRAME_FORMAT_YUV444P: return std::make_shared<YUV444PPaint>(device, width, height, m_logger, r);
            case AV_FRAME_FORMAT_YUV420P10LE:
                return std::make_shared<YUV420PPaint>(device, width, height, 10, m_logger, r);
            default: return std::make_shared<YUV420PPaint>(device, width, height, 8, m_logger, r);
        }
    }

    // A render target of the given size and format, cleared to `clear`.
    void MakeTarget(UINT width, UINT height, DXGI_FORMAT format, float clear = 0.25f) {
        m_target = m_gpu.CreateTexture(width, height, format, nullptr);
        ASSERT_TRUE(m_target);
        m_view = nullptr;
        ASSERT_EQ(m_gpu.Device()->CreateRenderTargetView(m_target.Get(), nullptr, m_view.GetAddressOf()), S_OK);
        const FLOAT colour[4] = {clear, clear, clear, clear};
        m_gpu.Context()->ClearRenderTargetView(m_view.Get(), colour);
    }

    int32_t Draw(YUVtoRGB& painter, const PlanarSource& source) {
        MultithreadLock lock(m_gpu.Context());
        return painter.DrawImage(source, m_view.Get());
    }

    OrvaTest::Readback Read() { return OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), m_target.Get()); }

    OrvaTest::D3DTestDevice m_gpu;
    OrvaTest::HostLogging m_logging;
    LoggerHolder m_logger;
    ComPtr<ID3D11Texture2D> m_target;
    ComPtr<ID3D11RenderTargetView> m_view;
};

// Planes of `format` with the given pitches (0: tightly packed rows).
PlanarLayout Layout(int32_t format, int32_t width, int32_t height, int32_t lumaPitch = 0, int32_t chromaPitch = 0);

// A picture with detail in every plane: diagonal luma ramps, chroma that
// changes from sample to sample in both directions.
void FillPattern(GuardedPlanes& planes);

}  // namespace OrvaTest
