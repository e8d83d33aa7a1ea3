// CPU evaluations of the two shared HDR10 programs, in double precision:
// HDR2SDRPS (PQ BT.2020 to SDR BT.709, tone-mapped) and SDR2HDRPS (SDR white
// at 200 cd/m2, PQ-coded). Alpha passes through.
#pragma once

#include "tests/support/TextureReadback.h"

namespace OrvaTest {

// Channels as the program writes them; an 8-bit target saturates them.
Rgba Hdr2SdrReference(Rgba pq);
Rgba Sdr2HdrReference(Rgba sdr);
// The PQ code of a luminance in cd/m2.
double PqOf(double nits);

}  // namespace OrvaTest
