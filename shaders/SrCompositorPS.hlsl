//! SRCOMPOSITOR 108 ps_4_0
// Assembles the doubled picture: each pixel of the 2W x 2H target comes from
// the branch of its column and row parity (even/even, odd/even, even/odd,
// odd/odd).
Texture2D SourceTexture1 : register(t0);
Texture2D SourceTexture2 : register(t1);
Texture2D SourceTexture3 : register(t2);
Texture2D SourceTexture4 : register(t3);
SamplerState defaultSampler : register(s0);

cbuffer ConstantBuffer : register(b0) {
    float sourceSizeX;
    float sourceSizeY;
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    // At pixel centres these are the target pixel's column and row.
    int x = int(2.0 * input.tex.x * sourceSizeX);
    int y = int(2.0 * input.tex.y * sourceSizeY);
    int oddX = x % 2;
    int oddY = y % 2;
    float4 result;
    if (oddX == 0 && oddY == 0) {
        result = SourceTexture1.Sample(defaultSampler, input.tex);
    } else if (oddY == 0) {
        result = SourceTexture2.Sample(defaultSampler, input.tex);
    } else if (oddX == 0) {
        result = SourceTexture3.Sample(defaultSampler, input.tex);
    } else {
        result = SourceTexture4.Sample(defaultSampler, input.tex);
    }
    return result;
}
