//! HDR2SDRPS 112 ps_4_0
// HDR10 (BT.2020, PQ, 1.0 = 10000 cd/m2) to SDR BT.709 with a filmic tone curve.
Texture2D shaderTexture : register(t0);
SamplerState defaultSampler : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float4 c = shaderTexture.Sample(defaultSampler, input.tex);

    // PQ EOTF: linear light, 1.0 = 10000 cd/m2.
    float3 e = pow(abs(c.rgb), 0.0126833133);
    float3 l = pow(max(e - 0.8359375, 0.0) / (18.8515625 - 18.6875 * e), 6.27739477);

    // BT.2020 to BT.709 primaries; negatives are left to the tone curve.
    float3x3 toBt709 = float3x3(
        1.66049623, -0.587656438, -0.0728397667,
        -0.124547087, 1.13289511, -0.00834800955,
        -0.0181536805, -0.100597367, 1.11875105);
    float3 x = mul(toBt709, l);

    float3 t = saturate(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14));
    float3 rgb = pow(50.0 * t, 0.454545468);
    return float4(rgb, c.a);
}
