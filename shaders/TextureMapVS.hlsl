//! TEXTUREMAPVS 102 vs_4_0
// Passes the quad's position and texture coordinate through.
struct VSInput {
    float4 position : POSITION;
    float2 tex : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_POSITION;
    float2 tex : TEXCOORD0;
};

VSOutput main(VSInput input) {
    VSOutput output;
    output.position = input.position;
    output.tex = input.tex;
    return output;
}
