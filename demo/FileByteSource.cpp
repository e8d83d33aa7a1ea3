/*
 * Wraps a C stream: Open picks a named file or standard input, and the size and seek calls work
 * only on a regular file opened by name.
 */
#include "demo/FileByteSource.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "demo/WideText.h"

namespace OrvaDemo {

FileByteSource::~FileByteSource() {
    if (m_file && m_owned) fclose(m_file);
}

bool FileByteSource::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        // Text mode would turn CR LF pairs into LF and take byte 0x1A as the end of input,
        // damaging binary data.
        _setmode(_fileno(stdin), _O_BINARY);
        m_file = stdin;
        m_owned = false;
        return true;
    }
    m_file = WideText::Open(path, L"rb");
    if (!m_file) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    m_owned = true;
    return true;
}

// Standard input is refused even when redirected from a regular file, because it is not owned.
bool FileByteSource::CanSeek() const {
    if (!m_file || !m_owned) return false;
    struct _stat64 status = {};
    return _fstat64(_fileno(m_file), &status) == 0 && (status.st_mode & _S_IFREG);
}

int64_t FileByteSource::Size() const {
    struct _stat64 status = {};
    if (!CanSeek() || _fstat64(_fileno(m_file), &status) != 0) return -1;
    return status.st_size;
}

bool FileByteSource::SeekTo(int64_t offset) { return CanSeek() && _fseeki64(m_file, offset, SEEK_SET) == 0; }

size_t FileByteSource::Read(void* buffer, size_t size) { return m_file ? fread(buffer, 1, size, m_file) : 0; }

}  // namespace OrvaDemo
