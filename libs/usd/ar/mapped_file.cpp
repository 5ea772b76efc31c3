#include "libs/usd/ar/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tovel::usd {

int ArOpenRegularFile(const std::string& path, std::size_t& size_out, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        error = "cannot open \"" + path + "\"";
        return -1;
    }
    size_out = std::size_t(info.st_size);
    return fd;
}

std::unique_ptr<ArMappedFile> ArMappedFile::Open(const std::string& path, std::string& error) {
    std::size_t size = 0;
    int fd = ArOpenRegularFile(path, size, error);
    if (fd < 0) return nullptr;
    if (size == 0) {
        ::close(fd);
        return std::unique_ptr<ArMappedFile>(new ArMappedFile(nullptr, 0));
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (data == MAP_FAILED) {
        error = "cannot read \"" + path + "\"";
        return nullptr;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
    return std::unique_ptr<ArMappedFile>(new ArMappedFile(static_cast<const char*>(data), size));
}

ArMappedFile::~ArMappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
}

void ArMappedFile::DropBefore(std::size_t offset) {
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t end = std::min(offset, size_) / page * page;
    if (!data_ || end <= dropped_) return;
    ::madvise(const_cast<char*>(data_) + dropped_, end - dropped_, MADV_DONTNEED);
    dropped_ = end;
}

}  // namespace tovel::usd
