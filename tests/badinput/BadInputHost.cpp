/*
 * Builds the objects a bad-input test calls into, releases them again and searches what they
 * logged. SetUp makes the device first, because the processer, the image factory and the D3D11
 * device come from it; MakePresenter needs that device too. Both empty the shared message list
 * last, so a test's log queries don't meet messages from the setup.
 */
#include "tests/badinput/BadInputHost.h"

#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"

namespace BadInput {

using namespace OrvaMediaAPI;

void BadInputHost::SetUp() {
    VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
    ASSERT_EQ(factory->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), m_processer.GetAddressOf()),
              0);
    ASSERT_EQ(factory->CreateImageFactory(m_device.Get(), m_logging.Attributes(), m_images.GetAddressOf()), 0);
    ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                   reinterpret_cast<void**>(m_d3d.GetAddressOf())),
              0);
    m_d3d->GetImmediateContext(m_context.GetAddressOf());
    ForgetMessages();
}

void BadInputHost::MakePresenter() {
    VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
    ASSERT_EQ(factory->CreateCanvasChain(m_device.Get(), m_logging.Attributes(), m_chain.GetAddressOf()), 0);
    // A fatal assertion inside Create returns from Create alone; the macro makes this method stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(m_host.Create(m_device.Get(), m_logging.Attributes()));
    ForgetMessages();
}

void BadInputHost::TearDown() {
    // The first three names are references into m_host, so this empties m_host itself. The device
    // goes last, after everything made from it.
    m_layer = nullptr;
    m_presenter = nullptr;
    m_presentation = nullptr;
    m_chain = nullptr;
    m_images = nullptr;
    m_processer = nullptr;
    m_context = nullptr;
    m_d3d = nullptr;
    m_device = nullptr;
}

bool BadInputHost::Logged(const std::wstring& text, uint32_t level) const {
    for (const auto& message : m_logging.Logger().Messages())
        if (message.text == text && message.level == level) return true;
    return false;
}

bool BadInputHost::LoggedStartingWith(const std::wstring& text) const {
    // A message shorter than `text` is compared whole and can't match; an empty `text` matches any
    // message.
    for (const auto& message : m_logging.Logger().Messages())
        if (message.text.compare(0, text.size(), text) == 0) return true;
    return false;
}

std::string BadInputHost::MessagesText() const {
    std::string text;
    for (const auto& message : m_logging.Logger().Messages()) {
        text += "\n  [" + std::to_string(message.level) + "] ";
        for (wchar_t c : message.function + L": " + message.text) text += c < 128 ? static_cast<char>(c) : '?';
    }
    return text;
}

void BadInputHost::ForgetMessages() { m_logging.Logger().ClearMessages(); }

}  // namespace BadInput
