#include "libs/base/edit_log.hpp"

#include "libs/base/atomic_file.hpp"
#include "protocol/tovel_runtime.pb.h"
#include "server/stage_store_edit_applier.hpp"
#include "server/tests/served_project_test.hpp"
#include "server/tests/server_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <fstream>
#include <mutex>
#include <span>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
namespace v1 = protocol::v1;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void append_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

// A new file with the same bytes: what a save does to a layer.
void replace_file(const fs::path& file) {
    const std::string text = read_text(file);
    ASSERT_TRUE(write_file_atomically(file, std::as_bytes(std::span(text.data(), text.size()))).ok());
}

class EditLogTest : public testing::ServedProjectTest {
protected:
    fs::path log_file() const { return package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log"; }
};

// Records of many threads, each waited for, come back whole and in the order
// they were appended; whatever a crash leaves after the last whole record
// (a frame cut short, a frame whose bytes changed) ends the log there.
TEST_F(EditLogTest, RecordsComeBackInOrderAndATornTailIsIgnored) {
    testing::write_entity_scene(scene_);
    EditLog log(log_file());
    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
    std::vector<std::thread> writers;
    std::mutex order_mutex;
    std::vector<std::string> order;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::uint64_t number = 0;
                {
                    // Appends are made under the scene's lock in the server; here, under this one.
                    std::lock_guard lock(order_mutex);
                    std::string record = std::to_string(t) + ":" + std::to_string(i) + std::string(std::size_t(i), '\n');
                    order.push_back(record);
                    number = log.append(std::move(record));
                }
                EXPECT_TRUE(log.wait(number));
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    order.emplace_back(40, 'z');
    ASSERT_TRUE(log.wait(log.append(order.back())));
    std::optional<EditLog::Contents> contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->scene, "Scenes/Main.usda");
    EXPECT_EQ(contents->records, order);
    EXPECT_FALSE(contents->torn) << "the zeros laid down ahead of records are no torn record";
    EXPECT_GT(fs::file_size(log_file()), log.written_bytes());
    EXPECT_EQ(log.records(), order);

    // A frame announcing more bytes than follow (the zeros cut off first, so
    // that it follows the last record, as a crash in a write leaves it).
    fs::resize_file(log_file(), log.written_bytes());
    append_bytes(log_file(), std::string("\x40\x00\x00\x00" "12345678" "short", 17));
    contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, order);
    EXPECT_TRUE(contents->torn);

    // The last whole record with one byte changed goes, and so does the rest.
    std::string bytes = read_text(log_file());
    bytes[bytes.size() - 17 - 10] ^= 0x20;  // before the torn frame, inside the z's
    std::ofstream(log_file(), std::ios::binary | std::ios::trunc) << bytes;
    contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, std::vector<std::string>(order.begin(), order.end() - 1));

    // A restart keeps none of them, on disk or in memory.
    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
    EXPECT_EQ(log.record_count(), 0u);
    contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->records.empty());
    EXPECT_FALSE(EditLog::read(package_ / "no.log"));
}

// A log cut at every length reads as the records wholly before the cut
// (none at all while the header itself is cut), never as a changed record.
TEST_F(EditLogTest, ALogCutAtEveryLengthReadsAsItsWholeRecords) {
    testing::write_entity_scene(scene_);
    const std::vector<std::string> written{"first", std::string(300, 'x'), "", "last record"};
    std::vector<std::size_t> ends;  // the file's size after each frame, the header's first
    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
        ends.push_back(log.written_bytes());
        for (const std::string& record : written) {
            ASSERT_TRUE(log.wait(log.append(record)));
            ends.push_back(log.written_bytes());
        }
    }
    // The frames and some of the zeros after them.
    const std::string whole = read_text(log_file()).substr(0, ends.back() + 40);
    ASSERT_EQ(whole.find_first_not_of('\0', ends.back()), std::string::npos);
    const fs::path cut = package_ / "cut.log";
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
        const std::optional<EditLog::Contents> contents = EditLog::read(cut);
        if (length < ends[0]) {
            EXPECT_FALSE(contents) << length;
            continue;
        }
        ASSERT_TRUE(contents) << length;
        const std::size_t whole_records =
            std::size_t(std::upper_bound(ends.begin() + 1, ends.end(), length) - (ends.begin() + 1));
        EXPECT_EQ(contents->records, std::vector<std::string>(written.begin(), written.begin() + long(whole_records)))
            << length;
        // Torn when anything but zeros follows the last whole record (the
        // start of the empty record's frame is zeros, like the tail laid
        // down ahead of records).
        const std::size_t after = ends[whole_records];
        const bool torn = length > after && whole.substr(after, length - after).find_first_not_of('\0') !=
                                                std::string::npos;
        EXPECT_EQ(contents->torn, torn) << length;
    }
}

// A log lies on the files its header stamps: once every one of them has
// been replaced (saved), its records are in them and it no longer applies;
// with only some replaced, a save was cut short and it still does.
TEST_F(EditLogTest, StampsTellWhetherTheRecordsStillApply) {
    testing::write_entity_scene(scene_);
    const fs::path base = package_ / "Scenes" / "Base.usda";
    std::ofstream(base) << "#usda 1.0\n";
    EditLog log(log_file());
    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_, base}));
    ASSERT_TRUE(log.wait(log.append("r")));
    const auto applies = [&] { return EditLog::applies(*EditLog::read(log_file())); };
    EXPECT_TRUE(applies());
    replace_file(scene_);
    EXPECT_TRUE(applies());
    replace_file(base);
    EXPECT_FALSE(applies());
    // A layer without a file cannot be stamped: the log stays off.
    EXPECT_FALSE(log.restart("Scenes/Main.usda", {package_ / "gone.usda"}));
    EXPECT_FALSE(log.started());
    EXPECT_FALSE(log.wait(log.append("s")));
}

// A save writes the layers as they were with the log's first changes while
// more are logged: each layer it wrote is noted with how many it holds, a
// change may go on being logged on the file the note names, the log applies
// again while a noted file lacks changes, and the restart after the save
// keeps those changes alone (the notes go).
TEST_F(EditLogTest, ASaveNotedInTheLogKeepsTheChangesLoggedWhileItWrote) {
    testing::write_entity_scene(scene_);
    EditLog log(log_file());
    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
    ASSERT_TRUE(log.wait(log.append("held")));
    const std::size_t mark = log.change_count();
    replace_file(scene_);
    EXPECT_FALSE(log.on_files({scene_})) << "a file replaced by no save the log knows of";
    const std::optional<FileStamp> stamp = file_stamp(scene_);
    ASSERT_TRUE(stamp);
    ASSERT_TRUE(log.wait(log.append(saved_layer_record(*stamp, mark))));
    EXPECT_TRUE(log.on_files({scene_}));
    EXPECT_FALSE(EditLog::applies(*EditLog::read(log_file()))) << "the noted file holds every change";
    ASSERT_TRUE(log.wait(log.append("after")));
    EXPECT_EQ(log.change_count(), 2u);
    const std::optional<EditLog::Contents> written = EditLog::read(log_file());
    ASSERT_TRUE(written);
    EXPECT_TRUE(EditLog::applies(*written)) << "the noted file lacks the change logged after the save began";
    const LoggedChanges logged = logged_changes(written->records);
    EXPECT_EQ(logged.changes, (std::vector<std::string>{"held", "after"}));
    ASSERT_EQ(logged.saved.size(), 1u);
    EXPECT_EQ(logged.saved[0], std::make_pair(*stamp, mark));

    ASSERT_TRUE(log.restart_after("Scenes/Main.usda", {scene_}, mark));
    EXPECT_EQ(log.records(), std::vector<std::string>{"after"});
    EXPECT_EQ(log.change_count(), 1u) << "the count starts anew with the records kept";
    const std::optional<EditLog::Contents> anew = EditLog::read(log_file());
    ASSERT_TRUE(anew);
    EXPECT_EQ(anew->records, std::vector<std::string>{"after"});
    EXPECT_EQ(anew->layers, std::vector<FileStamp>{*stamp});
    EXPECT_TRUE(log.wait(log.append("next")));
    EXPECT_EQ(log.change_count(), 2u);
    ASSERT_TRUE(log.restart_after("Scenes/Main.usda", {scene_}, log.change_count()));
    EXPECT_TRUE(log.records().empty());
    // A note of an older server, without the count, holds every change before it.
    const LoggedChanges old = logged_changes({"a", "b", "tovel saved layer 1\n1 2 3 4 /x.usda\n", "c"});
    ASSERT_EQ(old.saved.size(), 1u);
    EXPECT_EQ(old.saved[0].second, 2u);
    EXPECT_EQ(old.changes.size(), 3u);
}

// A record whose write failed is saved whole by its caller later; a record
// logged meanwhile would lie on a change the file lacks, so none is taken
// until the log starts anew. The write here fails as on a full disk: the
// file may not grow past what it holds (the record is longer than the zeros
// laid ahead of records).
TEST_F(EditLogTest, AFailedWriteStopsTheLogUntilItStartsAnew) {
    testing::write_entity_scene(scene_);
    EditLog log(log_file());
    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
    ASSERT_TRUE(log.wait(log.append("before")));
    {
        struct rlimit old_limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit;
        limit.rlim_cur = rlim_t(fs::file_size(log_file()));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const bool written = log.wait(log.append(std::string(std::size_t{1} << 20, 'x')));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        std::signal(SIGXFSZ, old_handler);
        ASSERT_FALSE(written);
    }
    EXPECT_FALSE(log.wait(log.append("after"))) << "logged on top of a change the log does not hold";
    std::optional<EditLog::Contents> contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, std::vector<std::string>{"before"});
    EXPECT_FALSE(contents->torn);

    ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
    EXPECT_TRUE(log.wait(log.append("anew")));
    contents = EditLog::read(log_file());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, std::vector<std::string>{"anew"});
}

v1::UsdOperationDiff translation(const std::string& scene, double x) {
    v1::UsdOperationDiff batch;
    batch.set_scene_uri(scene);
    v1::ComponentOperation& operation = *batch.add_component_operations();
    operation.set_kind(v1::ComponentOperation::SET_PROPERTY);
    operation.set_entity_path("/World/Spinner");
    operation.set_component_type("Transform");
    operation.set_property_name("translation");
    for (const double value : {x, 2.0, 3.0}) operation.add_number_values(value);
    return batch;
}

// What a killed run left is applied at start, once: the scene's file then
// holds the last logged value, the log is gone, and a second recovery finds
// nothing. A log whose layers were all saved since is dropped unapplied.
TEST_F(EditLogTest, RecoveryAppliesWhatAKilledRunLoggedAndDropsAStaleLog) {
    testing::write_entity_scene(scene_);
    const std::string before = read_text(scene_);
    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
        (void)log.append(translation(scene_, 7).SerializeAsString());
        ASSERT_TRUE(log.wait(log.append(translation(scene_, 9).SerializeAsString())));
        fs::resize_file(log_file(), log.written_bytes());
    }
    append_bytes(log_file(), std::string("\x10\x00\x00", 3));  // the torn start of a third
    EXPECT_EQ(read_text(scene_), before);
    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 2u);
    const std::string recovered = read_text(scene_);
    EXPECT_NE(recovered.find("(9, 2, 3)"), std::string::npos) << recovered;
    EXPECT_EQ(recovered.find("(7, 2, 3)"), std::string::npos) << recovered;
    EXPECT_FALSE(fs::exists(log_file()));
    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 0u);
    EXPECT_EQ(read_text(scene_), recovered);

    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
        ASSERT_TRUE(log.wait(log.append(translation(scene_, 5).SerializeAsString())));
    }
    replace_file(scene_);
    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 0u);
    EXPECT_EQ(read_text(scene_), recovered);
    EXPECT_FALSE(fs::exists(log_file()));
}

// A kill while a save wrote: the save took the scene with the first change
// and wrote it (noted in the log), and a second change was logged while it
// wrote. Every layer file is new, yet the log applies, and only the second
// change is laid on the file.
TEST_F(EditLogTest, RecoveryLaysTheChangesLoggedWhileASaveWroteOnTheFileItWrote) {
    testing::write_entity_scene(scene_);
    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
        ASSERT_TRUE(log.wait(log.append(translation(scene_, 7).SerializeAsString())));
    }
    const std::string head = read_text(log_file());
    // What the save wrote: the scene with the first change.
    ASSERT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 1u);
    const std::string saved = read_text(scene_);
    ASSERT_NE(saved.find("(7, 2, 3)"), std::string::npos) << saved;
    {
        std::ofstream out(log_file(), std::ios::binary | std::ios::trunc);
        out << head;
    }
    const std::optional<FileStamp> stamp = file_stamp(scene_);
    ASSERT_TRUE(stamp);
    const fs::path cut = package_ / "cut.log";
    fs::copy_file(log_file(), cut);
    ASSERT_TRUE(EditLog::append_to_file(log_file(), saved_layer_record(*stamp, 1)));
    ASSERT_TRUE(EditLog::append_to_file(log_file(), translation(scene_, 9).SerializeAsString()));
    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 2u);
    const std::string recovered = read_text(scene_);
    EXPECT_NE(recovered.find("(9, 2, 3)"), std::string::npos) << recovered;
    EXPECT_FALSE(fs::exists(log_file()));
    // Cut before the note, with only the first change: the file holds it, the log is dropped.
    fs::copy_file(cut, log_file());
    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 0u);
    EXPECT_EQ(read_text(scene_), recovered);
    EXPECT_FALSE(fs::exists(log_file()));
}

// A record whose prim a later, never acknowledged change deleted (its save
// cut short by a kill, the other layer still on the log's stamp) is not
// applied: setting its value would leave an `over` of a prim nobody made.
// The records around it still are.
TEST_F(EditLogTest, RecoverySkipsARecordWhosePrimIsGone) {
    testing::write_entity_scene(scene_);
    const fs::path base = package_ / "Scenes" / "Base.usda";
    std::ofstream(base) << "#usda 1.0\n";
    v1::UsdOperationDiff world = translation(scene_, 4);
    world.mutable_component_operations(0)->set_entity_path("/World");
    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_, base}));
        (void)log.append(translation(scene_, 7).SerializeAsString());
        ASSERT_TRUE(log.wait(log.append(world.SerializeAsString())));
    }
    // The scene saved without the spinner; the base layer keeps its stamp.
    std::string text = read_text(scene_);
    const std::size_t spinner = text.find("    def Xform \"Spinner\"");
    ASSERT_NE(spinner, std::string::npos) << text;
    text.erase(spinner, text.find("\n    }\n", spinner) + 7 - spinner);
    ASSERT_EQ(text.find("Spinner"), std::string::npos) << text;
    ASSERT_TRUE(write_file_atomically(scene_, std::as_bytes(std::span(text.data(), text.size()))).ok());

    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 1u) << read_text(scene_);
    const std::string recovered = read_text(scene_);
    EXPECT_EQ(recovered.find("Spinner"), std::string::npos) << recovered;
    EXPECT_NE(recovered.find("(4, 2, 3)"), std::string::npos) << recovered;
    EXPECT_FALSE(fs::exists(log_file()));
}

// A value edit may name an asset of the project catalog the stage does not
// hold yet: the edit brings it onto the stage in memory, so after a kill the
// prim is only in the log. Recovery brings it on again rather than skipping
// the acknowledged record as one whose prim is gone.
TEST_F(EditLogTest, RecoveryBringsOnTheCatalogAssetALoggedEditNamed) {
    testing::write_entity_scene(scene_);
    fs::create_directories(package_ / "Assets");
    std::ofstream(package_ / "Assets" / "Stone.png") << "png";
    v1::UsdOperationDiff tint;
    tint.set_scene_uri(scene_);
    v1::UsdPropertyOperation& operation = *tint.add_usd_property_operations();
    operation.set_kind(v1::UsdPropertyOperation::SET);
    operation.set_prim_path("/World/TovelAssets/Stone");
    operation.set_property_name("tovel:tint");
    for (const double value : {1.0, 0.5, 0.25}) operation.add_number_values(value);
    {
        EditLog log(log_file());
        ASSERT_TRUE(log.restart("Scenes/Main.usda", {scene_}));
        ASSERT_TRUE(log.wait(log.append(tint.SerializeAsString())));
    }
    ASSERT_EQ(read_text(scene_).find("Stone"), std::string::npos);

    EXPECT_EQ(StageStoreEditApplier::recover_edit_logs(package_), 1u);
    const std::string recovered = read_text(scene_);
    EXPECT_NE(recovered.find("def Scope \"Stone\""), std::string::npos) << recovered;
    EXPECT_NE(recovered.find("(1, 0.5, 0.25)"), std::string::npos) << recovered;
    EXPECT_FALSE(fs::exists(log_file()));
}

// The background save's timing, on times the test gives: quiet for the
// quiet delay after the last record, at the latest the age delay after the
// first while the layers are small (30 s for large ones), at once when the
// records reach the byte limit and the layers' size. A stream into large
// layers writes them once per their size in records, not every two seconds.
TEST(EditLogFlushTime, QuietAgeAndSizeDecideWhenASceneIsSaved) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const EditLogFlushDelays delays;  // the server's own: 200 ms, 2 s, 1 MiB
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* what;
        Clock::duration last;  // after the first record, at t0
        std::size_t bytes;
        std::uintmax_t layers;  // the bytes of the files the save writes
        Clock::duration now;
        Clock::duration due;
    };
    const Case cases[] = {
        {"one record: 200 ms of quiet", 0ms, 100, 4000, 0ms, 200ms},
        {"a burst: 200 ms after its last record", 900ms, 5000, 4000, 950ms, 1100ms},
        {"a burst that never pauses: 2 s after its first record", 1950ms, 5000, 4000, 1950ms, 2000ms},
        {"records just short of 1 MiB wait", 10ms, kMiB - 1, 4000, 20ms, 210ms},
        {"1 MiB of records: at once", 10ms, kMiB, 4000, 20ms, 20ms},
        {"a layer of 1 MiB keeps the 2 s", 1950ms, 5000, kMiB, 1950ms, 2000ms},
        {"a large layer waits for a pause", 20000ms, 5000, 30 * kMiB, 20000ms, 20200ms},
        {"a large layer: at the latest 30 s after its first record", 29950ms, 5000, 30 * kMiB, 29950ms, 30000ms},
        {"a large layer: 1 MiB of records is not enough", 10ms, kMiB, 30 * kMiB, 20ms, 210ms},
        {"a large layer: records of its size, at once", 10ms, 30 * kMiB, 30 * kMiB, 20ms, 20ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_log_flush_time(t0, t0 + c.last, c.bytes, c.layers, t0 + c.now, delays) - t0, c.due)
            << c.what;
    }
    EXPECT_EQ(StageStoreEditApplier::kFlushQuiet, 200ms);
    EXPECT_EQ(StageStoreEditApplier::kFlushAge, 2000ms);
    EXPECT_EQ(StageStoreEditApplier::kFlushBytes, std::size_t{1} << 20);
}

}  // namespace
}  // namespace tovel::server
