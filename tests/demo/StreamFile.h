// A stream written to a temporary file for a source to open by name.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace OrvaDemo {

class StreamFile {
public:
    explicit StreamFile(const std::string& bytes) {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        m_path = std::string(folder) + "orva-demo-" + std::to_string(GetCurrentProcessId()) + ".y4m";
        FILE* file = fopen(m_path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    ~StreamFile() { remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace OrvaDemo
