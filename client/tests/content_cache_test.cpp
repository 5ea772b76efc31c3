/*
 * Tests VornClientContentCache from its parsing helpers up to the process-wide instance. The
 * fixture tests work in a temporary folder, where a blob's path follows from its key and a .format
 * stamp marks the root as the cache's own. Eviction goes by file modification time, so tests set
 * those times by hand and then call the janitor directly. A put does not run the janitor; the
 * caller asks whether a run is due. The last tests take root, switch and budget from environment
 * variables.
 */
#include "client/content_cache.hpp"

#include "project/tests/temp_folder.hpp"
#include "libs/base/sha256.hpp"

#include <sys/wait.h>

#include <thread>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

std::string key_of(const std::string& text) { return sha256_content_key(bytes_of(text)); }

// The first field is upper case while PathsForBothKeyForms expects lower-case letters in the file
// name, so this key also exercises case folding. The 64-digit field is the digest of the text.
std::string skerry_key_of(const std::string& text) {
    return "skerry:v1:" + std::string(32, 'A') + ":" + sha256_hex(bytes_of(text)) + ":" + std::string(32, 'b');
}

TEST(ContentCacheSettings, EnableSwitch) {
    struct Case {
        const char* value;
        bool enabled;
    };
    // Matching is by exact spelling: "0", "false" and "FALSE" turn the cache off, while "False",
    // "no" and "off" leave it on, as does an unset or empty value.
    for (const auto& c : std::vector<Case>{{nullptr, true}, {"", true}, {"0", false}, {"false", false},
                                           {"FALSE", false}, {"False", true}, {"1", true}, {"no", true}, {"off", true}}) {
        EXPECT_EQ(VornClientContentCache::enabled_for_value(c.value), c.enabled) << (c.value ? c.value : "null");
    }
}

TEST(ContentCacheSettings, Budget) {
    constexpr std::uint64_t kDefault = 4294967296ull;
    struct Case {
        const char* value;
        std::uint64_t budget;
    };
    // Leading blanks and a plus sign are accepted, but anything after the digits refuses the whole
    // value: "10GB" gives the default, not 10. Zero and overflow also fall back, and "-1" must not
    // wrap round to a huge unsigned budget.
    for (const auto& c : std::vector<Case>{{nullptr, kDefault},
                                           {"", kDefault},
                                           {"1048576", 1048576},
                                           {" 42", 42},
                                           {"+7", 7},
                                           {"0", kDefault},
                                           {"10GB", kDefault},
                                           {"10 ", kDefault},
                                           {"lots", kDefault},
                                           {"-1", kDefault},
                                           {"99999999999999999999999", kDefault}}) {
        EXPECT_EQ(VornClientContentCache::budget_for_value(c.value), c.budget) << (c.value ? c.value : "null");
    }
    // Zero for the budget or the interval selects the built-in value, which is why make() below
    // can default both to 0.
    VornClientContentCache defaults({"/nowhere", 0, 0});
    EXPECT_EQ(defaults.budget_bytes(), kDefault);
    EXPECT_EQ(defaults.puts_per_janitor(), 64u);
}

TEST(ContentCacheSettings, KeysFromUrls) {
    const std::string d64 = sha256_hex(bytes_of("x"));
    std::string upper = d64;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    const std::string p32(32, 'a'), c32(32, 'C');
    struct Case {
        std::string url;
        std::optional<std::string> key;
    };
    // The digest must be the last part of the path, after any prefix. Query, fragment and empty
    // segments are ignored, so "//sha256//" still matches, but "/extra" at the end does not.
    // Digits are folded to lower case, whereas "V1" is refused. The two bad digests have 63 digits
    // and a "g" in 64 characters.
    const std::vector<Case> cases = {
        {"https://host:1/api/content/sha256/" + upper + "?p=1#f", "sha256:" + d64},
        {"/any/prefix/sha256/" + d64, "sha256:" + d64},
        {"/sha256/" + d64.substr(1), std::nullopt},
        {"/sha256/g" + d64.substr(1), std::nullopt},
        {"https://host", std::nullopt},
        {"https://host/", std::nullopt},
        {"/api/content/skerry/v1/" + p32 + "/" + upper + "/" + c32, "skerry:v1:" + p32 + ":" + d64 + ":" + std::string(32, 'c')},
        {"/api/content/skerry/V1/" + p32 + "/" + d64 + "/" + c32, std::nullopt},
        {"/api/content/skerry/v1/" + p32 + "/" + d64 + "/" + c32 + "/extra", std::nullopt},
        {"//sha256//" + d64 + "//", "sha256:" + d64},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VornClientContentCache::content_key_for_url(c.url), c.key) << c.url;
}

class ContentCache : public test::TempFolderTest {
protected:
    fs::path cache_root() const { return root_ / "cache"; }
    VornClientContentCache make(std::uint64_t budget = 0, std::uint64_t interval = 0) {
        return VornClientContentCache({cache_root(), budget, interval});
    }
    // Sets the modification time back instead of sleeping. The janitor reads that time both as the
    // last use of a blob and as the age of a temporary.
    static void age(const fs::path& path, std::chrono::seconds by) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - by);
    }
};

TEST_F(ContentCache, PathsForBothKeyForms) {
    auto cache = make();
    const std::string key = key_of("abc");
    std::string upper = key;
    // Index 7 is the first digit after "sha256:". The prefix has to stay lower case, since
    // "SHA256:" is refused below.
    for (std::size_t i = 7; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    const std::string digest = sha256_hex(bytes_of("abc"));
    EXPECT_EQ(cache.path_for_key(upper), cache_root() / digest.substr(0, 2) / ("sha256-" + digest + ".blob"));
    const std::string skerry = skerry_key_of("abc");
    // The two-character folder comes from the content digest, not from the first 32-digit field,
    // so both key forms of "abc" share the folder "ba".
    EXPECT_EQ(cache.path_for_key(skerry),
              cache_root() / digest.substr(0, 2) /
                  ("skerry-v1-" + std::string(32, 'a') + "-" + digest + "-" + std::string(32, 'b') + ".blob"));
    // A refused key gives an empty path, and put and get must stop there. Joined to the root as it
    // stands, "../../etc" would lead out of the cache folder.
    for (const std::string& bad : std::vector<std::string>{"sha256:../../etc", "SHA256:" + digest, "skerry:v1:x", ""}) {
        EXPECT_EQ(cache.path_for_key(bad), fs::path()) << bad;
        EXPECT_FALSE(cache.put(bad, bytes_of("abc"))) << bad;
        EXPECT_FALSE(cache.get(bad).has_value()) << bad;
    }
}

TEST_F(ContentCache, PutVerifiesAndGetReturns) {
    auto cache = make();
    EXPECT_FALSE(cache.put(key_of("abc"), bytes_of("abd"))) << "content must match its key";
    // The key does match the empty content, so this refusal comes from the emptiness rule and not
    // from the digest check.
    EXPECT_FALSE(cache.put(key_of(""), {})) << "empty content is never cached";
    EXPECT_FALSE(cache.get(key_of("abc")).has_value());
    EXPECT_FALSE(fs::exists(cache_root())) << "refused puts and reads create nothing";

    // Both keys name the same bytes but lead to different files, so each put stores a new blob and
    // pending_puts reaches 2.
    for (const auto& key : {key_of("abc"), skerry_key_of("abc")}) {
        EXPECT_TRUE(cache.put(key, bytes_of("abc")));
        EXPECT_TRUE(cache.contains(key));
        EXPECT_EQ(text_of(cache.get(key)), "abc");
    }
    EXPECT_EQ(read(cache_root() / ".format"), "vorn-content-cache-1\n");
    EXPECT_EQ(cache.pending_puts(), 2u);

    // A second put of a present blob is not counted and does not touch the file.
    const auto path = cache.path_for_key(key_of("abc"));
    // With the time ten minutes back, a rewrite or a refresh by put would show. The time is read
    // back from the file because the file system may round what was set.
    age(path, std::chrono::seconds(600));
    const auto before = fs::last_write_time(path);
    EXPECT_TRUE(cache.put(key_of("abc"), bytes_of("abc")));
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_EQ(cache.pending_puts(), 2u);

    cache.remove(key_of("abc"));
    EXPECT_FALSE(cache.contains(key_of("abc")));
}

TEST_F(ContentCache, AlteredBlobIsDroppedAndStoredAgain) {
    auto cache = make();
    // "good" and "bad!" are both four bytes long, so comparing sizes would not reveal the damage;
    // get has to check the digest.
    const auto key = key_of("good");
    // A corrupt file already at the blob path is not replaced by put...
    write(cache.path_for_key(key), "bad!");
    // True means that a file stands at the path, not that its content was checked. The root has no
    // stamp yet, but it holds just a file with a blob name, so the cache accepts it.
    EXPECT_TRUE(cache.put(key, bytes_of("good")));
    // ...but the next get deletes it, and a later put stores a good copy.
    EXPECT_FALSE(cache.get(key).has_value());
    EXPECT_FALSE(fs::exists(cache.path_for_key(key)));
    EXPECT_TRUE(cache.put(key, bytes_of("good")));
    EXPECT_EQ(text_of(cache.get(key)), "good");
}

TEST_F(ContentCache, FolderAtABlobPathIsAMiss) {
    auto cache = make();
    const auto key = key_of("folder");
    EXPECT_TRUE(cache.put(key_of("other"), bytes_of("other")));  // the root is the cache's own
    fs::create_directories(cache.path_for_key(key));
    EXPECT_FALSE(cache.contains(key));
    EXPECT_FALSE(cache.get(key).has_value());
    // Unlike a corrupt file, a folder does not count as a present blob, so put reports failure
    // instead of returning true early.
    EXPECT_FALSE(cache.put(key, bytes_of("folder")));
}

TEST_F(ContentCache, JanitorEvictsLeastRecentlyReadToTheBudget) {
    auto cache = make(100);
    const std::string a(60, 'a'), b(60, 'b'), c(60, 'c');
    // A put does not enforce the budget: 180 bytes are now stored against a limit of 100.
    for (const auto& blob : {a, b, c}) ASSERT_TRUE(cache.put(key_of(blob), bytes_of(blob)));
    age(cache.path_for_key(key_of(a)), std::chrono::seconds(300));
    age(cache.path_for_key(key_of(b)), std::chrono::seconds(200));
    age(cache.path_for_key(key_of(c)), std::chrono::seconds(100));
    // Reading a refreshes it: b and c are now the least recently read.
    EXPECT_EQ(text_of(cache.get(key_of(a))), a);
    // From 180 bytes, dropping b leaves 120 and dropping c leaves 60, which fits. Without the
    // refresh by get, a and b would have gone instead.
    cache.run_janitor();
    EXPECT_TRUE(cache.contains(key_of(a)));
    EXPECT_FALSE(cache.contains(key_of(b)));
    EXPECT_FALSE(cache.contains(key_of(c)));
    EXPECT_TRUE(fs::exists(cache_root() / ".format"));
}

TEST_F(ContentCache, JanitorSweepsOnlyOldTemporaries) {
    // The one-byte blob meets the budget of 1 exactly and may stay. If the 500-byte temporary that
    // survives were counted, the blob would be evicted.
    auto cache = make(1);
    ASSERT_TRUE(cache.put(key_of("x"), bytes_of("x")));
    const auto folder = cache.path_for_key(key_of("x")).parent_path();
    write(folder / "sha256-x.blob.tmp.1.2", std::string(500, 't'));
    write(folder / "sha256-y.blob.tmp.1.3", std::string(500, 't'));
    // The age limit lies somewhere between these two ages. A young temporary may belong to a put
    // still running in another process, which would lose its file.
    age(folder / "sha256-x.blob.tmp.1.2", std::chrono::hours(2));
    age(folder / "sha256-y.blob.tmp.1.3", std::chrono::minutes(10));
    cache.run_janitor();
    EXPECT_FALSE(fs::exists(folder / "sha256-x.blob.tmp.1.2"));
    EXPECT_TRUE(fs::exists(folder / "sha256-y.blob.tmp.1.3"));
    EXPECT_TRUE(cache.contains(key_of("x"))) << "temporaries never count towards the budget";
}

TEST_F(ContentCache, ForeignFolderIsNeverEmptied) {
    write(cache_root() / "photos" / "holiday.jpg", "precious");
    write(cache_root() / "notes.txt", "also precious");
    // "ab" looks like one of the cache's own two-digit folders, so a folder name alone must not
    // mark its content as the cache's.
    write(cache_root() / "ab" / "unrelated.doc", "precious too");
    auto cache = make(1);
    cache.run_janitor();
    EXPECT_FALSE(cache.usable());
    EXPECT_FALSE(cache.put(key_of("x"), bytes_of("x")));
    cache.run_janitor();
    EXPECT_EQ(read(cache_root() / "photos" / "holiday.jpg"), "precious");
    EXPECT_EQ(read(cache_root() / "notes.txt"), "also precious");
    EXPECT_EQ(read(cache_root() / "ab" / "unrelated.doc"), "precious too");
    // A stamp written here would make the next cache opened on this root take the folder for its
    // own and clean it.
    EXPECT_FALSE(fs::exists(cache_root() / ".format"));

    // The same refusal when the first thing to touch the root is a put.
    auto second = VornClientContentCache({cache_root(), 0, 0});
    EXPECT_FALSE(second.put(key_of("y"), bytes_of("y")));
    EXPECT_FALSE(fs::exists(cache_root() / ".format"));
}

TEST_F(ContentCache, StampChecks) {
    // A missing root gets created with its stamp.
    make().run_janitor();
    EXPECT_EQ(read(cache_root() / ".format"), "vorn-content-cache-1\n");

    // A stamp without its line feed is valid: nothing goes.
    {
        auto cache = make();
        ASSERT_TRUE(cache.put(key_of("keep"), bytes_of("keep")));
        write(cache_root() / ".format", "vorn-content-cache-1");
        cache.run_janitor();
        EXPECT_TRUE(cache.contains(key_of("keep")));
    }
    // Another stamp: the cache's own blobs go, anything else stays.
    {
        auto cache = make();
        write(cache_root() / ".format", "vorn-content-cache-0\n");
        const auto folder = cache.path_for_key(key_of("keep")).parent_path();
        // This file sits beside the "keep" blob stored by the previous block, so the clean-up has
        // to go by file name and cannot remove the whole folder.
        write(folder / "mine.txt", "not a cache name");
        write(cache_root() / "other" / "x", "foreign");
        cache.run_janitor();
        EXPECT_FALSE(cache.contains(key_of("keep")));
        EXPECT_TRUE(fs::exists(folder / "mine.txt"));
        EXPECT_TRUE(fs::exists(cache_root() / "other" / "x"));
        // Even a stamp of another format marks the root as a cache, so the root is reset and used
        // again, not refused like a foreign folder.
        EXPECT_EQ(read(cache_root() / ".format"), "vorn-content-cache-1\n");
        EXPECT_TRUE(cache.usable());
    }
}

TEST_F(ContentCache, JanitorTriggerOncePerInterval) {
    auto cache = make(0, 64);
    std::atomic<int> triggered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t) {
        // t is captured by value because the loop changes it while the threads run. The captured
        // references stay valid until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 13; ++i) {
                // Each text is unique, since a put of a blob already present would not be counted.
                const std::string blob = "blob " + std::to_string(t) + " " + std::to_string(i);
                if (cache.put(key_of(blob), bytes_of(blob)) && cache.should_run_janitor_after_put()) ++triggered;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 130 is 2 * 64 + 2, so two calls report a due run and 2 puts stay pending. A trigger has to
    // take exactly 64 off the counter in one atomic step; a reset to zero could lose puts counted
    // by other threads in between.
    EXPECT_EQ(triggered.load(), 2) << "130 new blobs, one janitor run per 64";
    EXPECT_EQ(cache.pending_puts(), 2u);
}

class ContentCacheEnvironment : public test::TempFolderTest {};

TEST_F(ContentCacheEnvironment, RootFollowsTheXdgFolders) {
    set_env("VORN_CONTENT_CACHE_DIR", nullptr);
    set_env("XDG_CACHE_HOME", "/xdg/cache");
    set_env("HOME", "/home/u");
    EXPECT_EQ(VornClientContentCache::root_from_environment(), fs::path("/xdg/cache/vorn/content"));
    // A relative XDG_CACHE_HOME is ignored as if unset. The explicit folder set further down wins
    // over both variables and is used as it is, without "vorn/content" added.
    set_env("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(VornClientContentCache::root_from_environment(), fs::path("/home/u/.cache/vorn/content"));
    set_env("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(VornClientContentCache::root_from_environment(), fs::path("/home/u/.cache/vorn/content"));
    set_env("VORN_CONTENT_CACHE_DIR", "/explicit");
    EXPECT_EQ(VornClientContentCache::root_from_environment(), fs::path("/explicit"));
    set_env("VORN_CONTENT_CACHE_DIR", nullptr);
    set_env("HOME", nullptr);
    // With none of the three variables set, the base folder is left open and just the last
    // component is checked.
    EXPECT_EQ(VornClientContentCache::root_from_environment().filename(), "content");
}

TEST_F(ContentCacheEnvironment, SharedInstanceFollowsTheSwitchAtFirstUse) {
    // The instance is fixed for the life of a process, so each case runs in a child.
    struct Case {
        const char* value;
        bool present;
    };
    for (const auto& c : std::vector<Case>{{"0", false}, {"FALSE", false}, {"yes", true}, {nullptr, true}}) {
        // The child inherits the parent's memory, so the parent must not call shared_instance
        // before this point; the child would find the instance already fixed.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // A failed EXPECT in the child would not reach the parent, so the result travels in the
        // exit code. _exit also skips the remaining tests and does not flush output buffers copied
        // from the parent.
        if (pid == 0) {
            if (c.value) ::setenv("VORN_CONTENT_CACHE", c.value, 1);
            else ::unsetenv("VORN_CONTENT_CACHE");
            ::setenv("VORN_CONTENT_CACHE_DIR", (root_ / "shared").c_str(), 1);
            ::setenv("VORN_CONTENT_CACHE_BUDGET", "1000", 1);
            auto* cache = VornClientContentCache::shared_instance();
            ::setenv("VORN_CONTENT_CACHE", "1", 1);
            // The switch now says "1", yet after a first call with "0" the second must still
            // return null: a disabled result is kept as well.
            const bool same = VornClientContentCache::shared_instance() == cache;
            const bool ok = same && (cache != nullptr) == c.present &&
                            (!cache || (cache->root() == root_ / "shared" && cache->budget_bytes() == 1000));
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only after a normal exit, so a child killed by a signal
        // counts as failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (c.value ? c.value : "unset");
    }
}

}  // namespace
}  // namespace tovel::runtime
