#pragma once

// A regular file mapped read only, for a reader that walks it once from
// front to back. DropBefore gives back the pages behind the reader, so the
// file's bytes never all stay resident at once. A dropped page is read back
// from the file when touched again, so views into it stay valid.
//
// The mapping assumes the file is not cut short while it is read: layer
// files are replaced by renaming a new file over them, which leaves the
// mapped one whole.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tovel::usd {

// Opens `path` for reading, without blocking, and only when it is a regular
// file (a FIFO, device or folder gives -1): the check is on the opened
// descriptor, so a FIFO swapped in after a path check cannot hang us.
// On success `size_out` holds the file's size. On failure `error` reads
// "cannot open \"<path>\"".
int ArOpenRegularFile(const std::string& path, std::size_t& size_out, std::string& error);

class ArMappedFile {
public:
    // Null (with `error` set as ArOpenRegularFile sets it) when the file
    // cannot be opened or mapped.
    static std::unique_ptr<ArMappedFile> Open(const std::string& path, std::string& error);
    ~ArMappedFile();
    ArMappedFile(const ArMappedFile&) = delete;
    ArMappedFile& operator=(const ArMappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    // Gives back the whole pages before `offset` (those not given back yet).
    void DropBefore(std::size_t offset);

private:
    ArMappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_;
    std::size_t size_;
    std::size_t dropped_ = 0;
};

}  // namespace tovel::usd
