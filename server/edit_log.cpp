/*
 * Appends edit records to a file kept beside a scene's layers, so that acknowledged edits can be
 * read back after a crash. The file is a magic line followed by frames, the first naming the scene
 * and stamping its layer files, the rest holding one record each. `restart` writes a fresh file,
 * `append` only queues a frame in memory and returns its number, and `wait` makes it durable, one
 * caller writing for all. `mutex_` guards the shared state, while `writing_` reserves the
 * descriptor for the caller that writes with the lock released.
 */
#include "server/edit_log.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "tovel edit log 1\n";
// A four-byte payload length, then the eight-byte checksum.
constexpr std::size_t kFrameHead = 4 + 8;

std::uint64_t checksum(std::string_view bytes) {
    // FNV-1a: enough to tell a whole frame from a torn or overwritten one.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // Through unsigned char, so a byte above 0x7f is not sign-extended into the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lowest byte first whatever the host's order: 300 in 4 bytes becomes 2c 01 00 00.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// `in` must hold at least `bytes` characters; `read` checks for a whole frame head before it calls
// this.
std::uint64_t get_le(std::string_view in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in[std::size_t(i)])) << (8 * i);
    return value;
}

// The payload "abc" gives 15 bytes: 03 00 00 00, eight of checksum, then the text.
std::string frame(std::string_view payload) {
    std::string out;
    out.reserve(kFrameHead + payload.size());
    put_le(out, payload.size(), 4);
    put_le(out, checksum(payload), 8);
    out.append(payload);
    return out;
}


// The scene's line, then a line per layer such as "1 2 30 4 /p/a b.usd". The path comes last
// because it may hold spaces; a newline in it would split the line, so `restart` refuses such
// names first.
std::string header_payload(const std::string& scene, const std::vector<FileStamp>& layers) {
    std::string out = scene + "\n";
    for (const FileStamp& stamp : layers) {
        out += std::to_string(stamp.device) + " " + std::to_string(stamp.inode) + " " + std::to_string(stamp.size) +
               " " + std::to_string(stamp.modified_ns) + " " + stamp.path + "\n";
    }
    return out;
}

std::optional<std::pair<std::string, std::vector<FileStamp>>> parse_header(std::string_view payload) {
    std::istringstream in{std::string(payload)};
    std::string scene;
    if (!std::getline(in, scene) || scene.empty()) return std::nullopt;
    std::vector<FileStamp> layers;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        FileStamp stamp;
        if (!(fields >> stamp.device >> stamp.inode >> stamp.size >> stamp.modified_ns)) return std::nullopt;
        // Takes exactly one separator, so a path's own leading spaces survive the getline.
        if (fields.get() != ' ') return std::nullopt;
        std::getline(fields, stamp.path);
        if (stamp.path.empty()) return std::nullopt;
        layers.push_back(std::move(stamp));
    }
    return std::pair{std::move(scene), std::move(layers)};
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.path = fs::absolute(file).lexically_normal().string();
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = std::uint64_t(status.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    stamp.modified_ns = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return stamp;
}

EditLog::EditLog(fs::path file) : file_(std::move(file)) {}

EditLog::~EditLog() {
    std::lock_guard lock(mutex_);
    close_locked();
}

void EditLog::close_locked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool EditLog::restart(const std::string& scene, const std::vector<fs::path>& layers) {
    std::unique_lock lock(mutex_);
    // A writer in `wait` uses the descriptor and `good_size_` without the lock, so neither may
    // change until it is done.
    changed_.wait(lock, [&] { return !writing_; });
    // Whatever happens next, the records so far are in the saved layers.
    queued_.clear();
    records_.clear();
    record_bytes_ = 0;
    // Callers still waiting on earlier numbers now return true without a write. Numbering goes on
    // across restarts, so an old number never names a new record.
    resolved_ = appended_;
    changed_.notify_all();
    close_locked();
    stamps_.clear();
    // The old file's records are in the layers now; left behind, a later
    // start could apply them over newer acknowledged changes.
    const auto fail = [&] {
        std::error_code error;
        std::filesystem::remove(file_, error);
        return false;
    };

    std::vector<FileStamp> stamps;
    for (const fs::path& layer : layers) {
        std::optional<FileStamp> stamp = file_stamp(layer);
        // A layer without a file, or a name the header cannot hold: the log
        // could not tell later whether its records apply, so it stays off.
        if (!stamp || stamp->path.find('\n') != std::string::npos) return fail();
        stamps.push_back(std::move(*stamp));
    }
    if (scene.empty() || scene.find('\n') != std::string::npos) return fail();
    std::string head(kMagic);
    head += frame(header_payload(scene, stamps));
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (!write_file_atomically(file_, std::as_bytes(std::span(head.data(), head.size()))).ok()) return fail();
    // The rename must be durable before any record counts on this file.
    if (!fsync_folder(file_.parent_path())) return fail();
    // With O_APPEND the next write lands at the file's end even after `wait` has truncated it; a
    // plain offset would stay past the end and leave a gap of zeros.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return fail();
    fd_ = fd;
    good_size_ = head.size();
    stamps_ = std::move(stamps);
    return true;
}

// Nothing is on disk yet when this returns: only a true `wait` on the returned number says so.
std::uint64_t EditLog::append(std::string record) {
    std::lock_guard lock(mutex_);
    queued_ += frame(record);
    record_bytes_ += record.size();
    records_.push_back(std::move(record));
    return ++appended_;
}

bool EditLog::wait(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (resolved_ >= number) {
            // Ranges exclude `after` and include `through`: (4, 7] refuses 5, 6 and 7.
            for (const auto& [after, through] : failed_) {
                if (number > after && number <= through) return false;
            }
            return true;
        }
        if (writing_) {
            changed_.wait(lock);
            continue;
        }
        // This caller writes for everyone waiting.
        writing_ = true;
        // The bytes and `through` are taken under one lock, so they cover the same records. With 4
        // resolved and 7 appended, this write carries 5 to 7; a record appended during it waits
        // for the next.
        const std::string bytes = std::move(queued_);
        queued_.clear();
        const std::uint64_t through = appended_;
        const int fd = fd_;
        lock.unlock();
        bool written = fd >= 0 && write_all(fd, bytes) && ::fdatasync(fd) == 0;
        if (!written && fd >= 0) {
            // No part of these records may stay to be applied after a crash:
            // their changes are answered as not saved by this log.
            if (::ftruncate(fd, off_t(good_size_)) != 0 || ::fdatasync(fd) != 0) {
                // The tail may hold part of them; a later frame would then
                // follow garbage and never be read. Stop using the file.
                lock.lock();
                // From here each write fails at once, and `started` is false, until a `restart`
                // opens a new file.
                close_locked();
                lock.unlock();
            }
        }
        lock.lock();
        writing_ = false;
        if (written) {
            good_size_ += bytes.size();
        } else {
            // `resolved_` still has its value from before the write, since `restart` waits for
            // `writing_` to clear.
            failed_.emplace_back(resolved_, through);
        }
        resolved_ = std::max(resolved_, through);
        changed_.notify_all();
    }
}

std::vector<std::string> EditLog::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t EditLog::record_count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::size_t EditLog::record_bytes() const {
    std::lock_guard lock(mutex_);
    return record_bytes_;
}

bool EditLog::started() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool EditLog::on_files(const std::vector<fs::path>& layers) const {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || layers.size() != stamps_.size()) return false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Order counts, as stamps are compared by position. A layer whose file is gone yields no
        // stamp, which equals none.
        if (file_stamp(layers[i]) != stamps_[i]) return false;
    }
    return true;
}

// Stops at the first frame that is cut short or fails its checksum, and keeps the records before
// it. Without a whole, readable header there is no result.
std::optional<EditLog::Contents> EditLog::read(const fs::path& file) {
    const std::optional<std::vector<std::byte>> raw = read_file_bytes(file);
    if (!raw) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
    if (!bytes.starts_with(kMagic)) return std::nullopt;
    std::size_t at = kMagic.size();
    Contents contents;
    bool header = true;
    while (at < bytes.size()) {
        if (bytes.size() - at < kFrameHead) break;
        const std::uint64_t length = get_le(bytes.substr(at), 4);
        const std::uint64_t sum = get_le(bytes.substr(at + 4), 8);
        // Subtracting from what is left, already known to cover the head, cannot wrap.
        if (bytes.size() - at - kFrameHead < length) break;
        const std::string_view payload = bytes.substr(at + kFrameHead, length);
        if (checksum(payload) != sum) break;
        at += kFrameHead + length;
        if (header) {
            auto parsed = parse_header(payload);
            if (!parsed) return std::nullopt;
            contents.scene = std::move(parsed->first);
            contents.layers = std::move(parsed->second);
            header = false;
        } else {
            contents.records.emplace_back(payload);
        }
    }
    if (header) return std::nullopt;
    // Leftover bytes mean the loop broke off before the end.
    contents.torn = at < bytes.size();
    return contents;
}

// One layer file that still matches its stamp is enough; with no layers the answer is false.
bool EditLog::applies(const Contents& contents) {
    return std::any_of(contents.layers.begin(), contents.layers.end(), [](const FileStamp& stamp) {
        return file_stamp(stamp.path) == stamp;
    });
}

}  // namespace tovel::server
