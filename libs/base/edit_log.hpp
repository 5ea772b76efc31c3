#pragma once

// EditLog: the append-only file that makes edits durable without rewriting
// the layers they change. An acknowledged edit is a record in the log
// (synced) on top of the layer files the log names in its header; the layers
// themselves are saved later, after which the log starts anew. After a
// crash, the records are applied again onto those files. What a record
// holds is its writer's: the project server logs a scene's value edits as
// the requests it applied and its other edits as images of the places they
// touched (server/scene_place_records), the stage store each layer's edits
// as such images (pipeline/stage_cache/layer_edit_logs).
//
// File: a magic line, then frames, each a 4-byte length, an 8-byte checksum
// of the payload (both little-endian) and the payload. The first frame is the
// header (the scene, project-relative, and a stamp of every layer file the
// records lie on); each later frame is one record. A frame cut short or whose
// checksum does not match ends the log: a crash during an append leaves at
// most the last record torn, and that record was never acknowledged.
//
// The file is made longer than its frames, the rest zeros, and records are
// written over the zeros: the sync that makes a record durable then writes
// its bytes only, not a new file size too (on ext4 that saves a journal
// commit per sync). A zero frame head never checks (the checksum of nothing
// is not zero), so the zeros end the log like a torn record, and are not
// counted as one.
//
// Stamps: a save replaces a layer's file (temporary file, rename), so its
// inode changes. A log whose every layer has a new stamp was written before a
// save that holds all of its records, and is ignored; a log whose layers are
// partly saved comes from a crash in the middle of a save, and is applied
// (its records are value sets, so applying one again onto a file that has it
// leaves the same text). A place image laid over a later text than the one
// its edit started from need not give the later text back, so a save notes
// each layer it wrote in the log (saved_layer_record) before the log starts
// anew: a layer noted so whose file still carries the noted stamp holds
// every record before the note, and is kept as it is.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovel {

struct FileStamp {
    std::string path;  // absolute
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// None when the file cannot be read (it has no stamp, so it never matches).
[[nodiscard]] std::optional<FileStamp> file_stamp(const std::filesystem::path& file);
// The stamp `file` will carry once renamed to `named` (a rename keeps all
// but the name).
[[nodiscard]] std::optional<FileStamp> file_stamp_once_named(const std::filesystem::path& file,
                                                             const std::filesystem::path& named);

// A record saying that a layer file was written holding the first `held`
// records of the log (a save writes what the layers held when it began,
// and changes logged while it writes come after), and the stamp the file
// got; not a change (appliers pass over it, and it counts among no
// record's `held`).
[[nodiscard]] std::string saved_layer_record(const FileStamp& stamp, std::size_t held);
struct SavedLayer {
    FileStamp stamp;
    // None in a record of an older server, whose save held back every
    // change: the file holds every record before this one.
    std::optional<std::size_t> held;
};
// Whether `record` is one of those (read or not).
[[nodiscard]] bool is_saved_layer_record(std::string_view record);
// What such a record says; none for any other record.
[[nodiscard]] std::optional<SavedLayer> read_saved_layer_record(std::string_view record);
// The changes of `records` (the saved layers' records left out), and for
// each saved layer's record how many of them its file holds.
struct LoggedChanges {
    std::vector<std::string> changes;
    std::vector<std::pair<FileStamp, std::size_t>> saved;
};
[[nodiscard]] LoggedChanges logged_changes(const std::vector<std::string>& records);

class EditLog {
public:
    explicit EditLog(std::filesystem::path file);
    ~EditLog();
    EditLog(const EditLog&) = delete;
    EditLog& operator=(const EditLog&) = delete;

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

    // Starts the log anew on `layers` as their files are now: a file with
    // only the header replaces the old one (synced, renamed, folder synced).
    // Records queued and not written yet count as durable: the caller has
    // just saved the layers that hold them. Waits for a write in flight.
    // False when the new file could not be made (the old one is removed);
    // appends then fail (their callers fall back to a full save) until a
    // restart succeeds.
    //
    // With `keep_records`, the records so far are written into the new file
    // after its header instead: the layers were put back to older text (a
    // failed save) and the records applied again in memory, so they lie on
    // the files as they are now. On failure the old file then stays (it
    // holds acknowledged records) and appends fail until a restart.
    bool restart(const std::string& scene, const std::vector<std::filesystem::path>& layers,
                 bool keep_records = false);
    // After a save that wrote what the layers held with the first `saved`
    // records (taken before the changes logged while it wrote): the log
    // starts anew on the files as they are, with the records after those
    // (the saved layers' records left out). A restart as above when none
    // came after. On failure with records kept, the old file stays, its
    // saved layers' records telling which of its records its files hold.
    bool restart_after(const std::string& scene, const std::vector<std::filesystem::path>& layers,
                       std::size_t saved);
    // Queues a record and keeps it in memory; the caller holds the scene's
    // lock, so records are in the order their changes were applied. Returns
    // its number.
    std::uint64_t append(std::string record);
    // Returns once record `number` is on disk. One waiter writes and syncs
    // every record queued so far for all (group commit). False when the write
    // failed: the file is cut back to the records before, which stay good,
    // and appends fail until a restart.
    bool wait(std::uint64_t number);

    // The records since the last restart, in order (written or not).
    [[nodiscard]] std::vector<std::string> records() const;
    [[nodiscard]] std::size_t record_count() const;
    // The records that are changes (saved layers' records left out): how
    // many a save taken now writes.
    [[nodiscard]] std::size_t change_count() const;
    [[nodiscard]] std::size_t record_bytes() const;
    // Started (a header on disk) and able to take records.
    [[nodiscard]] bool started() const;
    // The bytes of whole frames written (the file is longer: zeros follow).
    [[nodiscard]] std::uint64_t written_bytes() const;
    // Whether `layers` are the files the header names, still as they were
    // when it was written or as a save noted them since (saved_layer_record).
    // A file replaced otherwise (a layer operation, a tool, a failed save
    // putting old bytes back) would make a later start take the records for
    // saved and drop them.
    [[nodiscard]] bool on_files(const std::vector<std::filesystem::path>& layers) const;

    struct Contents {
        std::string scene;
        std::vector<FileStamp> layers;
        std::vector<std::string> records;
        bool torn = false;  // bytes after the last whole record were ignored
    };
    // None when the file is missing or has no readable header.
    [[nodiscard]] static std::optional<Contents> read(const std::filesystem::path& file);
    // Whether the layer files still carry the stamps of `contents`' header
    // in part at least, or a file a save noted holds fewer of the records
    // than there are, so that records must be applied again.
    [[nodiscard]] static bool applies(const Contents& contents);
    // Appends `record` after the whole frames of the log in `file` and syncs
    // it, for a reader that applies a log it does not hold open (recovery
    // noting the layers it saved). False when the file is no log or the
    // write failed.
    static bool append_to_file(const std::filesystem::path& file, std::string_view record);

private:
    void close_locked();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    std::uint64_t good_size_ = 0;  // bytes of whole, synced frames in the file
    std::uint64_t file_size_ = 0;  // the frames and the zeros after them
    std::string queued_;           // frames not written yet
    std::vector<std::string> records_;
    std::vector<FileStamp> stamps_;  // the header's, while started
    std::vector<FileStamp> saved_;   // the stamps the saved layers' records give
    std::size_t record_bytes_ = 0;
    std::size_t change_records_ = 0;  // the records_ that are changes, kept as they come
    std::uint64_t appended_ = 0;   // numbers handed out
    std::uint64_t resolved_ = 0;   // every number up to here is durable or failed
    std::vector<std::pair<std::uint64_t, std::uint64_t>> failed_;  // (after, through]
    bool writing_ = false;
};

}  // namespace tovel
