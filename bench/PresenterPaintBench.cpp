// Time per presenter paint as the host drives it: a 1280 x 720 frame placed
// into a 1920 x 1080 canvas, plain, marked for deinterlacing, and with the
// colour adjustment in the effect array. Prints the CPU time of Paint and
// the time until the GPU has finished, per paint, and each case against the
// plain paint.
//   bench_presenter_paint [paints]
#include <cstdlib>

#include "IImageAdjustColor.h"
#include "IImageFilterEffect.h"
#include "OrvaAttributeKeys.h"
#include "bench/BenchHost.h"
#include "bench/PresenterRig.h"

using namespace OrvaMediaAPI;
using OrvaBench::BenchHost;
using OrvaMediaAPI::Impl::ComPtr;

int main(int argc, char** argv) {
    const int paints = argc > 1 ? std::atoi(argv[1]) : 100;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    OrvaBench::PresenterRig rig(host);
    if (!rig.Ready()) return 1;
    ComPtr<IImageFrame> frame;
    const auto source = rig.Source(1280, 720, &frame);
    if (!source) return 1;

    const double plain = rig.TimePaints(source.Get(), paints, "1280x720, no effect", 0.0);
    if (plain < 0) return 1;

    // The line blending and the stretch back: two draws more per paint.
    frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true);
    if (rig.TimePaints(source.Get(), paints, "1280x720, marked for deinterlacing", plain) < 0) return 1;
    frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, false);

    ComPtr<IImageAdjustColor> adjust;
    int32_t qr = host.Factory()->CreateEffectAdjustColor(nullptr, adjust.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateEffectAdjustColor", qr);
    ComPtr<IImageEffect> effect;
    adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf()));
    qr = rig.Presenter()->AddImageEffect(-1, effect.Get());
    if (qr < 0) return BenchHost::Fail("AddImageEffect", qr);
    adjust->SetSaturation(-30);
    return rig.TimePaints(source.Get(), paints, "1280x720, colour adjustment in the effect array", plain) < 0 ? 1 : 0;
}
