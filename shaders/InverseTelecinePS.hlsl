//! INVERSETELECINEPS 114 ps_4_0
// Line blending for deinterlacing: drawn into a target half as high as the
// viewport, so output row y samples v = (2y + 1) / H, halfway between source
// rows 2y and 2y + 1; bilinear filtering averages the two lines.
Texture2D SourceTexture : register(t0);
SamplerState colorSampler_ : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    return SourceTexture.Sample(colorSampler_, float2(input.tex.x, input.tex.y * 2.0));
}
