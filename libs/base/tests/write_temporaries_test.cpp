#include "libs/base/atomic_file.hpp"
#include "libs/base/write_temporaries.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tovel {
namespace {

namespace fs = std::filesystem;

TEST(WriteTemporaries, NamesOfEveryWriterAreKnownAndNoOtherName) {
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {"Main.usda.tmp.4242.7", true},   // a whole-file atomic write
        {".new.tmp.4242.0", true},        // a new file under a free name
        {".Main.usda.tmp-a1B2c3", true},  // a layer save
        {".Main.usda.tmp-a1B2c", false},  // five letters: not the layer writer's
        {"Main.usda.tmp-a1B2c3", false},  // not hidden
        {".tmp-a1B2c3", false},           // names no target
        {"Main.usda.tmp.4242", false},    // no sequence
        {"Main.usda.tmp.42x.7", false},
        {"Notes.tmp.txt", false},
        {"Main.usda", false},
        {".tmp.1.2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_write_temporary_name(c.name), c.temporary) << c.name;
    // The atomic writer's own name for its temporary.
    const fs::path target = fs::temp_directory_path() / ("write-temporary-name-" + std::to_string(::getpid()));
    const std::string text = "x";
    const AtomicWriteResult written =
        write_file_atomically(target, {reinterpret_cast<const std::byte*>(text.data()), text.size()});
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(is_write_temporary_name(written.temporary.filename().native())) << written.temporary;
    fs::remove(target);
}

TEST(WriteTemporaries, OnlyStaleTemporariesAreSwept) {
    const fs::path root = fs::temp_directory_path() / ("write-temporaries-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Scenes" / "Deep");
    const auto write = [&](const fs::path& relative) {
        std::ofstream(root / relative) << "x";
        return root / relative;
    };
    const auto start = fs::file_time_type::clock::now();
    const auto earlier = start - std::chrono::hours(1);
    const auto later = start + std::chrono::hours(1);
    for (const char* stale : {"Scenes/.Main.usda.tmp-Zq81xA", "Scenes/Deep/Other.usda.tmp.12.3", ".new.tmp.9.9"}) {
        fs::last_write_time(write(stale), earlier);
    }
    // A writer of the run that sweeps is newer than its start; a file of
    // another name is never touched, however old.
    fs::last_write_time(write("Scenes/.Main.usda.tmp-Fresh1"), later);
    fs::last_write_time(write("Scenes/Main.usda"), earlier);
    fs::last_write_time(write("Scenes/notes.tmp-backup"), earlier);
    fs::create_symlink(root / "Scenes", root / "Link");

    EXPECT_EQ(remove_stale_write_temporaries(root, start), 3u);
    EXPECT_FALSE(fs::exists(root / "Scenes/.Main.usda.tmp-Zq81xA"));
    EXPECT_FALSE(fs::exists(root / "Scenes/Deep/Other.usda.tmp.12.3"));
    EXPECT_FALSE(fs::exists(root / ".new.tmp.9.9"));
    EXPECT_TRUE(fs::exists(root / "Scenes/.Main.usda.tmp-Fresh1"));
    EXPECT_TRUE(fs::exists(root / "Scenes/Main.usda"));
    EXPECT_TRUE(fs::exists(root / "Scenes/notes.tmp-backup"));
    EXPECT_EQ(remove_stale_write_temporaries(root / "missing", start), 0u);
    fs::remove_all(root);
}

}  // namespace
}  // namespace tovel
