/*
 * Computes the expected colours of the HDR conversions in double precision, one pixel at a time.
 * Each direction decodes to linear light, applies a 3x3 colour matrix and encodes again; the way
 * to SDR also runs a tone curve before encoding. In linear light 1.0 stands for 10000 cd/m2.
 */
#include "tests/support/HdrReference.h"

#include <cmath>

namespace OrvaTest {

namespace {

double Saturate(double x) { return std::fmin(std::fmax(x, 0.0), 1.0); }

}  // namespace

// Dividing by 10000 makes the peak 1: there numerator and denominator are both 19.6875, so the
// code is exactly 1.
double PqOf(double nits) {
    const double p = std::pow(nits / 10000.0, 0.159301758);
    return std::pow((0.8359375 + 18.8515625 * p) / (1.0 + 18.6875 * p), 78.84375);
}

Rgba Hdr2SdrReference(Rgba pq) {
    const double m[3][3] = {{1.66049623, -0.587656438, -0.0728397667},
                            {-0.124547087, 1.13289511, -0.00834800955},
                            {-0.0181536805, -0.100597367, 1.11875105}};
    const double in[3] = {pq.r, pq.g, pq.b};
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        // The two exponents here are the reciprocals of those in PqOf, applied in reverse order.
        // fabs keeps pow from giving NaN for a negative channel.
        const double e = std::pow(std::fabs(in[i]), 0.0126833133);
        // Codes too small to reach 0.8359375 become black, since a negative base would give NaN.
        linear[i] = std::pow(std::fmax(e - 0.8359375, 0.0) / (18.8515625 - 18.6875 * e), 6.27739477);
    }
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double x = m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2];
        const double t = Saturate(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14));
        // Results may exceed 1: t = 0.02 already gives 1.0, and t = 1 gives about 5.9.
        out[i] = std::pow(50.0 * t, 0.454545468);
    }
    return Rgba{float(out[0]), float(out[1]), float(out[2]), pq.a};
}

Rgba Sdr2HdrReference(Rgba sdr) {
    const double n[3][3] = {{0.627403975, 0.329281986, 0.0433136001},
                            {0.0690969974, 0.919539988, 0.0113612004},
                            {0.0163915996, 0.088013202, 0.895595014}};
    const double lin[3] = {std::pow(sdr.r, 2.22222233), std::pow(sdr.g, 2.22222233), std::pow(sdr.b, 2.22222233)};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        // The factor 0.02 puts SDR white at 200 of 10000 cd/m2.
        const double y = 0.02 * (n[i][0] * lin[0] + n[i][1] * lin[1] + n[i][2] * lin[2]);
        const double p = std::pow(y, 0.159301758);
        out[i] = std::pow((0.8359375 + 18.8515625 * p) / (1.0 + 18.6875 * p), 78.84375);
    }
    return Rgba{float(out[0]), float(out[1]), float(out[2]), sdr.a};
}

}  // namespace OrvaTest
