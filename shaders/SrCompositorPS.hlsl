//! SRCOMPOSITOR 108 ps_4_0
// Assembles the doubled picture. Each pixel of the 2W x 2H target lies a
// quarter texel from one corner of the picture's texels: pixel X has its
// centre at X / 2 + 0.25 texels, next to corner (X + 1) div 2, left of it for
// odd X and right of it for even X (rows alike). It takes the value of the
// branch whose kernel leans the same way, computed at that corner: columns
// mirrored for even X, rows mirrored for even Y. The branches are the slices
// of one array: 0 the kernel as listed (odd column, odd row), 1 rows mirrored
// (odd column, even row), 2 columns mirrored (even column, odd row), 3 both;
// slices 0 to 3 hold the even corners, 4 to 7 the odd ones, two corners to a
// pixel of the array.
Texture2DArray Branches : register(t0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    int x = int(input.position.x);
    int y = int(input.position.y);
    // Shifts and masks: the software rasteriser has no vector division.
    int cornerX = (x + 1) >> 1;
    int slice = 4 * (cornerX & 1) + 2 * (1 - (x & 1)) + (1 - (y & 1));
    return Branches.Load(int4(cornerX >> 1, (y + 1) >> 1, slice, 0));
}
