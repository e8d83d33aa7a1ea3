// The canvas chain keeps DXGI's hands off the host's window: Alt+Enter is
// the host's key, never DXGI's switch to exclusive full screen.
#include <gtest/gtest.h>

#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "output/DX11CanvasChain.h"
#include "tests/output/CanvasChainFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// RecordingMakeWindowAssociation adds one of these per call, including calls it then fails, so the
// tests can check both how often the chain asked and with what.
struct AssociationCall {
    HWND window;
    UINT flags;
};
std::vector<AssociationCall> g_associations;
// A failing value is returned by the hook without reaching DXGI; a success value lets the real
// call run and give the answer.
HRESULT g_associationResult = S_OK;
using MakeAssociation = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory*, HWND, UINT);
MakeAssociation g_associationOriginal = nullptr;

HRESULT STDMETHODCALLTYPE RecordingMakeWindowAssociation(IDXGIFactory* factory, HWND window, UINT flags) {
    g_associations.push_back({window, flags});
    if (FAILED(g_associationResult)) return g_associationResult;
    return g_associationOriginal(factory, window, flags);
}

class WindowAssociation : public OrvaTest::CanvasChainFixture {
protected:
    void SetUp() override {
        CanvasChainFixture::SetUp();
        m_chain = nullptr;  // one swap chain per window
        ComPtr<IDXGIFactory2> factory;
        ASSERT_HRESULT_SUCCEEDED(
            CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf())));
        // Factories share their table: the one the module makes is patched too.
        m_patch = std::make_unique<OrvaTest::VtablePatch>(factory.Get(),
                                                          OrvaTest::Slots::Dxgi::kFactoryMakeWindowAssociation,
                                                          reinterpret_cast<void*>(&RecordingMakeWindowAssociation));
        // Must be set before Create(): the hook calls through this pointer whenever
        // g_associationResult is a success.
        g_associationOriginal = m_patch->OriginalAs<MakeAssociation>();
        // The record and the chosen result are globals that outlive a test, so what an earlier
        // test left is dropped here.
        g_associations.clear();
        g_associationResult = S_OK;
    }
    void TearDown() override {
        // The chain goes while the table is still patched, then the patch, and the base fixture
        // comes down last.
        m_chain = nullptr;
        m_patch.reset();
        CanvasChainFixture::TearDown();
    }
    int32_t Create() {
        return DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder::FromAttributes(m_logging.Attributes()),
                                               m_chain.GetAddressOf());
    }
    std::unique_ptr<OrvaTest::VtablePatch> m_patch;
};

TEST_F(WindowAssociation, TheSwapChainsFactoryLeavesAltEnterToTheHost) {
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(g_associations.size(), 1u);
    EXPECT_EQ(g_associations[0].window, m_window.Handle());
    EXPECT_EQ(g_associations[0].flags, UINT(DXGI_MWA_NO_ALT_ENTER));
}

TEST_F(WindowAssociation, AFailedAssociationIsLoggedAndTheChainWorks) {
    // A failing HRESULT, so the hook records the call and returns this at once. Create() must
    // still answer 0, and one present must go through.
    g_associationResult = DXGI_ERROR_INVALID_CALL;
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(g_associations.size(), 1u);
    bool logged = false;
    // The failure line may stand anywhere among the logged texts, so one match is enough and later
    // texts cannot undo it.
    for (const std::wstring& text : Texts()) logged = logged || text.find(L"MakeWindowAssociation failed") != std::wstring::npos;
    EXPECT_TRUE(logged);
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), 0);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
}

}  // namespace
