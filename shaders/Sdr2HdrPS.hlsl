//! SDR2HDRPS 111 ps_4_0
// SDR BT.709 into the HDR10 output space: SDR white becomes 200 cd/m2.
Texture2D shaderTexture : register(t0);
SamplerState defaultSampler : register(s0);

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float4 c = shaderTexture.Sample(defaultSampler, input.tex);
    float3 lin = pow(abs(c.rgb), 2.22222233);

    float3x3 toBt2020 = float3x3(
        0.627403975, 0.329281986, 0.0433136001,
        0.0690969974, 0.919539988, 0.0113612004,
        0.0163915996, 0.088013202, 0.895595014);
    float3 y = 0.02 * mul(toBt2020, lin);

    // PQ inverse EOTF.
    float3 p = pow(abs(y), 0.159301758);
    float3 rgb = pow((0.8359375 + 18.8515625 * p) / (1.0 + 18.6875 * p), 78.84375);
    return float4(rgb, c.a);
}
