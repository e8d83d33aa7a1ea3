//! FILTERAJUSTPS 103 ps_4_0
// Brightness, contrast, saturation and tint. Saturation and tint live in one
// colour matrix; brightness and contrast follow, and every colour channel is
// quantised to 1/255 steps offset by half a step.
Texture2D SourceTexture : register(t0);
SamplerState colorSampler_ : register(s0);

cbuffer ConstantBuffer : register(b0) {
    int nContrast;    // contrast + 100
    int nBrightness;
    // Register k holds the weights of (r, g, b, a) for output channel k.
    column_major float4x4 colorMatrix;
    bool bOpposition;
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float4 c = SourceTexture.Sample(colorSampler_, input.tex);
    float k = float(nContrast) * 0.01;
    float b = floor(float(nBrightness) * 1.28);

    float4 m = mul(c, colorMatrix);
    float3 x = m.rgb + b * 0.00392156886;
    x = ((x - 0.5) * k) * 255.0;
    x = floor(x) * 0.00392156886 + 0.5;
    float3 rgb = max(min(x, 1.0), 0.0);
    if (bOpposition) {
        rgb = 1.0 - rgb;
    }
    return float4(rgb, m.a);
}
