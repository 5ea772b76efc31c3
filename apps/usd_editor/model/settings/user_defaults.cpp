/*
 * Keeps text and boolean settings in a JSON file without holding a copy in memory: each lookup
 * parses the file again, so another editor's change is seen on the next call. The setters, remove
 * and modifyText differ only in the callback they give to update, which locks, re-reads, encodes
 * the members and replaces the file. Lookups take no lock and rely on the atomic replacement to
 * find either the old content or the new.
 */
#include "apps/usd_editor/model/settings/user_defaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/json_escape.hpp"

namespace tovel::editor {
namespace {

using Ordered = nlohmann::ordered_json;

// Settings files are tiny; anything larger is not ours and reads as empty
// rather than being loaded whole.
constexpr std::uintmax_t kMaxSettingsBytes = 16u * 1024u * 1024u;

Ordered readObject(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing file also leaves here, through the error code instead of an exception.
    if (error || size > kMaxSettingsBytes) return Ordered::object();
    const auto bytes = read_file_bytes(file);
    if (!bytes) return Ordered::object();
    // Malformed text throws and ends at the empty object below, as does valid JSON of another
    // kind, such as an array.
    try {
        const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        Ordered parsed = Ordered::parse(text);
        if (parsed.is_object()) return parsed;
    } catch (...) {
    }
    return Ordered::object();
}

// Keys in file order; values we do not own are written back as read.
std::string writeObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, encoded] : members) {
        if (!first) out += ',';
        first = false;
        out += "\n  \"";
        append_json_escaped(out, key);
        out += "\": ";
        out += encoded;
    }
    // `first` is still true when there were no members, which gives "{}" on one line.
    out += first ? "}\n" : "\n}\n";
    return out;
}

// Gives back JSON text ready to be placed after a key. Arrays and objects come out on one line,
// however they were laid out before.
std::string encodeForeign(const Ordered& value) {
    if (value.is_string()) return "\"" + json_escape(value.get_ref<const std::string&>()) + "\"";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    // Numbers, arrays and objects someone else put here: kept, not interpreted.
    return value.dump();
}

// Holds an exclusive flock on the sidecar lock file for its lifetime. The
// data file itself cannot carry the lock: the atomic rename replaces its inode.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::error_code ignored;
        // On the very first write the settings folder may not exist, and the lock file could not
        // be created in it. An error here shows up as a failed open.
        std::filesystem::create_directories(file.parent_path(), ignored);
        const std::string lockPath = file.string() + ".lock";
        // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy
        // would hold the lock after the destructor closed ours.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // Waits as long as another holder needs. A signal only interrupts the wait, so it is
        // retried; any other error leaves held() false.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        // The lock file stays on disk: if it were deleted, two writers could each lock a different
        // inode under the same name.
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path UserDefaults::defaultFile() {
    std::filesystem::path base;
    const std::optional<std::string> config = environmentValue("XDG_CONFIG_HOME");
    if (config && config->starts_with('/')) {
        base = *config;
    } else {
        base = std::filesystem::path(environmentValue("HOME").value_or("")) / ".config";
    }
    return base / "vorn" / "TovelUsdEditor.json";
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
    const Ordered object = readObject(file_);
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> UserDefaults::flag(std::string_view key) const {
    const Ordered object = readObject(file_);
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

bool UserDefaults::setText(std::string_view key, std::string_view value) {
    const std::string encoded = "\"" + json_escape(value) + "\"";
    return update(key, [&](const std::optional<std::string>&) { return encoded; });
}

bool UserDefaults::setFlag(std::string_view key, bool value) {
    return update(key, [&](const std::optional<std::string>&) { return std::string(value ? "true" : "false"); });
}

bool UserDefaults::remove(std::string_view key) {
    // An empty result from the callback tells update to leave the key out.
    return update(key, [](const std::optional<std::string>&) { return std::optional<std::string>(); });
}

bool UserDefaults::modifyText(
    std::string_view key, const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change) {
    // `change` runs while the lock is held, so it must not write to the same defaults: that would
    // open the lock file again and wait forever for this very call.
    return update(key, [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        const auto next = change(current);
        if (!next) return std::nullopt;
        return "\"" + json_escape(*next) + "\"";
    });
}

bool UserDefaults::update(std::string_view key,
                          const std::function<std::optional<std::string>(const std::optional<std::string>&)>& encode) {
    // Held from the read to the replacement. Otherwise two writers could start from the same old
    // object, and the later one would drop the other's key.
    const FileLock lock(file_);
    if (!lock.held()) return false;
    const Ordered object = readObject(file_);
    std::optional<std::string> current;
    // A value of another type reaches the callback as none, yet it is still replaced or removed
    // below.
    if (const auto found = object.find(std::string(key)); found != object.end() && found->is_string()) {
        current = found->get<std::string>();
    }
    const std::optional<std::string> encodedValue = encode(current);
    std::vector<std::pair<std::string, std::string>> members;
    members.reserve(object.size() + 1);
    bool replaced = false;
    for (const auto& [name, value] : object.items()) {
        // The key keeps its place in the file. With members a and b, setting a leaves it first,
        // removing a leaves b alone, and setting c puts it last.
        if (name == key) {
            replaced = true;
            if (encodedValue) members.emplace_back(name, *encodedValue);
            continue;
        }
        members.emplace_back(name, encodeForeign(value));
    }
    if (!replaced && encodedValue) members.emplace_back(std::string(key), *encodedValue);
    const std::string text = writeObject(members);
    return write_file_atomically(file_, std::as_bytes(std::span(text.data(), text.size()))).ok();
}

}  // namespace tovel::editor
