// A host's objects made through the module's exported factory, for the
// random bad-input cases: video device, frame processer, image factory,
// canvas chain and presenter, with the messages they log.
#pragma once

#include <gtest/gtest.h>

#include <d3d11.h>

#include <string>

#include "ICanvasChain.h"
#include "IImageFactory.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
#include "IVideoFrameProcesser.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostWindow.h"
#include "host/objects/PresentationContext.h"
#include "tests/support/HostLogging.h"
#include "tests/support/PresenterHost.h"

namespace BadInput {

using OrvaMediaAPI::Impl::ComPtr;

class BadInputHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The presenter and the canvas chain it paints for (not every category needs them).
    void MakePresenter();

    // Whether a message with exactly `text` was logged at `level` since the last ForgetMessages.
    bool Logged(const std::wstring& text, uint32_t level = 1) const;
    // Whether any message since the last ForgetMessages begins with `text`.
    bool LoggedStartingWith(const std::wstring& text) const;
    void ForgetMessages();
    // The messages since the last ForgetMessages, one a line, for failure reports.
    std::string MessagesText() const;

    OrvaTest::HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{160, 90};
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<ID3D11Device> m_d3d;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<OrvaMediaAPI::IVideoFrameProcesser> m_processer;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    OrvaTest::PresenterHost m_host;
    ComPtr<OrvaPlayer::Host::PresentationContext>& m_presentation = m_host.context;
    ComPtr<OrvaMediaAPI::IImagePresenter>& m_presenter = m_host.presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer>& m_layer = m_host.layer;
};

}  // namespace BadInput
