// Broken promises of the host that the random cases leave out end the
// process through the host's fatal-error hook. Most have death tests beside
// their components (unsupported subtypes and inconsistent aspect attributes
// of a media type, converting before any type, Update without a source,
// frame rotations of 4 or more); this one had none.
#include "MediaTypeRecords.h"
#include "OrvaAttributeKeys.h"
#include "host/objects/HostMediaType.h"
#include "tests/badinput/BadInputHost.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;

using PreconditionDeathTest = BadInputHost;

TEST_F(PreconditionDeathTest, DisplaySizeWhoseWidthRoundsToNothingIsFatal) {
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(
        HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, 16, 8));
    type->SetUINT32(ATTR_ASPECT_NUMERATOR, 1);
    type->SetUINT32(ATTR_ASPECT_DENOMINATOR, 1000);  // 1 x 8 / 1000 = 0
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    SIZE native = {}, display = {};
    EXPECT_EQ(m_processer->GetNativeVideoSize(&native, nullptr), 0);
    EXPECT_EQ(native.cx, 16);
    EXPECT_DEATH(m_processer->GetNativeVideoSize(&native, &display),
                 "OnFatalError: DX11VideoFrameProcesser\\(\\d+\\): "
                 "OrvaMediaAPI::Impl::DX11VideoFrameProcesser::GetNativeVideoSize");
}

}  // namespace
}  // namespace BadInput
