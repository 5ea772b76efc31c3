#include "libs/base/edit_log.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/edit_log_format.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// Zeros written after the frames at each restart, and again whenever the
// records reach the end: a few thousand one-value records.
constexpr std::size_t kPreallocated = std::size_t{256} << 10;

constexpr std::string_view kSavedLayerLine = "tovel saved layer 1\n";
// A saved layer's record naming how many records its file holds.
constexpr std::string_view kSavedLayerHeldLine = "tovel saved layer 2\n";

std::string stamp_line(const FileStamp& stamp) {
    return std::to_string(stamp.device) + " " + std::to_string(stamp.inode) + " " + std::to_string(stamp.size) + " " +
           std::to_string(stamp.modified_ns) + " " + stamp.path + "\n";
}

std::optional<FileStamp> parse_stamp_line(const std::string& line) {
    std::istringstream fields(line);
    FileStamp stamp;
    if (!(fields >> stamp.device >> stamp.inode >> stamp.size >> stamp.modified_ns)) return std::nullopt;
    if (fields.get() != ' ') return std::nullopt;
    std::getline(fields, stamp.path);
    if (stamp.path.empty()) return std::nullopt;
    return stamp;
}

std::string header_payload(const std::string& scene, const std::vector<FileStamp>& layers) {
    std::string out = scene + "\n";
    for (const FileStamp& stamp : layers) out += stamp_line(stamp);
    return out;
}

std::optional<std::pair<std::string, std::vector<FileStamp>>> parse_header(std::string_view payload) {
    std::istringstream in{std::string(payload)};
    std::string scene;
    if (!std::getline(in, scene) || scene.empty()) return std::nullopt;
    std::vector<FileStamp> layers;
    for (std::string line; std::getline(in, line);) {
        std::optional<FileStamp> stamp = parse_stamp_line(line);
        if (!stamp) return std::nullopt;
        layers.push_back(std::move(*stamp));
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
    stamp.modified_ns = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return stamp;
}

std::string saved_layer_record(const FileStamp& stamp, std::size_t held) {
    return std::string(kSavedLayerHeldLine) + std::to_string(held) + "\n" + stamp_line(stamp);
}

bool is_saved_layer_record(std::string_view record) {
    return record.starts_with(kSavedLayerHeldLine) || record.starts_with(kSavedLayerLine);
}

std::optional<SavedLayer> read_saved_layer_record(std::string_view record) {
    SavedLayer saved;
    if (record.starts_with(kSavedLayerHeldLine)) {
        record.remove_prefix(kSavedLayerHeldLine.size());
        const std::size_t end = record.find('\n');
        if (end == std::string_view::npos || end == 0 || end > 18) return std::nullopt;
        const std::string_view digits = record.substr(0, end);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        saved.held = static_cast<std::size_t>(std::stoull(std::string(digits)));
        record.remove_prefix(end + 1);
    } else if (record.starts_with(kSavedLayerLine)) {
        record.remove_prefix(kSavedLayerLine.size());
    } else {
        return std::nullopt;
    }
    std::string line(record);
    if (!line.ends_with('\n')) return std::nullopt;
    line.pop_back();
    std::optional<FileStamp> stamp = parse_stamp_line(line);
    if (!stamp) return std::nullopt;
    saved.stamp = std::move(*stamp);
    return saved;
}

LoggedChanges logged_changes(const std::vector<std::string>& records) {
    LoggedChanges logged;
    for (const std::string& record : records) {
        if (!is_saved_layer_record(record)) {
            logged.changes.push_back(record);
        } else if (std::optional<SavedLayer> saved = read_saved_layer_record(record)) {
            logged.saved.emplace_back(std::move(saved->stamp), saved->held.value_or(logged.changes.size()));
        }
    }
    return logged;
}

std::optional<FileStamp> file_stamp_once_named(const fs::path& file, const fs::path& named) {
    std::optional<FileStamp> stamp = file_stamp(file);
    if (stamp) stamp->path = fs::absolute(named).lexically_normal().string();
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

bool EditLog::restart(const std::string& scene, const std::vector<fs::path>& layers, bool keep_records) {
    return restart_after(scene, layers, keep_records ? 0 : std::numeric_limits<std::size_t>::max());
}

bool EditLog::restart_after(const std::string& scene, const std::vector<fs::path>& layers, std::size_t dropped) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !writing_; });
    queued_.clear();
    close_locked();
    stamps_.clear();
    saved_.clear();
    // The saved layers' records speak of files the log no longer lies on
    // (the old file keeps its own, if this restart fails), and the first
    // `dropped` changes are in the layers' files.
    std::vector<std::string> kept;
    std::size_t changes = 0;
    for (std::string& record : records_) {
        if (is_saved_layer_record(record)) continue;
        if (changes++ < dropped) continue;
        kept.push_back(std::move(record));
    }
    records_ = std::move(kept);
    change_records_ = records_.size();
    record_bytes_ = 0;
    for (const std::string& record : records_) record_bytes_ += record.size();
    const bool keep_records = !records_.empty();
    if (!keep_records) {
        // Whatever happens next, the records so far are in the saved layers.
        resolved_ = appended_;
        changed_.notify_all();
    }
    const auto fail = [&] {
        if (keep_records) {
            // The old file keeps what it holds; records never written to it
            // are answered as not logged (their callers save instead).
            if (appended_ > resolved_) failed_.emplace_back(resolved_, appended_);
            resolved_ = appended_;
            changed_.notify_all();
            return false;
        }
        // The old file's records are in the layers now; left behind, a later
        // start could apply them over newer acknowledged changes.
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
    std::string head(kEditLogMagic);
    head += edit_log_frame(header_payload(scene, stamps));
    if (keep_records) {
        for (const std::string& record : records_) head += edit_log_frame(record);
    }
    const std::uint64_t frames = head.size();
    head.append(kPreallocated, '\0');
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (!write_file_atomically(file_, std::as_bytes(std::span(head.data(), head.size()))).ok()) return fail();
    // The rename must be durable before any record counts on this file.
    if (!fsync_folder(file_.parent_path())) return fail();
    // Not O_APPEND: records are written over the zeros, at good_size_.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail();
    fd_ = fd;
    good_size_ = frames;
    file_size_ = head.size();
    stamps_ = std::move(stamps);
    resolved_ = appended_;
    changed_.notify_all();
    return true;
}

std::uint64_t EditLog::append(std::string record) {
    std::lock_guard lock(mutex_);
    if (std::optional<SavedLayer> saved = read_saved_layer_record(record)) {
        saved_.push_back(std::move(saved->stamp));
    } else if (!is_saved_layer_record(record)) {
        ++change_records_;
    }
    queued_ += edit_log_frame(record);
    record_bytes_ += record.size();
    records_.push_back(std::move(record));
    return ++appended_;
}

bool EditLog::wait(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (resolved_ >= number) {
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
        const std::string bytes = std::move(queued_);
        queued_.clear();
        const std::uint64_t through = appended_;
        const int fd = fd_;
        const std::uint64_t at = good_size_;
        // Past the zeros the file grows; fresh zeros go after these records
        // in the same write, so the next ones overwrite again.
        std::string tail;
        if (at + bytes.size() > file_size_) tail.assign(kPreallocated, '\0');
        lock.unlock();
        bool written = fd >= 0 && write_all_at(fd, bytes, at) &&
                       (tail.empty() || write_all_at(fd, tail, at + bytes.size())) && ::fdatasync(fd) == 0;
        if (!written && fd >= 0) {
            // No part of these records may stay to be applied after a crash:
            // their changes are answered as not saved by this log. (Should
            // the cut fail, the tail holds part of them, and closing below
            // keeps any later frame from following it.)
            (void)(::ftruncate(fd, off_t(at)) == 0 && ::fdatasync(fd) == 0);
        }
        lock.lock();
        // The changes of failed records are saved whole by their callers,
        // later: a record logged meanwhile would lie on text the files do not
        // hold yet, and a crash before that save would apply it without
        // them. The log takes no more until a restart, after that save.
        if (!written) close_locked();
        writing_ = false;
        if (written) {
            good_size_ += bytes.size();
            file_size_ = std::max(file_size_, good_size_ + tail.size());
        } else {
            file_size_ = std::min(file_size_, good_size_);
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

std::size_t EditLog::change_count() const {
    std::lock_guard lock(mutex_);
    return change_records_;
}

std::size_t EditLog::record_bytes() const {
    std::lock_guard lock(mutex_);
    return record_bytes_;
}

bool EditLog::started() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::uint64_t EditLog::written_bytes() const {
    std::lock_guard lock(mutex_);
    return good_size_;
}

bool EditLog::on_files(const std::vector<fs::path>& layers) const {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || layers.size() != stamps_.size()) return false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::optional<FileStamp> now = file_stamp(layers[i]);
        if (now == stamps_[i]) continue;
        // A save under way wrote this layer and noted it: a record now lies
        // on what its file holds, as recovery reads the note.
        if (!now || std::find(saved_.begin(), saved_.end(), *now) == saved_.end()) return false;
    }
    return true;
}

std::optional<EditLog::Contents> EditLog::read(const fs::path& file) {
    const std::optional<std::vector<std::byte>> raw = read_file_bytes(file);
    if (!raw) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
    if (!bytes.starts_with(kEditLogMagic)) return std::nullopt;
    const EditLogFrames frames = read_edit_log_frames(bytes, kEditLogMagic.size());
    if (frames.payloads.empty()) return std::nullopt;
    auto parsed = parse_header(frames.payloads.front());
    if (!parsed) return std::nullopt;
    Contents contents;
    contents.scene = std::move(parsed->first);
    contents.layers = std::move(parsed->second);
    for (std::size_t i = 1; i < frames.payloads.size(); ++i) contents.records.emplace_back(frames.payloads[i]);
    const std::size_t at = frames.end;
    // The zeros laid down ahead of records are no torn record.
    contents.torn = bytes.find_first_not_of('\0', at) != std::string_view::npos;
    return contents;
}

bool EditLog::append_to_file(const fs::path& file, std::string_view record) {
    const std::optional<std::vector<std::byte>> raw = read_file_bytes(file);
    if (!raw) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
    if (!bytes.starts_with(kEditLogMagic)) return false;
    const std::size_t end = read_edit_log_frames(bytes, kEditLogMagic.size()).end;
    // Over whatever follows the whole frames (zeros, or a torn record that
    // was never acknowledged); a zero head after it ends the log again.
    std::string frame = edit_log_frame(record);
    frame.append(kEditLogFrameHead, '\0');
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_all_at(fd, frame, end) && ::fdatasync(fd) == 0;
    ::close(fd);
    return written;
}

bool EditLog::applies(const Contents& contents) {
    const auto still = [](const FileStamp& stamp) { return file_stamp(stamp.path) == stamp; };
    if (std::any_of(contents.layers.begin(), contents.layers.end(), still)) return true;
    // A save wrote every layer and was cut short before the log started
    // anew: the changes logged while it wrote are in no file.
    const LoggedChanges logged = logged_changes(contents.records);
    return std::any_of(logged.saved.begin(), logged.saved.end(), [&](const auto& saved) {
        return saved.second < logged.changes.size() && still(saved.first);
    });
}

}  // namespace tovel
