// The broken promises of the host that the random cases leave out: each
// ends the process through the host's fatal-error hook, and each has a death
// test.
//   media type with an unsupported subtype on a usable header
//       ProcesserMediaTypeDeathTest.UnsupportedSubtypesAreFatal
//   aspect numerator without a denominator or with 0 in either, attributes
//   of the wrong kind    ProcesserMediaTypeDeathTest.InconsistentAttributesAreFatal
//   converting before any type was accepted
//       ProcesserMediaTypeDeathTest.ConvertingBeforeAnyTypeIsFatal
//   null frame or out-pointer, a frame without its decoder record
//       ProcesserLifecycleDeathTest.BrokenPromisesOfTheHostAreFatal
//   a display size asked for when its width came out 0    below
//   Update with a width or height below 1, no source or a pitch below 1
//       ImageFrameTest.UpdateWithBadSourceIsFatal
//   an image rotation of 4 or more, unreadable image attributes
//       ImageFrameTest.BadAttributeValuesAreFatal
//   painting into a canvas that is not this module's, an input frame
//   without a texture    PresenterPreconditions.ViolationsAreFatal
// A texture frame whose data[0] is no texture at all cannot be told from a
// real one; it is the host's to get right.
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
