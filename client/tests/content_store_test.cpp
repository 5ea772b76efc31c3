/*
 * Runs one set of checks against three content stores: the local one, the skerry one and the
 * skerry mirror. Each test parameter carries a name and a function that builds the store inside
 * the test's temporary project folder. A put returns key, path, URL and size; the tests hand that
 * key back to the readers, sometimes after damaging the key or the file at that path. Two further
 * tests fix the local store's file layout and its error when the folder cannot be created.
 */
#include "client/content_store.hpp"

#include "client/content_store_factory.hpp"
#include "client/mirror_content_store.hpp"
#include "client/skerry_content_store.hpp"
#include "project/tests/temp_folder.hpp"
#include "libs/base/sha256.hpp"

#include <functional>
#include <thread>

namespace tovel {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

// The behaviour every store shares, run against each store kind.
struct StoreKind {
    // Also becomes the suffix of the generated test names, so it must be unique and contain no
    // characters that GoogleTest refuses there.
    const char* name;
    std::function<std::shared_ptr<ContentStore>(const fs::path& project)> make;
};

std::vector<StoreKind> store_kinds() {
    return {
        {"local", [](const fs::path& p) { return std::make_shared<LocalContentStore>(p / "Content", "/api/content"); }},
        {"skerry", [](const fs::path& p) { return std::make_shared<SkerryContentStore>(p, p, "", "/api/content"); }},
        {"mirror", [](const fs::path& p) { return std::make_shared<SkerryMirrorContentStore>(p, "/api/content"); }},
    };
}

class EveryStore : public test::TempFolderTest, public ::testing::WithParamInterface<StoreKind> {};

TEST_P(EveryStore, PutGetRangeSizeContainsAndUrl) {
    auto store = GetParam().make(root_);
    const std::string bytes = "0123456789abcdef";
    const auto stored = store->put(bytes_of(bytes));
    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(test::TempFolderTest::read(stored.path), bytes);
    // The key formats differ between stores, but each contains the hex digest of the bytes, so the
    // test searches for it instead of comparing whole keys.
    EXPECT_TRUE(stored.key.find(sha256_hex(bytes_of(bytes))) != std::string::npos) << stored.key;
    EXPECT_EQ(stored.url, store->url_for(stored.key));
    EXPECT_TRUE(stored.url.starts_with("/api/content/"));

    EXPECT_EQ(text_of(store->get(stored.key)), bytes);
    EXPECT_EQ(store->size(stored.key), bytes.size());
    EXPECT_TRUE(store->contains(stored.key));

    struct Range {
        std::uint64_t offset, length;
        const char* expected;
    };
    // The blob has 16 bytes. {12, 4} ends exactly at its end and {16, 0} is a valid empty range
    // there, but an offset of 17 is refused even for length 0. In the last case offset + length
    // wraps round to 1, so a bounds check that simply adds them would let it through.
    for (const auto& r : std::vector<Range>{{0, 4, "0123"},
                                            {12, 4, "cdef"},
                                            {16, 0, ""},
                                            {13, 4, "<none>"},  // one past the end is refused whole
                                            {17, 0, "<none>"},
                                            {~0ull, 2, "<none>"}}) {
        EXPECT_EQ(text_of(store->get_range(stored.key, r.offset, r.length)), r.expected) << r.offset << "+" << r.length;
    }

    // Same bytes again: same key, same file, no temporary left behind.
    EXPECT_EQ(store->put(bytes_of(bytes)).key, stored.key);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

TEST_P(EveryStore, EmptyBlobIsPresent) {
    auto store = GetParam().make(root_);
    const auto stored = store->put({});
    const auto got = store->get(stored.key);
    // An unset optional means absent, so an empty blob must come back as a set optional with no
    // bytes in it. The client cache differs and refuses empty content.
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->empty());
    EXPECT_EQ(store->size(stored.key), 0u);
}

TEST_P(EveryStore, MalformedKeysAreAbsentAndHaveNoUrl) {
    auto store = GetParam().make(root_);
    const auto stored = store->put(bytes_of("x"));
    std::string other_char = stored.key;
    other_char.back() = 'g';
    // Most of these are near misses of a valid key. With 31 and 33 digits the total length is
    // right but the fields are not, and "../" plus 29 letters fills a 32-character field, so both
    // the length and the characters of each field must be checked.
    const std::vector<std::string> bad = {
        "",
        stored.key.substr(0, stored.key.size() - 1),
        stored.key + "0",
        other_char,
        "md5:" + std::string(64, 'a'),
        "sha256:../../../../etc/passwd" + std::string(36, 'a'),
        "skerry:v1:" + std::string(32, 'a') + ":" + std::string(64, 'b') + ":" + std::string(32, 'c') + ":x",
        "skerry:v1:" + std::string(31, 'a') + ":" + std::string(64, 'b') + ":" + std::string(33, 'c'),
        "skerry:v1:../" + std::string(29, 'a') + ":" + std::string(64, 'b') + ":" + std::string(32, 'c'),
    };
    for (const auto& key : bad) {
        EXPECT_FALSE(store->get(key).has_value()) << key;
        EXPECT_FALSE(store->size(key).has_value()) << key;
        // An empty range at offset 0 is valid for a blob of any size, so a refusal here must come
        // from the key.
        EXPECT_FALSE(store->get_range(key, 0, 0).has_value()) << key;
        EXPECT_FALSE(store->contains(key)) << key;
        EXPECT_EQ(store->url_for(key), "") << key;
    }
}

// Readers answer "absent" for anything that is not a readable file; a folder
// standing at a blob's path must not be read as a file of absurd size.
TEST_P(EveryStore, FolderAtABlobPathIsAbsent) {
    auto store = GetParam().make(root_);
    const auto stored = store->put(bytes_of("blob"));
    fs::remove(stored.path);
    fs::create_directories(stored.path);
    EXPECT_FALSE(store->get(stored.key).has_value());
    EXPECT_FALSE(store->size(stored.key).has_value());
    EXPECT_FALSE(store->get_range(stored.key, 0, 0).has_value());
    EXPECT_FALSE(store->contains(stored.key));
}

TEST_P(EveryStore, ConcurrentPutsOfTheSameBytes) {
    auto store = GetParam().make(root_);
    const std::string bytes(50000, 'q');
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and no reallocation
    // moves the others.
    std::vector<std::string> keys(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] { keys[t] = store->put(bytes_of(bytes)).key; });
    }
    for (auto& t : threads) t.join();
    for (const auto& key : keys) EXPECT_EQ(key, keys[0]);
    // Whichever thread's file ended up at the path, it must hold all 50000 bytes.
    EXPECT_EQ(text_of(store->get(keys[0])), bytes);
}

INSTANTIATE_TEST_SUITE_P(Stores, EveryStore, ::testing::ValuesIn(store_kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

class LocalStore : public test::TempFolderTest {};

TEST_F(LocalStore, LayoutAndKeyCase) {
    // The ".." is resolved in the constructor, so different spellings of one folder give the same
    // root.
    LocalContentStore store(root_ / "Content" / ".." / "Content", "/c");
    EXPECT_EQ(store.root(), root_ / "Content");
    const auto stored = store.put(bytes_of("abc"));
    // The well-known SHA-256 value of "abc" is written out instead of computed, so an error in
    // sha256_hex would show here too.
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(stored.key, "sha256:" + digest);
    // Two folder levels come from the first four digits, ba and 78, where the client cache uses
    // one level.
    EXPECT_EQ(stored.path, root_ / "Content" / "sha256" / "ba" / "78" / (digest + ".blob"));
    EXPECT_EQ(stored.url, "/c/sha256/" + digest);
    // An upper-case digest is a valid key naming another file: nothing there.
    std::string upper = "sha256:";
    for (char c : digest) upper += static_cast<char>(std::toupper(c));
    EXPECT_FALSE(store.get(upper).has_value());
    // url_for checks the form of the key, not whether the blob exists, and keeps the digits in the
    // case given.
    EXPECT_EQ(store.url_for(upper), "/c/sha256/" + upper.substr(7));
}

TEST_F(LocalStore, FolderThatCannotBeCreatedThrowsAndLeavesNothing) {
    write(root_ / "Content", "a file where the store folder should be");
    // The constructor does not fail although its parent is a file; the folder is first needed by
    // put, which then throws.
    LocalContentStore store(root_ / "Content" / "inner", "");
    try {
        (void)store.put(bytes_of("x"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("could not create content store directory: ")) << e.what();
    }
    EXPECT_EQ(read(root_ / "Content"), "a file where the store folder should be");
}

}  // namespace
}  // namespace tovel
