//! YUV2RGBPS 106 ps_4_0
// YUV from three single-channel planes to RGB with the stream's matrix,
// range and chroma siting (YuvToRgbConstants). Not clamped here: the
// unsigned normalised target clamps on write.
Texture2D TexY : register(t0);
Texture2D TexU : register(t1);
Texture2D TexV : register(t2);
SamplerState defaultSampler : register(s0);

cbuffer YuvToRgb : register(b0) {
    float4 rowR;
    float4 rowG;
    float4 rowB;
    float4 black;
    float4 gain;
    float4 chromaShift;
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex0 : TEXCOORD0;
    float2 tex1 : TEXCOORD1;
    float2 tex2 : TEXCOORD2;
};

float4 main(PSInput input) : SV_TARGET {
    float2 chromaAt = input.tex0 + chromaShift.xy;
    float3 coded;
    coded.x = TexY.Sample(defaultSampler, input.tex0).r;
    coded.y = TexU.Sample(defaultSampler, chromaAt).r;
    coded.z = TexV.Sample(defaultSampler, chromaAt).r;
    float3 yuv = (coded - black.xyz) * gain.xyz;
    float4 rgba;
    rgba.r = dot(rowR.xyz, yuv);
    rgba.g = dot(rowG.xyz, yuv);
    rgba.b = dot(rowB.xyz, yuv);
    rgba.a = 1.0;
    return rgba;
}
