// Time per presenter paint as the host drives it, at 1280 x 720, 1920 x 1080
// and 3840 x 2160 canvases: a picture of the canvas's size (1:1) with no
// effect, one scaled up from two thirds of it, one marked for
// deinterlacing, and one with the colour adjustment in the effect array.
// Each against one plain full-frame copy draw of the same size, measured
// just before and after the case, and with the GPU objects each paint makes:
// no texture once the frames of the passes exist, and the views and vertex
// buffers of its draws (one shader-resource view and one vertex buffer per
// draw, one render-target view per module frame drawn into).
//   bench_presenter_paint [paints]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IImageAdjustColor.h"
#include "IImageFilterEffect.h"
#include "OrvaAttributeKeys.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/CopyDraw.h"
#include "bench/PresenterRig.h"

using namespace OrvaMediaAPI;
using OrvaBench::BenchHost;
using OrvaMediaAPI::Impl::ComPtr;

int main(int argc, char** argv) {
    const int paints = argc > 1 ? std::atoi(argv[1]) : 40;
    const struct {
        int width, height;
    } sizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    for (const auto& size : sizes) {
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        OrvaBench::CopyDraw copy(host.D3D(), size.width, size.height);
        if (!copy.Ready()) return 1;
        const std::string referenceName = "copy draw " + dims;

        OrvaBench::PresenterRig rig(host, size.width, size.height);
        if (!rig.Ready()) return 1;
        ComPtr<IImageFrame> frame;
        const auto same = rig.Source(size.width, size.height, &frame);
        const auto smaller = rig.Source(size.width * 2 / 3, size.height * 2 / 3);
        if (!same || !smaller) return 1;

        // goal: the copy draws the case's passes cost, with a quarter of one
        // for the rest of the paint; views: what its draws need.
        auto run = [&](OrvaPlayer::Host::ImageFrameSource* source, const char* what, double goal, int views) {
            // The machine is shared: the reference is taken on both sides of the case.
            const double before = copy.SecondsPerDraw(paints);
            const OrvaBench::PresenterRig::Timing timing = rig.TimePaints(source, paints, what, 0.0);
            const double reference = 0.5 * (before + copy.SecondsPerDraw(paints));
            if (timing.seconds < 0) return false;
            std::printf("  plain copy draw:          %.3f ms per draw (%.2f x)\n", 1000.0 * reference,
                        timing.seconds / reference);
            const std::string figure = "paint " + dims + ", " + what;
            OrvaBench::ReportFigure(figure.c_str(), 1000.0 * timing.seconds, "ms", referenceName.c_str(),
                                    1000.0 * reference, goal);
            const std::string textures = "GPU textures made per paint, " + dims + ", " + what;
            OrvaBench::ReportFigure(textures.c_str(), timing.textures, "textures", "none once made", 0.0, 0.0);
            const std::string made = "GPU views and buffers per paint, " + dims + ", " + what;
            OrvaBench::ReportFigure(made.c_str(), timing.views, "objects", "what the draws need", views, 1.0);
            return true;
        };
        // One draw: a view and a vertex buffer.
        if (!run(same.Get(), "1:1, no effect", 1.25, 2)) return 1;
        // Two draws and the output frame's target view.
        if (!run(smaller.Get(), "scaled from 2/3, no effect", 2.25, 5)) return 1;
        // The line blending and the stretch back (two draws, two target
        // views) before the two draws of a scaled paint: the pass's frame is
        // not the input frame, so it is not drawn straight.
        frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true);
        if (!run(same.Get(), "1:1, marked for deinterlacing", 4.25, 11)) return 1;
        frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, false);

        // An effect is bound to the one presenter that initialised it.
        ComPtr<IImageAdjustColor> adjust;
        int32_t qr = host.Factory()->CreateEffectAdjustColor(nullptr, adjust.GetAddressOf());
        if (qr < 0) return BenchHost::Fail("CreateEffectAdjustColor", qr);
        ComPtr<IImageEffect> effect;
        adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf()));
        qr = rig.Presenter()->AddImageEffect(-1, effect.Get());
        if (qr < 0) return BenchHost::Fail("AddImageEffect", qr);
        adjust->SetSaturation(-30);
        // The adjustment reads the input frame (its own draw, views and
        // vertex buffer: it costs about two copy draws, bench_adjust_color),
        // then the final draw.
        if (!run(same.Get(), "1:1, colour adjustment", 3.25, 5)) return 1;
    }
    return 0;
}
