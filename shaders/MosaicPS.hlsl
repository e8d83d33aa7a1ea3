//! MOSAIC 110 ps_4_0
// Pixelates one rectangle: inside it (strictly) every pixel takes the sample
// at the top-left corner of its block; outside the picture passes through.
// Blocks are squares of sourceSizeX / 150 pixels anchored at the rectangle's
// top-left corner.
Texture2D SourceTexture : register(t0);
SamplerState defaultSampler : register(s0);

cbuffer ConstantBuffer : register(b0) {
    float rect_left;
    float rect_top;
    float rect_right;
    float rect_bottom;
    float sourceSizeX;
    float sourceSizeY;
};

struct PSInput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

float4 main(PSInput input) : SV_TARGET {
    float2 uv = input.tex;
    float l = rect_left / sourceSizeX;
    float r = rect_right / sourceSizeX;
    float t = rect_top / sourceSizeY;
    float b = rect_bottom / sourceSizeY;
    float block = sourceSizeX * 0.00666666683;
    float bx = block * (1.0 / sourceSizeX);
    float by = block * (1.0 / sourceSizeY);
    float2 at = uv;
    if (uv.x > l && uv.x < r && uv.y > t && uv.y < b) {
        // Both quotients are positive here: the cast truncates like floor.
        float i = float(int((uv.x - l) / bx));
        float j = float(int((uv.y - t) / by));
        at = float2(l + i * bx, t + j * by);
    }
    return SourceTexture.Sample(defaultSampler, at);
}
