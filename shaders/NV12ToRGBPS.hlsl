//! NV12TORGBPS 115 ps_4_0
// YUV to RGB from a luma plane (t0, red) and a half-size chroma plane (t1,
// red = U, green = V) with the stream's matrix, range and chroma siting
// (YuvToRgbConstants; 16-bit views of P010 carry the 10-bit codes in their
// upper bits, which the constants account for).
Texture2D luminanceChannel : register(t0);
Texture2D chrominanceChannel : register(t1);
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
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float3 coded;
    coded.x = luminanceChannel.Sample(defaultSampler, input.tex).r;
    coded.yz = chrominanceChannel.Sample(defaultSampler, input.tex + chromaShift.xy).rg;
    float3 yuv = (coded - black.xyz) * gain.xyz;
    float4 rgb;
    rgb.r = saturate(dot(rowR.xyz, yuv));
    rgb.g = saturate(dot(rowG.xyz, yuv));
    rgb.b = saturate(dot(rowB.xyz, yuv));
    rgb.a = 1.0;
    return rgb;
}
