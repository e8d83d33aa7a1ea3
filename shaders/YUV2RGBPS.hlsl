//! YUV2RGBPS 106 ps_4_0
// BT.601 limited-range YUV from three single-channel planes to RGB. Not
// clamped here: the unsigned normalised target clamps on write.
Texture2D TexY : register(t0);
Texture2D TexU : register(t1);
Texture2D TexV : register(t2);
SamplerState defaultSampler : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex0 : TEXCOORD0;
    float2 tex1 : TEXCOORD1;
    float2 tex2 : TEXCOORD2;
};

float4 main(PSInput input) : SV_TARGET {
    float y = TexY.Sample(defaultSampler, input.tex0).r;
    float u = TexU.Sample(defaultSampler, input.tex0).r;
    float v = TexV.Sample(defaultSampler, input.tex0).r;
    float4 rgba;
    rgba.r = 1.16438305 * y + 1.59602702 * v - 0.874202013;
    rgba.g = 1.16438305 * y - 0.391761988 * u - 0.812968016 * v + 0.531668007;
    rgba.b = 1.16438305 * y + 2.01723194 * u - 1.08563101;
    rgba.a = 1.0;
    return rgba;
}
