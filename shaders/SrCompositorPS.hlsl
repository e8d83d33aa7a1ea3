//! SRCOMPOSITOR 108 ps_4_0
// Assembles the doubled picture. Each pixel of the 2W x 2H target lies a
// quarter texel from one corner of the picture's texels: pixel X has its
// centre at X / 2 + 0.25 texels, next to corner (X + 1) div 2, left of it for
// odd X and right of it for even X (rows alike). It takes the value of the
// branch whose kernel leans the same way, computed at that corner: columns
// mirrored for even X, rows mirrored for even Y.
Texture2D SourceTexture1 : register(t0);  // kernel as listed: odd column, odd row
Texture2D SourceTexture2 : register(t1);  // rows mirrored: odd column, even row
Texture2D SourceTexture3 : register(t2);  // columns mirrored: even column, odd row
Texture2D SourceTexture4 : register(t3);  // both mirrored: even column, even row

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    int x = int(input.position.x);
    int y = int(input.position.y);
    int3 corner = int3((x + 1) / 2, (y + 1) / 2, 0);
    int oddX = x % 2;
    int oddY = y % 2;
    float4 result;
    if (oddX == 1 && oddY == 1) {
        result = SourceTexture1.Load(corner);
    } else if (oddX == 1) {
        result = SourceTexture2.Load(corner);
    } else if (oddY == 1) {
        result = SourceTexture3.Load(corner);
    } else {
        result = SourceTexture4.Load(corner);
    }
    return result;
}
