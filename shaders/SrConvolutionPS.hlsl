//! SRCONVOLUTION 107 ps_4_0
// One branch of the doubling network: a 7 x 7 convolution of the picture,
// the same kernel for red, green and blue, drawn into a (W + 1) x (H + 1)
// image whose pixel (p, q) belongs to the texel corner (p, q) of the picture:
// the kernel is centred on that corner, and the doubled pixels around it
// take their values from there. Every tap sits on a corner between four
// texels (offsets -3 to +3 from it), so bilinear filtering averages them. The 49 weights come as three 4 x 4 blocks and a last one; within a
// block, tap 4i + j lies in register j, component i (the blocks are column-major
// matrices). Registers are indexed by constants only.
Texture2D SourceTexture : register(t0);
SamplerState defaultSampler : register(s0);

cbuffer ConstantBuffer : register(b0) {
    float4 mat1[4];
    float4 mat2[4];
    float4 mat3[4];
    float last;
    float sourceSizeX;
    float sourceSizeY;
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

// Tap n: column n mod 7, row n div 7.
#define TAP(n, weight) \
    sum += (weight) * SourceTexture.Sample(defaultSampler, \
        at + float2(float((n) % 7) - 2.5, float((n) / 7) - 2.5) * texel).rgb

float4 main(PSInput input) : SV_TARGET {
    float2 texel = float2(1.0 / sourceSizeX, 1.0 / sourceSizeY);
    // Pixel (p, q) has its centre at (p + 0.5, q + 0.5); the taps below are
    // offset from the centre of texel (p - 1, q - 1), half a texel before the corner.
    float2 at = (input.position.xy - 1.0) * texel;
    float3 sum = float3(0.0, 0.0, 0.0);
    TAP(0, mat1[0].x); TAP(1, mat1[1].x); TAP(2, mat1[2].x); TAP(3, mat1[3].x);
    TAP(4, mat1[0].y); TAP(5, mat1[1].y); TAP(6, mat1[2].y); TAP(7, mat1[3].y);
    TAP(8, mat1[0].z); TAP(9, mat1[1].z); TAP(10, mat1[2].z); TAP(11, mat1[3].z);
    TAP(12, mat1[0].w); TAP(13, mat1[1].w); TAP(14, mat1[2].w); TAP(15, mat1[3].w);
    TAP(16, mat2[0].x); TAP(17, mat2[1].x); TAP(18, mat2[2].x); TAP(19, mat2[3].x);
    TAP(20, mat2[0].y); TAP(21, mat2[1].y); TAP(22, mat2[2].y); TAP(23, mat2[3].y);
    TAP(24, mat2[0].z); TAP(25, mat2[1].z); TAP(26, mat2[2].z); TAP(27, mat2[3].z);
    TAP(28, mat2[0].w); TAP(29, mat2[1].w); TAP(30, mat2[2].w); TAP(31, mat2[3].w);
    TAP(32, mat3[0].x); TAP(33, mat3[1].x); TAP(34, mat3[2].x); TAP(35, mat3[3].x);
    TAP(36, mat3[0].y); TAP(37, mat3[1].y); TAP(38, mat3[2].y); TAP(39, mat3[3].y);
    TAP(40, mat3[0].z); TAP(41, mat3[1].z); TAP(42, mat3[2].z); TAP(43, mat3[3].z);
    TAP(44, mat3[0].w); TAP(45, mat3[1].w); TAP(46, mat3[2].w); TAP(47, mat3[3].w);
    TAP(48, last);
    return float4(saturate(sum), 1.0);
}
