//! AUTOENHANCE 109 ps_4_0
// Stretches the levels between the black and white points. Left of the wipe
// position the picture is enhanced, right of it unchanged, with a thin black
// line at the boundary while the wipe moves.
Texture2D SourceTexture : register(t0);
SamplerState defaultSampler : register(s0);

cbuffer ConstantBuffer : register(b0) {
    float const_left;    // black point, 0..1
    float const_right;   // white point
    float const_animal;  // wipe position, fraction of the width
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float4 c = SourceTexture.Sample(defaultSampler, input.tex);
    float u = input.tex.x;
    float split = const_animal;
    // Unclamped: the target's format clamps.
    float4 stretched = (c - const_left) / (const_right - const_left);
    float4 result = c;
    if (u > 0.0009 && split + 0.0001 < u && u < split + 0.0009) {
        result = float4(0.0, 0.0, 0.0, 0.0);
    } else if (u < split) {
        result = stretched;
    } else if (split < 0.0 && u > -split) {
        // A wipe from the right edge.
        result = stretched;
    }
    return result;
}
