// Time per presenter paint with each built-in stage on, as the host drives
// it into a 1920 x 1080 canvas: auto enhance and mosaic areas on a 1280 x 720
// frame against its plain paint, super-resolution of a 960 x 540 frame
// against that frame's plain paint. Prints the CPU time of Paint and the
// time until the GPU has finished, per paint, and each case against its
// plain paint in the same run (no goal: each stage is its own work).
//   bench_presenter_stages [paints]
#include <cstdlib>

#include <string>

#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/PresenterRig.h"

using namespace OrvaMediaAPI;
using OrvaBench::BenchHost;

int main(int argc, char** argv) {
    const int paints = argc > 1 ? std::atoi(argv[1]) : 30;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    OrvaBench::PresenterRig rig(host);
    if (!rig.Ready()) return 1;
    IImagePresenter* presenter = rig.Presenter();
    const auto hd = rig.Source(1280, 720);
    const auto quarter = rig.Source(960, 540);
    if (!hd || !quarter) return 1;
    // Seconds per paint, negative after a failure; cases with a plain paint
    // to compare with print their figure.
    auto time = [&](OrvaPlayer::Host::ImageFrameSource* source, const char* what, double reference) {
        const double seconds = rig.TimePaints(source, paints, what, reference).seconds;
        if (seconds > 0 && reference > 0) {
            const std::string figure = std::string("paint 1920x1080, ") + what;
            OrvaBench::ReportFigure(figure.c_str(), 1000.0 * seconds, "ms", "the same picture's plain paint",
                                    1000.0 * reference, 0.0);
        }
        return seconds;
    };

    const double plain = time(hd.Get(), "1280x720, no stage", 0.0);
    if (plain < 0) return 1;

    if (presenter->SetAutoEnhance(1, 0, nullptr) < 0) return BenchHost::Fail("SetAutoEnhance", -1);
    if (time(hd.Get(), "1280x720, auto enhance", plain) < 0) return 1;
    presenter->SetAutoEnhance(0, 0, nullptr);
    // The transition after switching off runs out before the next case.
    for (int i = 0; i < 61; ++i) rig.Layer()->Paint(rig.Canvas());

    const RECT area{200, 150, 900, 600};
    presenter->AddMosaicArea(&area);
    if (time(hd.Get(), "1280x720, one mosaic area", plain) < 0) return 1;
    for (int k = 1; k < 4; ++k) {
        const RECT more{200 + 300 * k, 150, 500 + 300 * k, 600};
        presenter->AddMosaicArea(&more);
    }
    if (time(hd.Get(), "1280x720, four mosaic areas", plain) < 0) return 1;
    presenter->ClearMosaicAreas();

    const double quarterPlain = time(quarter.Get(), "960x540, no stage", 0.0);
    if (quarterPlain < 0) return 1;
    if (presenter->EnableSuperResolution(1) != 1) return BenchHost::Fail("EnableSuperResolution", 0);
    return time(quarter.Get(), "960x540, super-resolution", quarterPlain) < 0 ? 1 : 0;
}
