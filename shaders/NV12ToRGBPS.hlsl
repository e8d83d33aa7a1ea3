//! NV12TORGBPS 115 ps_4_0
// BT.601 limited range to RGB from a luma plane (t0, red) and a half-size
// chroma plane (t1, red = U, green = V). 16-bit views of P010 carry the
// 10-bit codes in their upper bits, so the same constants serve.
Texture2D luminanceChannel : register(t0);
Texture2D chrominanceChannel : register(t1);
SamplerState defaultSampler : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float y = luminanceChannel.Sample(defaultSampler, input.tex).r - 0.0627449974;
    float2 uv = chrominanceChannel.Sample(defaultSampler, input.tex).rg - float2(0.50195998, 0.50195998);
    float4 rgb;
    rgb.r = saturate(1.16438305 * y + 1.59602702 * uv.y);
    rgb.g = saturate(1.16438305 * y - 0.391761988 * uv.x - 0.812968016 * uv.y);
    rgb.b = saturate(1.16438305 * y + 2.01723194 * uv.x);
    rgb.a = 1.0;
    return rgb;
}
