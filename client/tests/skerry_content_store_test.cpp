/*
 * Exercises a content store that keeps bytes twice: in a library under the repository's ".skerry"
 * folder and as blobs in a mirror under the project's "Content" folder. put returns the key,
 * mirror path and URL; get is answered from the mirror, and from the library only while an
 * environment variable allows it. The tests delete or damage one copy to see what the other still
 * answers, and one links two repositories through a file remote.
 */
#include "client/skerry_content_store.hpp"

#include "client/skerry_keys.hpp"
#include "project/tests/temp_folder.hpp"
#include "libs/base/sha256.hpp"

namespace tovel {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

class SkerryStore : public test::TempFolderTest {};

TEST_F(SkerryStore, KeysFollowPartitionDigestAndContext) {
    // The repository and project roots differ so that the partition shows its source: it is
    // derived from the project root, not the repository.
    SkerryContentStore store(root_ / "repo", root_ / "project", "", "/api/content");
    const auto plain = store.put(bytes_of("bytes"));
    const auto empty_context = store.put(bytes_of("bytes"), "");
    const auto a = store.put(bytes_of("bytes"), "a");
    const auto b = store.put(bytes_of("bytes"), "b");

    const std::string partition = bytes_to_hex(deterministic_id_128("tovel:skerry:partition:" + (root_ / "project").string()));
    const std::string digest = sha256_hex(bytes_of("bytes"));
    EXPECT_EQ(plain.key, "skerry:v1:" + partition + ":" + digest + ":" +
                             bytes_to_hex(deterministic_id_128("tovel:skerry:content")));
    EXPECT_EQ(empty_context.key, plain.key);
    // 108 is the length of everything before the context id: 10 for "skerry:v1:", 32 hex digits of
    // partition, a colon, 64 digits of digest and a colon. The remaining 32 digits are all that a
    // context changes for the same bytes.
    EXPECT_EQ(a.key.substr(0, 108), plain.key.substr(0, 108));
    EXPECT_EQ(a.key.substr(108), bytes_to_hex(deterministic_id_128("tovel:skerry:content-context:a")));
    EXPECT_NE(a.key, b.key);
    EXPECT_EQ(a.path.parent_path(), b.path.parent_path()) << "contexts lie side by side in one hash folder";
    EXPECT_EQ(plain.path, root_ / "project" / "Content" / "skerry_mirror" / partition / digest.substr(0, 2) / digest /
                              (plain.key.substr(108) + ".blob"));
    EXPECT_EQ(plain.url, "/api/content/skerry/v1/" + partition + "/" + digest + "/" + plain.key.substr(108));
    EXPECT_TRUE(fs::is_directory(root_ / "repo" / ".skerry"));
}

TEST_F(SkerryStore, UpperCaseKeyFindsTheLowerCaseMirror) {
    SkerryContentStore store(root_, root_, "", "");
    const auto stored = store.put(bytes_of("case"));
    std::string upper = stored.key;
    // Index 10 is the first character after "skerry:v1:", so the prefix keeps its case and only
    // the hex parts change.
    for (std::size_t i = 10; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    EXPECT_EQ(text_of(store.get(upper)), "case");
    EXPECT_TRUE(store.contains(upper));
}

TEST_F(SkerryStore, BlockingGetFallbackAfterTheMirrorIsDeleted) {
    SkerryContentStore store(root_, root_, "", "");
    const auto stored = store.put(bytes_of("from the library"));
    fs::remove_all(root_ / "Content" / "skerry_mirror");

    struct Case {
        const char* value;
        bool fetched;
    };
    // "false" counts as off in all lower or all upper case, but the mixed "False" turns the
    // fallback on. The row "1" must stay last: the checks after the loop need the variable left
    // on.
    for (const auto& c : std::vector<Case>{{nullptr, false},
                                           {"", false},
                                           {"0", false},
                                           {"false", false},
                                           {"FALSE", false},
                                           {"False", true},
                                           {"1", true}}) {
        set_env("TOVEL_SKERRY_BLOCKING_GET_FALLBACK", c.value);
        EXPECT_EQ(store.get(stored.key).has_value(), c.fetched) << (c.value ? c.value : "unset");
    }
    EXPECT_EQ(text_of(store.get(stored.key)), "from the library");
    EXPECT_FALSE(fs::exists(stored.path)) << "fetched bytes are not written to the mirror";
    EXPECT_FALSE(store.contains(stored.key));

    // A key whose digest the library does not hold is still a miss.
    std::string other = stored.key;
    other[20] = other[20] == '0' ? '1' : '0';
    EXPECT_FALSE(store.get(other).has_value());
}

TEST_F(SkerryStore, FallbackRefusesBytesThatDoNotMatchTheKey) {
    SkerryContentStore store(root_, root_, "", "");
    const auto stored = store.put(bytes_of("genuine"));
    fs::remove_all(root_ / "Content" / "skerry_mirror");
    set_env("TOVEL_SKERRY_BLOCKING_GET_FALLBACK", "1");
    // Damage the library's object behind its back.
    const std::string digest = sha256_hex(bytes_of("genuine"));
    // The object's path comes from the digest, so the changed bytes are still found under the old
    // name. They no longer hash to the digest in the key, and get must answer with a miss instead
    // of returning them.
    write(root_ / ".skerry" / "objects" / digest.substr(0, 2) / digest, "forged");
    EXPECT_FALSE(store.get(stored.key).has_value());
}

TEST_F(SkerryStore, RemotePutsAreFlushedAndReachAnotherRepository) {
    const std::string remote = "file://" + (root_ / "remote").string();
    SkerryContentStore writer(root_ / "a", root_ / "a", remote, "");
    const auto key = writer.put(bytes_of("shared through the remote")).key;
    EXPECT_TRUE(fs::is_directory(root_ / "remote" / ".skerry"));
    // Same project root (same partition), another repository: only the remote
    // links them, and the put reached it without waiting for the writer to close.
    fs::remove_all(root_ / "a" / "Content");
    SkerryContentStore reader(root_ / "b", root_ / "a", remote, "");
    EXPECT_FALSE(reader.get(key).has_value());
    // The variable is read at each get, not at construction, so the reader built above picks up
    // the change.
    set_env("TOVEL_SKERRY_BLOCKING_GET_FALLBACK", "1");
    EXPECT_EQ(text_of(reader.get(key)), "shared through the remote");
}

TEST_F(SkerryStore, ConstructionFailuresThrow) {
    write(root_ / "file", "x");
    // A regular file stands where the repository path needs a folder, so creating it fails. Only
    // the start of the message is compared, hence the try block instead of EXPECT_THROW.
    try {
        SkerryContentStore store(root_ / "file" / "repo", root_, "", "");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("could not create Skerry repository path: ")) << e.what();
    }
    EXPECT_THROW(SkerryContentStore(root_ / "r", root_, "https://example.invalid/x", ""), std::runtime_error);
}

TEST(SkerryKeys, HexHelpers) {
    std::array<std::uint8_t, 2> out{};
    EXPECT_TRUE(hex_to_bytes("aB0f", out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 2>{0xab, 0x0f}));
    EXPECT_FALSE(hex_to_bytes("ab0", out));
    EXPECT_FALSE(hex_to_bytes("ab0g", out));
    // Also shows that the two refused inputs left the array as the first call filled it.
    EXPECT_EQ(bytes_to_hex(out), "ab0f");
    EXPECT_FALSE(skerry_blocking_get_fallback_enabled(nullptr));
}

}  // namespace
}  // namespace tovel
