// Compiles one HLSL program to bytecode at build time:
//   OrvaShaderCompiler <source.hlsl> <vs_4_0|ps_4_0> <output.cso>
// The entry point is "main". Compiler messages go to stderr and a failed
// compilation fails the build.
#include <windows.h>
#include <d3dcompiler.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// False means the file could not be opened; an empty file gives empty text and true.
bool ReadFile(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void PrintBlob(ID3DBlob* blob) {
    // The precision limits the print to the blob's size, so the text needs no terminating zero; a
    // null blob prints nothing.
    if (blob) fprintf(stderr, "%.*s\n", static_cast<int>(blob->GetBufferSize()),
                      static_cast<const char*>(blob->GetBufferPointer()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: OrvaShaderCompiler <source.hlsl> <profile> <output.cso>\n");
        // A wrong argument count ends with 2, a failed read, compile or write with 1.
        return 2;
    }
    const char* source = argv[1];
    const char* profile = argv[2];
    const char* output = argv[3];

    std::string text;
    if (!ReadFile(source, &text)) {
        fprintf(stderr, "%s: cannot read\n", source);
        return 1;
    }

    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The source path only names the file in messages. With no include handler, a program that
    // uses #include fails to compile.
    HRESULT hr = D3DCompile(text.data(), text.size(), source, nullptr, nullptr, "main", profile,
                            D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    if (FAILED(hr)) {
        fprintf(stderr, "%s: error: D3DCompile failed (hr = 0x%.8lX)\n", source, static_cast<unsigned long>(hr));
        PrintBlob(errors);
        if (errors) errors->Release();
        return 1;
    }
    // A successful compile can still leave messages; they are printed but the exit status stays 0.
    if (errors) {
        PrintBlob(errors);  // warnings
        errors->Release();
    }

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(code->GetBufferPointer()), static_cast<std::streamsize>(code->GetBufferSize()));
    code->Release();
    // A failed open leaves the stream in a failed state and the write does nothing, so this test
    // catches that too.
    if (!out) {
        fprintf(stderr, "%s: cannot write\n", output);
        return 1;
    }
    return 0;
}
