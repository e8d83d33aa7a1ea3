/*
 * Reads through a C FILE, with m_owned recording whether the destructor must close it; standard
 * input is left open.
 */
#include "demo/FileByteSource.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

namespace OrvaDemo {

FileByteSource::~FileByteSource() {
    if (m_file && m_owned) fclose(m_file);
}

bool FileByteSource::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        // Text mode would turn CR LF into LF and end the stream at a Ctrl+Z byte.
        _setmode(_fileno(stdin), _O_BINARY);
        m_file = stdin;
        m_owned = false;
        return true;
    }
    m_file = fopen(path.c_str(), "rb");
    if (!m_file) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    m_owned = true;
    return true;
}

// Without an open file this gives 0 bytes, and Failed stays false.
size_t FileByteSource::Read(void* buffer, size_t size) { return m_file ? fread(buffer, 1, size, m_file) : 0; }

}  // namespace OrvaDemo
