//! TEXTUREMAPPS 104 ps_4_0
// Copies the texture, all four channels.
Texture2D colorMap_ : register(t0);
SamplerState colorSampler_ : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    return colorMap_.Sample(colorSampler_, input.tex);
}
