// A ByteSource over a file opened by name, or over standard input ("-"),
// both read in binary mode.
#pragma once

#include <cstdio>
#include <string>

#include "demo/ByteSource.h"

namespace OrvaDemo {

class FileByteSource final : public ByteSource {
public:
    FileByteSource() = default;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override;

    // "-" is standard input. On failure `error` says why.
    bool Open(const std::string& path, std::string* error);

    size_t Read(void* buffer, size_t size) override;
    // A regular file can be read from any position; a pipe cannot.
    bool CanSeek() const;
    int64_t Size() const;
    bool SeekTo(int64_t offset);
    bool Failed() const override { return m_file && ferror(m_file) != 0; }

private:
    FILE* m_file = nullptr;
    bool m_owned = false;
};

}  // namespace OrvaDemo
