/*
 * Runs the history operations end to end on real folders, with a remote reached through a file
 * URL, and compares returned results, working files and stored objects. Most tests start from
 * published, which commits a set of files and pushes them to a fresh remote; further checkouts
 * then clone that remote and play the other users. Changes reach another checkout only through the
 * remote, so the order of commit, push and then clone or sync matters in each test. In the
 * expected change lists 1 stands for an added file, 2 for a removed one and 5 for a modified one.
 * The hidden path rule is tested apart, as a plain table without folders.
 */
#include "libs/base/sha256.hpp"
#include "libs/skerry/skerry_paths.hpp"
#include "libs/skerry/tests/skerry_test_support.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace skerry::test {
namespace {

// Gives each test an empty root_ and a remote URL below it. The remote folder itself is not
// created here: published does that, and one test relies on its absence.
class SkerryHistory : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test runs in parallel processes from sharing a folder.
        root_ = fs::temp_directory_path() / ("skerry-history-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        url_ = "file://" + (root_ / "remote" / "project-0001").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    // A repository on a fresh remote holding `files`, committed and pushed.
    Checkout published(const std::map<std::string, std::string>& files) {
        Checkout project(root_ / "project");
        // These checks are expectations rather than assertions because a gtest assertion returns
        // without a value, which a function returning a Checkout cannot do.
        EXPECT_TRUE(project.create(url_).ok());
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) {
            write_file(project.root() / name, bytes);
            names.push_back(name);
        }
        const auto committed = project.commit_files(names, "first");
        EXPECT_TRUE(committed.ok()) << committed.message;
        const auto pushed = project.push("main", true);
        EXPECT_TRUE(pushed.ok()) << pushed.message;
        // The checkout stays on main with everything pushed. Tests that ignore the returned object
        // need only the remote it leaves behind.
        return project;
    }

    fs::path root_;
    std::string url_;
};

TEST(SkerryPaths, HiddenPathRule) {
    // Folder names match as a whole: Build/x is hidden while Buildings/house.usda is not. A name
    // starting with a dot hides the path at any depth, as in Scenes/.cache/x, and the empty path
    // counts as hidden.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"project.json", false},
        {"Scenes/Main.usda", false},
        {"Assets/a.png", false},
        {"Buildings/house.usda", false},
        {"", true},
        {"project.json.tmp", true},
        {"project.json.before-restore", true},
        {"Scenes/project.json.before-x", true},
        {"Build/x", true},
        {"Cooked/x", true},
        {"Content/x", true},
        {"Contents/Info.plist", true},
        {"Workspaces/workspaces.json", true},
        {".derived/skerry-workspaces/a/b", true},
        {".skerry/config.toml", true},
        {".hidden", true},
        {"Scenes/.cache/x", true},
    };
    for (const auto& [path, hidden] : cases) EXPECT_EQ(relative_path_is_hidden(path), hidden) << path;
}

TEST_F(SkerryHistory, CommitPushCloneAndSync) {
    auto project = published({{"project.json", "{}"}, {"Scenes/Main.usda", "#usda 1.0\n"}});
    auto first = project.status();
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(first.head_number, 1u);
    // The push in published has brought the remote to the same revision, so both heads agree.
    EXPECT_EQ(first.remote_head, first.head);
    EXPECT_TRUE(first.changes.empty());

    // Edits, an addition and a hidden file: status names the tracked ones by absolute path.
    write_file(project.root() / "Scenes/Main.usda", "#usda 1.0\n(changed)\n");
    write_file(project.root() / "Assets/new.txt", "new");
    write_file(project.root() / ".derived/cache.bin", "hidden");
    fs::remove(project.root() / "project.json");
    const auto changed = project.status();
    // The order is by bytes, where capitals sort before small letters, so project.json comes last
    // although it is the shortest. The file under .derived must not appear at all.
    const std::vector<std::pair<std::string, int>> expected = {
        {(project.root() / "Assets/new.txt").string(), 1},
        {(project.root() / "Scenes/Main.usda").string(), 5},
        {(project.root() / "project.json").string(), 2},
    };
    EXPECT_EQ(changed.changes, expected);

    // A clone lays out the whole tree of main and sees the same head.
    Checkout clone(root_ / "clone");
    ASSERT_TRUE(clone.clone(url_).ok());
    // The edits above are not committed yet, so the clone must show the pushed content and still
    // have project.json.
    EXPECT_EQ(read_file(clone.root() / "Scenes/Main.usda"), "#usda 1.0\n");
    EXPECT_EQ(read_file(clone.root() / "project.json"), "{}");
    EXPECT_NE(read_file(clone.root() / ".skerry/config.toml")->find("remote_url = \"" + url_ + "\""), std::string::npos);

    // Commit what the status reports, push, and sync the clone forward.
    std::vector<std::string> paths;
    // The list includes project.json, which no longer exists on disk. Staging a tracked file that
    // is missing records its removal, which the sync further down carries over to the clone.
    for (const auto& [path, change] : changed.changes) paths.push_back(path);
    ASSERT_TRUE(project.stage(paths).ok());
    const auto second = project.commit("second");
    ASSERT_TRUE(second.ok()) << second.message;
    EXPECT_EQ(second.head_number, 2u);
    ASSERT_TRUE(project.push("main").ok());
    ASSERT_TRUE(clone.sync().ok());
    EXPECT_EQ(read_file(clone.root() / "Assets/new.txt"), "new");
    EXPECT_FALSE(fs::exists(clone.root() / "project.json"));
    EXPECT_FALSE(fs::exists(clone.root() / ".derived/cache.bin"));

    // History comes newest first, and the optional second argument limits how many entries are
    // returned.
    const auto history = clone.history("main");
    ASSERT_EQ(history.history.size(), 2u);
    EXPECT_EQ(history.history[0].key, second.head);
    EXPECT_EQ(history.history[0].message, "second");
    EXPECT_EQ(history.history[1].number, 1u);
    EXPECT_EQ(history.history[0].parent, history.history[1].key);
    EXPECT_TRUE(history.history[1].parent.empty());
    EXPECT_EQ(clone.history("main", 1).history.size(), 1u);
    EXPECT_EQ(check_repository(root_ / "remote" / "project-0001"), "");
}

// A file rewritten with the same size right after it was recorded is still
// seen as changed, whatever the file system's clock granularity.
TEST_F(SkerryHistory, SameSizeRewriteRightAfterACommitIsAChange) {
    auto project = published({{"a.txt", "one"}});
    // Both texts are three bytes long, so the size gives nothing away. If the recorded
    // modification time were trusted straight after the commit, the old hash could be reused and
    // the edit missed.
    write_file(project.root() / "a.txt", "two");
    const auto status = project.status();
    ASSERT_EQ(status.changes.size(), 1u);
    EXPECT_EQ(status.changes[0].second, 5);
    EXPECT_TRUE(project.file_info({(project.root() / "a.txt").string()}).identities.empty());
}

TEST_F(SkerryHistory, NothingStagedAndFileIdentities) {
    auto project = published({{"a.txt", "a"}, {"b.txt", "b"}});
    // The bytes equal those already committed, so staging succeeds without leaving anything to
    // commit, and the commit reports this as an error of its own.
    const auto again = project.commit_files({"a.txt"}, "same bytes");
    EXPECT_EQ(again.returned, SKERRY_ERROR_NOTHING_STAGED);
    EXPECT_EQ(again.message, "Nothing staged for commit");
    const auto staged = project.stage({(project.root() / "a.txt").string()});
    EXPECT_EQ(staged.head_number, 1u);  // staging reports the current head

    // Identities only for files whose working bytes are the committed ones.
    write_file(project.root() / "b.txt", "edited");
    const auto a = (project.root() / "a.txt").string();
    const auto b = (project.root() / "b.txt").string();
    // The edited file and the missing one are left out of the result without failing the call, so
    // callers have to match identities by path and not by position.
    const auto info = project.file_info({a, b, (project.root() / "missing").string()});
    ASSERT_EQ(info.identities.size(), 1u);
    EXPECT_EQ(info.identities[0].first, a);
    // The identity is the plain SHA-256 of the file's content, with neither path nor size mixed
    // in.
    EXPECT_EQ(info.identities[0].second, tovel::sha256_hex({reinterpret_cast<const std::byte*>("a"), 1}));

    // Staging a hidden path or one outside the folder is refused.
    for (const auto& bad : {(project.root() / ".skerry/config.toml").string(), (root_ / "elsewhere").string()}) {
        EXPECT_EQ(project.stage({bad}).returned, SKERRY_ERROR_INVALID_ARGUMENT) << bad;
    }
}

TEST_F(SkerryHistory, BranchesMetadataListAndArchive) {
    auto project = published({{"a.txt", "a"}});
    const auto created = project.branch_create("my-feature");
    ASSERT_TRUE(created.ok()) << created.message;
    // A new branch starts at the current head and makes no revision, so its number is still 1.
    EXPECT_EQ(created.head_number, 1u);
    const auto taken = project.branch_create("my-feature");
    EXPECT_EQ(taken.returned, SKERRY_ERROR_ALREADY_EXISTS);
    EXPECT_NE(taken.message.find("already exists"), std::string::npos);
    EXPECT_EQ(project.branch_create("bad name").returned, SKERRY_ERROR_INVALID_ARGUMENT);

    // The metadata is set in the local checkout first; the push that follows is what makes it
    // visible to others.
    ASSERT_TRUE(project.metadata_set("my-feature", {{"tovel.workspace", "{\"id\":1}", 2},
                                                    {"flag", "true", 1},
                                                    {"count", "42", 5}})
                    .ok());
    ASSERT_TRUE(project.push("my-feature").ok());

    // Another checkout sees the branch, its description and its metadata.
    Checkout other(root_ / "other");
    ASSERT_TRUE(other.clone(url_).ok());
    const auto listed = other.branch_list();
    ASSERT_EQ(listed.branches.size(), 2u);
    // The name is looked up by position: main is at 0 and my-feature at 1.
    EXPECT_EQ(listed.branches[1].name, "my-feature");
    EXPECT_EQ(listed.branches[1].description, "tovel-workspace");
    EXPECT_EQ(listed.branches[1].head, created.head);
    EXPECT_GT(listed.branches[1].created_at, 0u);
    const auto metadata = other.metadata_get("my-feature");
    // The values come back as text whatever type number they were set with, and sorted by key
    // because the result is a map.
    EXPECT_EQ(metadata.metadata, (std::map<std::string, std::string>{
                                     {"count", "42"}, {"flag", "true"}, {"tovel.workspace", "{\"id\":1}"}}));
    EXPECT_EQ(other.metadata_get("nope").returned, SKERRY_ERROR_NOT_FOUND);

    ASSERT_TRUE(other.archive("my-feature").ok());
    // The other checkout did the archiving and this one has not synced since, so the listing has
    // to pick up the remote's state. An archived branch stays in the list and is only marked.
    const auto after = project.branch_list();
    ASSERT_EQ(after.branches.size(), 2u);
    EXPECT_TRUE(after.branches[1].archived);
    EXPECT_EQ(project.branch_switch("missing").returned, SKERRY_ERROR_NOT_FOUND);
}

TEST_F(SkerryHistory, BranchDiffAndMerges) {
    // Each file has one role: keep.txt changes on main only, gone.txt is removed and edit.txt
    // changed on the feature branch, and both.txt is later changed on both sides.
    auto project = published({{"keep.txt", "k"}, {"gone.txt", "g"}, {"edit.txt", "1"}, {"both.txt", "base"}});
    ASSERT_TRUE(project.branch_create("feature").ok());
    ASSERT_TRUE(project.branch_switch("feature").ok());
    write_file(project.root() / "edit.txt", "2");
    write_file(project.root() / "added.txt", "+");
    fs::remove(project.root() / "gone.txt");
    ASSERT_TRUE(project.commit_files({"edit.txt", "added.txt", "gone.txt"}, "feature work").ok());

    const auto diff = project.diff("main", "feature");
    // The diff reads from the first branch to the second, so added.txt counts as added because
    // only the feature branch has it. Paths are relative here, unlike those from status.
    const std::vector<std::pair<std::string, int>> expected = {{"added.txt", 1}, {"edit.txt", 5}, {"gone.txt", 2}};
    EXPECT_EQ(diff.changes, expected);
    EXPECT_TRUE(project.diff("feature", "feature").changes.empty());

    // main moves on another file; the merge is clean and has two parents.
    ASSERT_TRUE(project.branch_switch("main").ok());
    // Lays out main's tree before the edit, so that main's commit starts from main's files and not
    // from those of the feature branch.
    ASSERT_TRUE(project.sync().ok());
    write_file(project.root() / "keep.txt", "main side");
    const auto main_head = project.commit_files({"keep.txt"}, "main work");
    ASSERT_TRUE(main_head.ok());
    ASSERT_TRUE(project.branch_switch("feature").ok());
    // Merges the current branch into the named one, which is why the checkout switches back to
    // feature first.
    const auto merged = project.merge_into("main", "merge feature");
    ASSERT_TRUE(merged.ok()) << merged.message;
    EXPECT_TRUE(merged.paths.empty());
    const auto history = project.history("main", 1);
    ASSERT_EQ(history.history.size(), 1u);
    EXPECT_EQ(history.history[0].key, merged.head);
    // The first parent is the previous head of the branch merged into; the feature head comes
    // second.
    EXPECT_EQ(history.history[0].parent, main_head.head);
    EXPECT_FALSE(history.history[0].second_parent.empty());
    // Both parents have number 2 here, so the merge gets 3.
    EXPECT_EQ(history.history[0].number, 3u);  // one more than its highest parent
    // The merge moves main only. The feature branch still has the old keep.txt, while its own
    // changes are now in both.
    EXPECT_TRUE(project.diff("main", "feature").changes.size() == 1);  // only keep.txt differs now

    // Both sides change one file: a conflict is reported and nothing is committed.
    write_file(project.root() / "both.txt", "feature side");
    ASSERT_TRUE(project.commit_files({"both.txt"}, "feature both").ok());
    ASSERT_TRUE(project.branch_switch("main").ok());
    ASSERT_TRUE(project.sync().ok());
    write_file(project.root() / "both.txt", "main side");
    const auto before = project.commit_files({"both.txt"}, "main both");
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(project.branch_switch("feature").ok());
    const auto conflict = project.merge_into("main");
    // A conflict is not an error: the call succeeds and lists the files in paths. A caller that
    // checks only ok() would take this for a finished merge.
    EXPECT_TRUE(conflict.ok());
    EXPECT_EQ(conflict.paths, std::vector<std::string>{"both.txt"});
    // The head of main is still the commit made just before, so the conflicting merge left no
    // revision behind.
    EXPECT_EQ(project.history("main", 1).history[0].key, before.head);
}

TEST_F(SkerryHistory, RevisionInfoDiffAndRestore) {
    auto project = published({{"a.txt", "1"}, {"b.txt", "b"}});
    const auto first = project.status(false).head;
    write_file(project.root() / "a.txt", "2");
    fs::remove(project.root() / "b.txt");
    const auto second = project.commit_files({"a.txt", "b.txt"}, "second");
    ASSERT_TRUE(second.ok());

    const auto info = project.revision_info(second.head);
    EXPECT_EQ(info.head_number, 2u);
    EXPECT_EQ(info.changes, (std::vector<std::pair<std::string, int>>{{"a.txt", 5}, {"b.txt", 2}}));
    // Unlike revision_info, which adds the kind of change, this result is read as bare paths.
    EXPECT_EQ(project.revision_diff(first, second.head).paths, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(project.revision_diff(first, first).paths.empty());

    // Lay out the first revision, then make it the head's next revision.
    ASSERT_TRUE(project.sync(first).ok());
    EXPECT_EQ(read_file(project.root() / "a.txt"), "1");
    EXPECT_EQ(read_file(project.root() / "b.txt"), "b");
    const auto restored = project.restore("Restored earlier workspace state");
    ASSERT_TRUE(restored.ok()) << restored.message;
    // Restoring adds a revision on top of 2 instead of moving the branch back. The tree equals
    // that of the first revision, but the key differs, and the second revision stays in history as
    // its parent.
    EXPECT_EQ(restored.head_number, 3u);
    EXPECT_NE(restored.head, first);
    EXPECT_TRUE(project.revision_diff(first, restored.head).paths.empty());
    EXPECT_EQ(project.history("main").history[0].parent, second.head);

    // A well-formed key of 64 hex digits that no revision here has, so the lookup itself must fail
    // and not the parsing.
    const std::string unknown(64, 'a');
    EXPECT_EQ(project.sync(unknown).returned, SKERRY_ERROR_NOT_FOUND);
    EXPECT_EQ(project.revision_info(unknown).returned, SKERRY_ERROR_NOT_FOUND);
}

TEST_F(SkerryHistory, PushOfAMovedBranchIsRejected) {
    published({{"a.txt", "a"}});
    Checkout one(root_ / "one");
    Checkout two(root_ / "two");
    // Both clones start from the same remote head. The first push moves it, so the second push,
    // still based on the old head, must lose the compare-and-swap.
    ASSERT_TRUE(one.clone(url_).ok());
    ASSERT_TRUE(two.clone(url_).ok());
    write_file(one.root() / "a.txt", "one");
    write_file(two.root() / "a.txt", "two");
    ASSERT_TRUE(one.commit_files({"a.txt"}, "one").ok());
    ASSERT_TRUE(two.commit_files({"a.txt"}, "two").ok());
    ASSERT_TRUE(one.push("main").ok());
    const auto rejected = two.push("main");
    EXPECT_EQ(rejected.returned, SKERRY_ERROR_REJECTED);
    EXPECT_EQ(rejected.message, "push rejected: remote branch moved");
    // The remote keeps the first push; the second checkout keeps its commit.
    Checkout three(root_ / "three");
    ASSERT_TRUE(three.clone(url_).ok());
    EXPECT_EQ(read_file(three.root() / "a.txt"), "one");
    // The rejection leaves the losing checkout's working files as they were.
    EXPECT_EQ(read_file(two.root() / "a.txt"), "two");
}

TEST_F(SkerryHistory, WithoutRemoteRepositoryCloneAndPushSayNotFound) {
    Checkout clone(root_ / "clone");
    // Nothing has been published in this test, so the URL names a folder that does not exist.
    const auto cloned = clone.clone(url_);
    EXPECT_EQ(cloned.returned, SKERRY_ERROR_NOT_FOUND);
    EXPECT_NE(cloned.message.find("Not found"), std::string::npos);
    // The failed clone must not leave a configuration that would make the folder look like a
    // checkout.
    EXPECT_FALSE(fs::exists(clone.root() / ".skerry/config.toml"));

    Checkout local(root_ / "local");
    // Created with a plain name instead of a URL, so there is no remote at all. Committing still
    // works, and the push fails with the remote error, not with the not found error of the clone
    // above.
    ASSERT_TRUE(local.create("plain-name").ok());
    write_file(local.root() / "a.txt", "a");
    ASSERT_TRUE(local.commit_files({"a.txt"}, "local").ok());
    EXPECT_EQ(local.push("main").returned, SKERRY_ERROR_REMOTE);
}

// A damaged object fails the call with its hash and never reaches the working tree.
TEST_F(SkerryHistory, DamagedObjectsAreRefused) {
    published({{"Scenes/Main.usda", "#usda 1.0\nscene bytes\n"}});
    // The store names objects by the hash of their content, so the test can work out where the
    // file lies. The length is 10 bytes for the first line and 12 for the second, both with their
    // line breaks.
    const auto hash = tovel::sha256_hex({reinterpret_cast<const std::byte*>("#usda 1.0\nscene bytes\n"), 22});
    const auto object = object_path(root_ / "remote" / "project-0001" / ".skerry" / "objects", hash);
    ASSERT_TRUE(fs::exists(object));
    // One letter changes and the length stays at 22 bytes, so a size check would pass and only
    // hashing the content shows the damage.
    write_file(object, "#usda 1.0\nscene bytez\n");
    EXPECT_NE(check_repository(root_ / "remote" / "project-0001"), "");

    Checkout clone(root_ / "clone");
    const auto cloned = clone.clone(url_);
    EXPECT_EQ(cloned.returned, SKERRY_ERROR_CORRUPT);
    EXPECT_NE(cloned.message.find(hash), std::string::npos);
    // Neither the damaged file nor the configuration may exist afterwards: the clone fails as a
    // whole.
    EXPECT_FALSE(fs::exists(clone.root() / "Scenes/Main.usda"));
    EXPECT_FALSE(fs::exists(clone.root() / ".skerry/config.toml"));
}

TEST_F(SkerryHistory, SyncNeverWritesThroughALinkLeavingTheCheckout) {
    auto project = published({{"Scenes/Main.usda", "scene"}});
    Checkout clone(root_ / "clone");
    ASSERT_TRUE(clone.clone(url_).ok());
    fs::create_directories(root_ / "outside");
    fs::remove_all(clone.root() / "Scenes");
    // The tracked folder is replaced by a link to a folder outside the checkout. Main.usda is then
    // missing, and writing it back by its path would land in outside.
    fs::create_directory_symlink(root_ / "outside", clone.root() / "Scenes");
    const auto synced = clone.sync();
    // The sync has to fail rather than skip the file without a word, and the check below makes
    // sure nothing was written before it did.
    EXPECT_EQ(synced.returned, SKERRY_ERROR_IO);
    EXPECT_FALSE(fs::exists(root_ / "outside" / "Main.usda"));
}

TEST_F(SkerryHistory, SharedStoreCloneKeepsObjectsInTheStore) {
    published({{"a.txt", "shared bytes"}});
    // Opens the folder that published has already filled; here it serves only to issue the call
    // that creates the store.
    Checkout store_maker(root_ / "project");
    skerry_shared_store_create_request_t request{};
    const std::string store = (root_ / "store").string();
    request.remote_url = view(url_);
    request.store_path = view(store);
    ASSERT_TRUE(store_maker.call(skerry_shared_store_create, request).ok());
    Checkout clone(root_ / "clone");
    // Naming the store in the clone call is what links the two; the configuration checked below
    // records its path.
    ASSERT_TRUE(clone.clone(url_, store).ok());
    const auto config = *read_file(clone.root() / ".skerry/config.toml");
    EXPECT_NE(config.find("[shared_store_to_use]"), std::string::npos);
    EXPECT_NE(config.find("use_shared_store = true"), std::string::npos);
    EXPECT_NE(config.find(store), std::string::npos);
    const auto hash = tovel::sha256_hex({reinterpret_cast<const std::byte*>("shared bytes"), 12});
    // The object is looked up in the store's own folder, while the working file is still laid out
    // in the clone as usual.
    EXPECT_TRUE(has_object(root_ / "store" / "objects", hash));
    EXPECT_EQ(read_file(clone.root() / "a.txt"), "shared bytes");
}

}  // namespace
}  // namespace skerry::test
