// Each step of the stages' set-up that the device can refuse: the code the
// set-up returns, every message with its level, source and operation, and a
// set-up that works again once the device does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "effects/DX11AutoEnhance.h"
#include "effects/DX11MosaicArea.h"
#include "effects/Resolution.h"
#include "tests/effects/StageFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/RefusedCall.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

// Drives a fresh stage through its set-up twice per table row, once with one chosen Direct3D call
// made to fail with E_FAIL and once with nothing refused. The row says which stage, which kind of
// call and how many such calls succeed first; SetUpRefused turns that into a patched call around
// SetUpStage, and the test compares the returned code and the recorded log with the row. The
// device and the recording logger are shared by all rows, so the log is emptied before each one.
enum class Stage { SuperResolution, AutoEnhance, Mosaic };
enum class Refused { Buffer, Layout, VertexShader, PixelShader, Map };

struct Message {
    const wchar_t* file;
    const wchar_t* operation;
    // Compared as a whole, so a trailing \r\n belongs to the expected text wherever a row has one.
    const wchar_t* text;
};

struct Case {
    const char* name;
    Stage stage;
    Refused refused;
    // Counts only calls of the refused kind: a Buffer row with 2 lets two CreateBuffer calls
    // through and refuses the third, however many shaders are created in between.
    int passBefore;
    int32_t expected;
    std::vector<Message> messages;
};

// Messages from ScreenQuad::init are expected under this name too, not only those of Resolution
// itself.
const wchar_t kResolution[] = L"DX11Resolution";
const wchar_t kAutoEnhance[] = L"DX11AutoEnhance";
const wchar_t kMosaic[] = L"DX11MosaicArea";

class StageSetUpFailure : public StageFixture {
protected:
    // The stage is local and destroyed on return, so a later call starts from a new object and
    // inherits nothing from a failed set-up except the state of the device.
    int32_t SetUpStage(Stage stage) {
        switch (stage) {
            case Stage::SuperResolution: {
                Resolution resolution(Logger());
                // Init refuses sizes below one, so a valid size is needed to get as far as the
                // device calls.
                return resolution.Init(m_gpu.Device(), 8, 6);
            }
            case Stage::AutoEnhance: {
                DX11AutoEnhance autoEnhance(Logger());
                return autoEnhance.Initialize(m_gpu.Device());
            }
            case Stage::Mosaic: {
                DX11MosaicArea mosaic(Logger());
                return mosaic.Initialize(m_gpu.Device());
            }
        }
        // Reached only for a value outside the enumeration. Zero also means success, so a stage
        // added without its case would look like one that set up properly.
        return 0;
    }

    // The refused call comes after c.passBefore calls of its kind went through.
    int32_t SetUpRefused(const Case& c) {
        // Stays 0 if setUp is never run, which then fails the comparison with the row's error code
        // instead of passing unnoticed.
        int32_t result = 0;
        const auto setUp = [&] { result = SetUpStage(c.stage); };
        // RefuseCall takes the number of the call to refuse, counted from one: passBefore 0
        // refuses the first call, 5 the sixth.
        const int call = c.passBefore + 1;
        switch (c.refused) {
            case Refused::Buffer:
                RefuseCall(m_gpu.Device(), Slots::Device::kCreateBuffer, &RefusingCreateBuffer, call, E_FAIL, setUp);
                break;
            case Refused::Layout:
                RefuseCall(m_gpu.Device(), Slots::Device::kCreateInputLayout, &RefusingCreateInputLayout, call, E_FAIL,
                           setUp);
                break;
            case Refused::VertexShader:
                RefuseCall(m_gpu.Device(), Slots::Device::kCreateVertexShader, &RefusingCreateVertexShader, call, E_FAIL,
                           setUp);
                break;
            case Refused::PixelShader:
                RefuseCall(m_gpu.Device(), Slots::Device::kCreatePixelShader, &RefusingCreatePixelShader, call, E_FAIL,
                           setUp);
                break;
            // Map belongs to the device context, so this case patches the context's table with a
            // context slot; the other kinds are methods of the device.
            case Refused::Map: RefuseCall(m_gpu.Context(), Slots::Context::kMap, &RefusingMap, call, E_FAIL, setUp); break;
        }
        return result;
    }
};

TEST_F(StageSetUpFailure, EachRefusedStepGivesItsCodeAndItsMessages) {
    // The counts pin the order of creation inside Resolution::Init: pixel programs 1, 2 and 3 are
    // convolution, composition and doubling, and the sixth buffer is the quad's. Creating another
    // buffer earlier, or swapping two, moves the refusal to a different step and these numbers
    // must follow. The same E_FAIL appears as 0x80004005 in some messages and as the signed
    // decimal -2147467259 in others.
    const Case cases[] = {
        {"convolution program", Stage::SuperResolution, Refused::PixelShader, 0, ERR_CREATE_RESOURCE,
         {{kResolution, L"Resolution::LoadPixleShaders", L"Create m_spPixelShader_Convolution failed: hr = 0x80004005\r\n"},
          {kResolution, L"Resolution::Init", L"LoadPixleShaders failed: qr = 0xFFFFB3AA"}}},
        {"composition program", Stage::SuperResolution, Refused::PixelShader, 1, ERR_CREATE_RESOURCE,
         {{kResolution, L"Resolution::LoadPixleShaders", L"Create m_spPixelShader_Compositor failed: hr = 0x80004005\r\n"}}},
        {"doubling program", Stage::SuperResolution, Refused::PixelShader, 2, ERR_CREATE_RESOURCE,
         {{kResolution, L"Resolution::LoadPixleShaders", L"Create m_spPixelShader_TextureMap failed: hr = 0x80004005\r\n"}}},
        {"branch constants", Stage::SuperResolution, Refused::Buffer, 2, ERR_CREATE_RESOURCE,
         {{kResolution, L"Resolution::SetModel", L"CreateBuffer failed: hr = 0x80004005\r\n"}}},
        {"composition constants", Stage::SuperResolution, Refused::Buffer, 4, ERR_CREATE_RESOURCE,
         {{kResolution, L"Resolution::SetModel", L"CreateBuffer failed: hr = 0x80004005\r\n"}}},
        {"mapping the model", Stage::SuperResolution, Refused::Map, 1, ERR_MAP,
         {{kResolution, L"Resolution::SetModel", L"Map failed: hr = 0x80004005\r\n"}}},
        {"quad", Stage::SuperResolution, Refused::Buffer, 5, ERR_CREATE_RESOURCE,
         {{kResolution, L"ScreenQuad::init", L"CreateBuffer failed: hr = 0x80004005"},
          {kResolution, L"Resolution::Init", L"m_screenQuad.init failed: qr = 0xFFFFB3AA"}}},
        {"quad layout", Stage::SuperResolution, Refused::Layout, 0, ERR_CREATE_RESOURCE,
         {{kResolution, L"ScreenQuad::init", L"CreateInputLayout failed: hr = 0x80004005"},
          {kResolution, L"Resolution::Init", L"m_screenQuad.init failed: qr = 0xFFFFB3AA"}}},
        {"enhancement program", Stage::AutoEnhance, Refused::PixelShader, 0, ERR_CREATE_RESOURCE,
         {{kAutoEnhance, L"DX11AutoEnhance::Initialize", L"CreatePixelShader failed hr =-2147467259"}}},
        {"enhancement constants", Stage::AutoEnhance, Refused::Buffer, 0, ERR_CREATE_RESOURCE,
         {{kAutoEnhance, L"DX11AutoEnhance::Initialize", L"Create ConstantBuffer failed hr =-2147467259"}}},
        {"mosaic vertex program", Stage::Mosaic, Refused::VertexShader, 0, ERR_CREATE_RESOURCE,
         {{kMosaic, L"DX11MosaicArea::Initialize", L"CreateVertexShader failed: hr = 0x80004005"}}},
        {"mosaic layout", Stage::Mosaic, Refused::Layout, 0, ERR_CREATE_RESOURCE,
         {{kMosaic, L"DX11MosaicArea::Initialize", L"CreateInputLayout failed hr =-2147467259"}}},
        {"mosaic program", Stage::Mosaic, Refused::PixelShader, 0, ERR_CREATE_RESOURCE,
         {{kMosaic, L"DX11MosaicArea::Initialize", L"CreatePixelShader failed hr =-2147467259"}}},
        {"mosaic constants", Stage::Mosaic, Refused::Buffer, 0, ERR_CREATE_RESOURCE,
         {{kMosaic, L"DX11MosaicArea::Initialize", L"Create ConstantBuffer failed hr =-2147467259"}}},
    };
    for (const Case& c : cases) {
        // Rows can expect identical messages, as the branch and composition constants do; without
        // this, a message left by the earlier row would satisfy the later one.
        Log().ClearMessages();
        EXPECT_EQ(SetUpRefused(c), c.expected) << c.name;
        // Checks that each listed message is present, not their order, and further messages do not
        // fail the row.
        for (const Message& message : c.messages)
            EXPECT_TRUE(LoggedError(message.file, message.operation, message.text)) << c.name;
        // Also shows that the refusal ended with SetUpRefused, which the next row relies on
        // because it uses the same device.
        EXPECT_EQ(SetUpStage(c.stage), 0) << c.name << ", once the device works";
    }
}

}  // namespace
