#include "libs/usd/ar/package.hpp"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace tovel::usd {
namespace {

// A member may not claim more than this; the archive's own sizes are not
// trusted for the allocation either (the read loop stops at what arrives).
constexpr zip_uint64_t kMaxMemberBytes = zip_uint64_t(1) << 31;
constexpr zip_int64_t kMaxMembers = 1 << 20;

}  // namespace

struct ArZipPackage::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

ArZipPackage::ArZipPackage(std::shared_ptr<const std::string> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)), archive_(std::make_unique<Archive>()) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_->data(), bytes_->size(), 0, &error);
    if (!source) {
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(name_ + ": not a valid zip package (" + why + ")");
    }
    archive_->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_->zip) {
        std::string why = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error(name_ + ": not a valid zip package (" + why + ")");
    }
    zip_error_fini(&error);
    zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
    if (count < 0 || count > kMaxMembers) throw std::runtime_error(name_ + ": not a valid zip package (too many members)");
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* member = zip_get_name(archive_->zip, zip_uint64_t(i), 0);
        if (!member) throw std::runtime_error(name_ + ": not a valid zip package (unreadable member name)");
        names_.emplace_back(member);
    }
}

ArZipPackage::~ArZipPackage() = default;

bool ArZipPackage::Contains(std::string_view member) const {
    return std::find(names_.begin(), names_.end(), member) != names_.end();
}

std::shared_ptr<const std::string> ArZipPackage::Read(std::string_view member) const {
    std::string key(member);
    zip_int64_t index = zip_name_locate(archive_->zip, key.c_str(), 0);
    if (index < 0) throw std::runtime_error(name_ + ": no member \"" + key + "\" in package");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(name_ + ": cannot read member \"" + key + "\"");
    if (stat.size > kMaxMemberBytes) throw std::runtime_error(name_ + ": member \"" + key + "\" is too large");
    // Deflate expands at most about 1032 to 1; a larger claim is a bomb or a lie.
    if ((stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > stat.comp_size * 1032 + 1024)
        throw std::runtime_error(name_ + ": member \"" + key + "\" claims an impossible size");
    zip_file_t* file = zip_fopen_index(archive_->zip, zip_uint64_t(index), 0);
    if (!file) throw std::runtime_error(name_ + ": cannot read member \"" + key + "\"");
    auto out = std::make_shared<std::string>();
    // Grow as data arrives rather than trusting the declared size up front.
    out->reserve(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 24));
    char buffer[65536];
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            zip_fclose(file);
            throw std::runtime_error(name_ + ": member \"" + key + "\" is corrupt");
        }
        if (got == 0) break;
        if (out->size() + zip_uint64_t(got) > stat.size) {
            zip_fclose(file);
            throw std::runtime_error(name_ + ": member \"" + key + "\" is longer than declared");
        }
        out->append(buffer, std::size_t(got));
    }
    zip_fclose(file);
    if (out->size() != stat.size) throw std::runtime_error(name_ + ": member \"" + key + "\" is truncated");
    return out;
}

}  // namespace tovel::usd
