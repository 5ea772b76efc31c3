// The preview disk cache: accounting, least-recently-used trimming, the first
// scan's order, and files it does not own.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "apps/usd_editor/model/previews/asset_preview_disk_cache.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Runs the disk cache on real files in temporary folders and compares two views of the result: the
// totals and data the cache reports, and the files left in its folder. This helper asks the file
// system directly, because a read through data() would renew the key and change which file is
// evicted next. The default folder depends on process-wide environment variables, so the test for
// it saves and restores them.
bool cached(const fs::path& folder, std::string_view key) {
    return fs::exists(folder / AssetPreviewDiskCache::fileName(key));
}

TEST(AssetPreviewDiskCache, AccountingAndTrimming) {
    TemporaryFolder folder;
    const auto dir = folder.path() / "previews";
    AssetPreviewDiskCache cache(dir, 1000);
    EXPECT_EQ(AssetPreviewDiskCache::fileName("k").size(), 64u);
    cache.store(std::string(300, 'a'), "k");
    cache.store(std::string(600, 'b'), "k");  // the same key counts once, at its new size
    EXPECT_EQ(cache.totalBytes(), 600);
    cache.store(std::string(500, 'c'), "other");  // 1100 > 1000: the older file goes
    EXPECT_FALSE(cached(dir, "k"));
    EXPECT_TRUE(cached(dir, "other"));
    EXPECT_EQ(cache.totalBytes(), 500);
    EXPECT_EQ(cache.data("other"), std::string(500, 'c'));
    EXPECT_FALSE(cache.data("missing"));
    // Larger than the budget: everything older goes first, then the file itself.
    cache.store(std::string(1001, 'd'), "huge");
    // With other still present the total is 1501. Dropping its 500 bytes leaves 1001, one over the
    // budget, so the new file goes too.
    EXPECT_FALSE(cached(dir, "huge"));
    EXPECT_FALSE(cached(dir, "other"));
    EXPECT_EQ(cache.totalBytes(), 0);
}

TEST(AssetPreviewDiskCache, ReadingMovesAKeyToTheEndOfTheOrder) {
    TemporaryFolder folder;
    AssetPreviewDiskCache cache(folder.path(), 1000);
    cache.store(std::string(400, 'a'), "a");
    cache.store(std::string(400, 'b'), "b");
    // This read is what keeps a. The third store brings the total to 1200, and without the read a
    // would be the oldest entry and go instead of b.
    ASSERT_TRUE(cache.data("a"));
    EXPECT_EQ(cache.totalBytes(), 800);
    cache.store(std::string(400, 'c'), "c");
    EXPECT_TRUE(cached(folder.path(), "a"));
    EXPECT_FALSE(cached(folder.path(), "b"));
}

TEST(AssetPreviewDiskCache, ZeroBudgetKeepsNothingLargerThanAByte) {
    TemporaryFolder folder;
    AssetPreviewDiskCache cache(folder.path(), 0);
    cache.store("xy", "k");
    EXPECT_FALSE(cached(folder.path(), "k"));
    // One byte survives where two did not, so a budget of 0 acts like a budget of 1.
    cache.store("x", "one");
    EXPECT_TRUE(cached(folder.path(), "one"));
}

TEST(AssetPreviewDiskCache, FirstScanEvictsOldestAndLeavesForeignFilesAlone) {
    TemporaryFolder folder;
    const auto now = fs::file_time_type::clock::now();
    // The stream is a temporary that closes at the end of its statement, so the data is written
    // before the age is set; a later flush would reset the modification time.
    const auto write = [&](const fs::path& path, std::size_t size, int ageSeconds) {
        std::ofstream(path) << std::string(size, 'x');
        fs::last_write_time(path, now - std::chrono::seconds(ageSeconds));
    };
    // Written out of age order, so that the modification time decides which is oldest. The three
    // make 1200 bytes against a budget of 900; dropping old leaves 800.
    write(folder.path() / AssetPreviewDiskCache::fileName("old"), 400, 300);
    write(folder.path() / AssetPreviewDiskCache::fileName("new"), 400, 100);
    write(folder.path() / AssetPreviewDiskCache::fileName("middle"), 400, 200);
    // Not ours: wrong names, a folder with a digest name. Never counted or removed.
    write(folder.path() / "notes.txt", 5000, 1000);
    // As long as a real cache name, yet still foreign: 64 characters alone do not make a file the
    // cache's.
    write(folder.path() / std::string(64, 'A'), 5000, 1000);
    fs::create_directory(folder.path() / AssetPreviewDiskCache::fileName("folder"));
    // A digest-named link to a file elsewhere is not a regular file of the cache either.
    TemporaryFolder elsewhere;
    write(elsewhere.path() / "target", 5000, 1000);
    fs::create_symlink(elsewhere.path() / "target", folder.path() / AssetPreviewDiskCache::fileName("link"));
    AssetPreviewDiskCache cache(folder.path(), 900);
    EXPECT_EQ(cache.totalBytes(), 800);
    EXPECT_FALSE(cache.data("link"));
    EXPECT_FALSE(cached(folder.path(), "old"));
    EXPECT_TRUE(cached(folder.path(), "middle"));
    EXPECT_TRUE(cached(folder.path(), "new"));
    EXPECT_TRUE(fs::exists(folder.path() / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / std::string(64, 'A')));
    EXPECT_TRUE(fs::is_directory(folder.path() / AssetPreviewDiskCache::fileName("folder")));
    EXPECT_TRUE(fs::is_symlink(folder.path() / AssetPreviewDiskCache::fileName("link")));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "target"));
}

// Puts an environment variable back as it was when the test ends.
class SavedVariable {
public:
    // Copies the value, because a later setenv may invalidate the pointer getenv returned. An
    // unset variable leaves value_ empty, which the destructor tells apart from one set to an
    // empty string.
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~SavedVariable() {
        if (value_) ::setenv(name_, value_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(AssetPreviewDiskCache, DefaultFolderFollowsTheCacheHomeAndNeverTmp) {
    const SavedVariable home("HOME");
    const SavedVariable cacheHome("XDG_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", "/cache-home", 1);
    EXPECT_EQ(AssetPreviewDiskCache::defaultDirectory(), fs::path("/cache-home/VornEditor/asset-previews"));
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative cache home is ignored in favour of .cache under HOME. Once HOME is gone too, the
    // result is empty.
    EXPECT_EQ(AssetPreviewDiskCache::defaultDirectory(), fs::path("/home/someone/.cache/VornEditor/asset-previews"));
    ::unsetenv("HOME");
    EXPECT_FALSE(AssetPreviewDiskCache::defaultDirectory());
    AssetPreviewDiskCache disabled(std::nullopt, 100);
    EXPECT_FALSE(disabled.enabled());
    disabled.store("x", "k");
    EXPECT_FALSE(disabled.data("k"));
}

}  // namespace
}  // namespace tovel::editor
