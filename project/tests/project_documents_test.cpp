/*
 * Pins the text handling behind project documents: field readers that work on raw JSON text,
 * workspace ids and display names, the workspaces index, the picker list, and the adapter that
 * turns store events into state. The parts build on one another: the index is read with the
 * tolerance the field readers show, its records are merged with the store's branches, and those
 * branches arrive through the event callback. Plain TEST cases work on values in memory, while the
 * ProjectDocuments cases put files under root_ and read them back. Many expected values are exact
 * bytes, so a change of format shows up here first.
 */
#include "project/project_comments.hpp"
#include "project/project_json.hpp"
#include "project/project_reviews.hpp"
#include "project/project_workspace.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_listing.hpp"
#include "project/tests/temp_folder.hpp"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// The readers are given text that is not always valid JSON, and these cases fix the answer for it.
// String, vector and array readers answer nullopt when they find no usable value; the bool and
// integer readers answer the fallback passed by the caller.
TEST(ProjectJson, FieldReaders) {
    EXPECT_EQ(json_string(R"({"a":""})", "a"), "");
    // A string whose closing quote never comes is no value at all, which keeps it apart from the
    // empty string in the case above.
    EXPECT_EQ(json_string(R"({"a":"x)", "a"), std::nullopt);
    EXPECT_EQ(json_string(R"({"a":")", "a"), std::nullopt);
    EXPECT_EQ(json_string(R"({"a":1,"b":"x"})", "a"), "b");  // the next quoted text
    EXPECT_EQ(json_string(R"({"a":"q\"b\\n\nt\t"})", "a"), "q\"b\\n\nt\t");  // backslash-t is a tab
    EXPECT_EQ(json_string(R"({"x":"a","a":"v"})", "a"), "v");
    EXPECT_EQ(json_string(R"({"x":"a","b":"v"})", "a"), std::nullopt);  // a value is never taken for a key
    EXPECT_EQ(json_string(R"({"t":"say \"a\": no","a" : "yes"})", "a"), "yes");  // nor text inside a string

    // The letters true are matched as a prefix with no look at what follows, so trueish counts. A
    // quoted "true" and the number 1 are not booleans and give the fallback, which is false in
    // these rows.
    const std::vector<std::pair<std::string, bool>> bools = {
        {R"({"a":true})", true}, {R"({"a": trueish})", true}, {R"({"a":"true"})", false},
        {R"({"a":1})", false},   {R"({"a":false})", false},   {R"({})", false}};
    for (const auto& [text, expected] : bools) EXPECT_EQ(json_bool(text, "a", false), expected) << text;

    // Digits are read up to the first other character, so 42abc gives 42 and 12.9 gives 12. A
    // minus sign, a quote or the end of the text leaves no digit to start with and gives the
    // fallback 7. 18446744073709551616 is 2^64, one more than the type can hold, and also gives 7
    // instead of wrapping round to 0.
    const std::vector<std::pair<std::string, std::uint64_t>> numbers = {
        {R"({"a":42})", 42}, {R"({"a":42abc})", 42}, {R"({"a":-1})", 7}, {R"({"a":"42"})", 7},
        {R"({"a":)", 7},     {R"({"a":18446744073709551616})", 7}, {R"({"a":12.9})", 12}};
    for (const auto& [text, expected] : numbers) EXPECT_EQ(json_u64(text, "a", 7), expected) << text;

    using V = std::optional<std::array<double, 3>>;
    // A point needs three plain numbers parted by commas. A fourth is ignored, but two numbers,
    // another separator or a nested array give nullopt, never a partly filled point. The exponent
    // form is read too: -3e2 is -300.
    const std::vector<std::pair<std::string, V>> vectors = {
        {R"({"a":[1, 2.5, -3e2]})", std::array<double, 3>{1, 2.5, -300}},
        {R"({"a":[1,2,3,4]})", std::array<double, 3>{1, 2, 3}},
        {R"({"a":[1,2]})", std::nullopt},
        {R"({"a":[]})", std::nullopt},
        {R"({"a":[1;2;3]})", std::nullopt},
        {R"({"a":[[1],2,3]})", std::nullopt}};
    for (const auto& [text, expected] : vectors) EXPECT_EQ(json_vector3(text, "a"), expected) << text;

    // The result is the text between the outer brackets, so an empty array gives an empty string
    // while an array that never closes gives nullopt.
    EXPECT_EQ(json_array_text(R"({"a":[]})", "a"), "");
    EXPECT_EQ(json_array_text(R"({"a":[[1],[2]]})", "a"), "[1],[2]");
    // The bracket inside the string does not close the array, and the escaped quote does not end
    // the string; the last bracket is the one that counts.
    EXPECT_EQ(json_array_text(R"({"a":["]\"]",1]})", "a"), R"("]\"]",1)");
    EXPECT_EQ(json_array_text(R"({"a":[1,2)", "a"), std::nullopt);

    // This takes the inside of an array, the form json_array_text returns, and cuts it into whole
    // objects. Nested objects stay within their parent.
    EXPECT_EQ(json_top_level_object_entries(R"({"a":1},{"b":{"c":2}})"),
              (std::vector<std::string>{R"({"a":1})", R"({"b":{"c":2}})"}));
    // With the outer bracket still in place the object is no longer at the top level, so nothing
    // is found. A caller has to strip the brackets first.
    EXPECT_TRUE(json_top_level_object_entries(R"([{"a":1}])").empty());
    EXPECT_EQ(json_top_level_object_entries(R"({"a":"}\"}"})").size(), 1u);
    // An object that is cut off is dropped, not returned in part.
    EXPECT_TRUE(json_top_level_object_entries(R"({"a":1)").empty());
    // A closing brace with nothing open ends the search, so even the whole object after it is not
    // returned.
    EXPECT_TRUE(json_top_level_object_entries(R"(} {"a":1})").empty());

    EXPECT_EQ(project_json_escape("q\"b\\n\nt\t"), "q\\\"b\\\\n\\nt\\u0009");
    for (const std::string s : {"", "plain", "\"\\\n\t\r", "ü"}) EXPECT_EQ(json_unescape(project_json_escape(s)), s);
    EXPECT_EQ(json_unescape(R"(\u0009\u00e9\ud83d\ude00\/\uzz)"), "\t\xc3\xa9\xf0\x9f\x98\x80/\\uzz");
    // Every cut of an escape reads without running past the text.
    const std::string escapes = R"(\u00e9\ud83d\ude00\t\)";
    // The loop runs up to and including the full size, so the whole text with its lone backslash
    // at the end is tried too. The results are dropped because reading past the end is the concern
    // here.
    for (std::size_t cut = 0; cut <= escapes.size(); ++cut) (void)json_unescape(escapes.substr(0, cut));
}

TEST(WorkspaceIds, NormaliseValidateAndDisplayNames) {
    // Letters become lower case, runs of other characters become one hyphen, and hyphens at the
    // ends go. The length is cut to 63 before the end is trimmed: 62 letters and " bbb" become 66
    // characters, the cut leaves 62 letters and a hyphen, and the trim leaves 62. Text with
    // nothing usable becomes "workspace". The literal for the umlaut is split in two because the b
    // and e after it would otherwise be read as more hex digits.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {"  My Feature!  ", "my-feature"},
        {"release_2.0", "release-2-0"},
        {"!!!", "workspace"},
        {"\xc3\xbc" "ber Test", "ber-test"},
        {std::string(70, 'a') + "-b", std::string(63, 'a')},
        {std::string(62, 'a') + " bbb", std::string(62, 'a')},
    };
    for (const auto& [text, id] : ids) EXPECT_EQ(normalize_workspace_id(text), id) << text;
    // Validity is wider than what normalising produces: capitals and underscores pass. The length
    // must be 1 to 63, and a leading hyphen or a space is refused.
    for (const auto& [id, valid] : std::vector<std::pair<std::string, bool>>{
             {"main", true}, {"Upper", true}, {std::string(63, 'a'), true}, {std::string(64, 'a'), false},
             {"-x", false}, {"a b", false}, {"", false}, {"a_b-c", true}}) {
        EXPECT_EQ(is_valid_workspace_id(id), valid) << id;
    }
    EXPECT_THROW(require_valid_workspace_id("../x"), std::runtime_error);
    // An empty id passes here although is_valid_workspace_id refuses it, so a caller that needs a
    // real id has to test for empty itself.
    EXPECT_NO_THROW(require_valid_workspace_id(""));

    auto w = [](std::string id, std::string name) {
        ProjectWorkspace workspace;
        workspace.id = std::move(id);
        workspace.name = std::move(name);
        return workspace;
    };
    // Workspaces that share a name are numbered from their ids: the bare id counts as 1 and
    // feature-2 as 2.
    EXPECT_EQ(project_workspace_display_names({w("feature", "Feature"), w("feature-2", "Feature")}),
              (std::vector<std::string>{"Feature 1", "Feature 2"}));
    // The names differ in case and punctuation yet count as the same. The ending -x is not a
    // number, so both show their ids instead.
    EXPECT_EQ(project_workspace_display_names({w("feature", "Feature"), w("feature-x", "feature!")}),
              (std::vector<std::string>{"Feature (feature)", "feature! (feature-x)"}));
    EXPECT_EQ(project_workspace_display_names({w("main", ""), w("main-2", "main")}),
              (std::vector<std::string>{"Main 1", "main 2"}));
    // Without names the ids are shown, and as they already differ nothing is added.
    EXPECT_EQ(project_workspace_display_names({w("alpha-1", ""), w("alpha-2", "")}),
              (std::vector<std::string>{"alpha-1", "alpha-2"}));
    // One id whose ending is not a plain number, here 3x, is enough to turn the whole group to
    // ids, even though sketch-3 could have been numbered.
    EXPECT_EQ(project_workspace_display_names({w("sketch-3", "Sketch"), w("sketch-3x", "Sketch")}),
              (std::vector<std::string>{"Sketch (sketch-3)", "Sketch (sketch-3x)"}));
}

class ProjectDocuments : public test::TempFolderTest {};

// The written bytes are compared in full, then the same text is read back, and last come damaged
// files, which must still yield the records that can be made out.
TEST_F(ProjectDocuments, WorkspacesIndexGoldenBytesAndTolerantReading) {
    EXPECT_EQ(workspaces_document_text({}),
              "{\n  \"version\": 1,\n  \"default\": \"main\",\n  \"workspaces\": [\n\n  ]\n}\n");
    ProjectWorkspace main;
    main.id = "main";
    ProjectWorkspace a;
    a.id = "a";
    // The quote, backslash and newline need escaping, while the braces check that the reader does
    // not split a record inside a string.
    a.name = "Q\"B\\N\n{x}";
    a.base_scene = "Scenes/Main.usda";
    a.head_key = "k";
    a.created_at = "1";
    a.updated_at = "2";
    a.author = "ada";
    ProjectWorkspace b = a;
    b.id = "b";
    b.parent_id = "a";
    b.archived = true;
    // The index leaves main out however often it is passed in, so a list of nothing but main
    // writes the same text as an empty one.
    EXPECT_EQ(workspaces_document_text({main, main}), workspaces_document_text({}));
    const std::string expected =
        "{\n  \"version\": 1,\n  \"default\": \"main\",\n  \"workspaces\": [\n"
        "    {\"id\":\"a\",\"name\":\"Q\\\"B\\\\N\\n{x}\",\"parentId\":\"main\",\"baseScene\":\"Scenes/Main.usda\","
        "\"headKey\":\"k\",\"archived\":false,\"createdAt\":\"1\",\"updatedAt\":\"2\",\"author\":\"ada\"},\n"
        "    {\"id\":\"b\",\"name\":\"Q\\\"B\\\\N\\n{x}\",\"parentId\":\"a\",\"baseScene\":\"Scenes/Main.usda\","
        "\"headKey\":\"k\",\"archived\":true,\"createdAt\":\"1\",\"updatedAt\":\"2\",\"author\":\"ada\"}\n"
        "  ]\n}\n";
    // Main sits between the two others to show that skipping it leaves no stray comma behind.
    EXPECT_EQ(workspaces_document_text({a, main, b}), expected);
    write_workspaces_without_main(root_, {a, b});
    EXPECT_EQ(read(root_ / "Workspaces" / "workspaces.json"), expected);
    // The index names main as the parent of a, which was given none, so the record in memory has
    // to say the same before the two are compared.
    a.parent_id = "main";
    EXPECT_EQ(read_workspaces_without_main(root_), (std::vector<ProjectWorkspace>{a, b}));

    // Records are dropped one at a time for an empty or invalid id or for main, and the good ones
    // around them stay. A missing brace in the second record costs that record alone. A missing
    // closing bracket costs the whole list, since json_array_text then gives nothing, even though
    // the record "one" is complete.
    const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
        {"", {}},
        {R"({"other": []})", {}},
        {R"({"workspaces": {"id":"a"}})", {}},
        {R"({"workspaces": ] [{"id":"a"}})", {}},
        {R"({"workspaces": [{"id":""},{"id":"-x"},{"id":"a b"},{"id":"main"},{"id":"ok"},{"id":"Up"}]})", {"ok", "Up"}},
        {R"({"workspaces": [{"id":"one"},{"id":"two"]})", {"one"}},
        {R"({"workspaces": [{"id":"one"})", {}},
    };
    for (const auto& [text, ids] : files) {
        write(root_ / "Workspaces" / "workspaces.json", text);
        std::vector<std::string> got;
        for (const auto& w : read_workspaces_without_main(root_)) got.push_back(w.id);
        EXPECT_EQ(got, ids) << text;
    }
    // A record with little more than an id takes its name from the id and gets main and the
    // default scene. The quoted "true" is not a boolean, so the workspace counts as live.
    write(root_ / "Workspaces" / "workspaces.json", R"({"workspaces":[{"id":"x","archived":"true"}]})");
    const auto defaults = read_workspaces_without_main(root_).at(0);
    EXPECT_EQ(defaults.name, "x");
    EXPECT_EQ(defaults.parent_id, "main");
    EXPECT_EQ(defaults.base_scene, "Scenes/Main.usda");
    EXPECT_FALSE(defaults.archived);
}

// A record document that exists but cannot be read is an error, never an empty
// list: the read-change-write of the next record would otherwise replace every
// record the file holds. Only a missing document reads as empty.
TEST_F(ProjectDocuments, RecordDocumentsThatCannotBeReadAreErrorsNotEmpty) {
    const std::vector<std::pair<fs::path, std::function<void()>>> readers = {
        {root_ / "Workspaces" / "workspaces.json", [&] { (void)read_workspaces_without_main(root_); }},
        {root_ / "Workspaces" / "reviews.json", [&] { (void)read_project_reviews(root_); }},
        {root_ / "Workspaces" / "comments.json", [&] { (void)read_project_workspace_comments(root_); }},
    };
    for (const auto& [path, read_records] : readers) {
        // At this point the file does not exist yet, which is the case that may read as empty.
        EXPECT_NO_THROW(read_records()) << path;
        // A folder at the file's path exists but cannot be read as text. Unlike taking away read
        // permission, this also works when the tests run as root.
        fs::create_directories(path);
        try {
            read_records();
            ADD_FAILURE() << "an unreadable " << path << " read as empty";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "could not read workspace file: " + path.string());
        }
        // The folder is removed before the next turn so that one document at a time is unreadable.
        // ADD_FAILURE does not leave the loop, so this runs after a failed check too.
        fs::remove(path);
    }
}

TEST(WorkspaceListing, PickerOrderAndReconciliation) {
    auto w = [](std::string id, std::string updated, bool archived = false) {
        ProjectWorkspace workspace;
        workspace.id = std::move(id);
        workspace.updated_at = std::move(updated);
        workspace.archived = archived;
        return workspace;
    };
    // Main comes first despite having the oldest time, the rest follow from newest to oldest, and
    // an empty time sorts last.
    std::vector<ProjectWorkspace> list = {w("b", "1700000000001"), w("c", ""), w("main", "0"), w("a", "1700000000002")};
    sort_workspaces_for_picker(list);
    std::vector<std::string> order;
    for (const auto& x : list) order.push_back(x.id);
    EXPECT_EQ(order, (std::vector<std::string>{"main", "a", "b", "c"}));

    // Local records lend names, parents, scenes and missing times; the branch
    // index decides which workspaces exist, their heads and archived flags.
    auto local_a = w("a", "5");
    local_a.name = "Local A";
    local_a.parent_id = "b";
    local_a.base_scene = "Scenes/A.usda";
    local_a.head_key = "local-head";
    local_a.created_at = "4";
    // No branch carries this id, so the record must vanish from the merged list.
    auto only_local = w("gone", "9");
    // The branch has no update time, so the local 5 is kept. It does have a creation time, so its
    // 3 wins over the local 4.
    auto branch_a = w("a", "");
    branch_a.head_key = "store-head";
    branch_a.created_at = "3";
    auto branch_new = w("fresh", "7");
    auto branch_archived = w("old", "8", true);
    auto main_branch = w("main", "0");
    std::vector<ProjectWorkspace> merged = {local_a, only_local};
    // The first argument is both input and result. Of the four branches, old is left out because
    // it is archived and the flag is false. The remaining three come in picker order: main, fresh
    // with time 7, then a with time 5.
    reconcile_local_workspaces_with_skerry(merged, {main_branch, branch_a, branch_new, branch_archived}, false);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].id, "main");
    EXPECT_EQ(merged[0].parent_id, "");
    EXPECT_EQ(merged[1].id, "fresh");
    EXPECT_EQ(merged[1].name, "fresh");
    EXPECT_EQ(merged[1].parent_id, "main");
    EXPECT_EQ(merged[2].name, "Local A");
    EXPECT_EQ(merged[2].parent_id, "b");
    EXPECT_EQ(merged[2].base_scene, "Scenes/A.usda");
    EXPECT_EQ(merged[2].head_key, "store-head");
    EXPECT_EQ(merged[2].created_at, "3");
    EXPECT_EQ(merged[2].updated_at, "5");
    std::vector<ProjectWorkspace> with_archived = {local_a};
    // With the flag set the archived branch stays. The local record a has no branch in this list
    // and goes, and main is not added when the branches do not name it.
    reconcile_local_workspaces_with_skerry(with_archived, {branch_archived}, true);
    ASSERT_EQ(with_archived.size(), 1u);
    EXPECT_TRUE(with_archived[0].archived);
    // Archived here while the store's branch still reads as live (its push
    // is on the way): the archive holds.
    for (const bool include_archived : {false, true}) {
        auto archived_here = w("a", "6", true);
        std::vector<ProjectWorkspace> pending = {archived_here};
        reconcile_local_workspaces_with_skerry(pending, {main_branch, branch_a}, include_archived);
        ASSERT_EQ(pending.size(), include_archived ? 2u : 1u);
        EXPECT_EQ(pending[0].id, "main");
        if (include_archived) {
            EXPECT_TRUE(pending[1].archived);
        }
    }
}

// Events are handed to the callback by hand, with the state's own pointer as user data, so no
// store is needed. What a call gathered is then judged together with its return code.
TEST(SkerryAdapter, CallbackAndSuccessCheck) {
    auto send = [](SkerryWorkspaceState& state, auto fill) {
        // The event starts zeroed, so fields that fill leaves alone read as zero or as an empty
        // view.
        skerry_event_t event{};
        fill(event);
        skerry_workspace_callback(&event, state.user_data());
    };
    SkerryWorkspaceState failed;
    // The call itself returns 0, but the failure reported in the event must still make the check
    // throw.
    send(failed, [](skerry_event_t& e) { e.status.kind = 2; e.status.status = 7; });
    EXPECT_THROW(require_skerry_success("x", 0, failed), std::runtime_error);
    try {
        // With no message gathered, the text falls back to the name of the call and leaves out the
        // code 5.
        require_skerry_success("skerry_revision_commit", 5, SkerryWorkspaceState{});
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "skerry_revision_commit failed");
    }
    SkerryWorkspaceState messaged;
    const std::string text = "boom";
    send(messaged, [&](skerry_event_t& e) { e.message.kind = 1; e.message.text = skerry_view(text); });
    try {
        require_skerry_success("call", 3, messaged);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "call: boom");
    }

    // Values of different types end up as text in one map. A boolean of 2 reads as "true", so it
    // is not compared with 1, the number 0 is kept as "0", and a type without a text form still
    // keeps its key with an empty value.
    SkerryWorkspaceState meta;
    const std::string k1 = "b", k5 = "n", k7 = "z";
    send(meta, [&](skerry_event_t& e) { e.metadata.kind = 3; e.metadata.key = skerry_view(k1); e.metadata.value_type = 1; e.metadata.value.boolean = 2; });
    send(meta, [&](skerry_event_t& e) { e.metadata.kind = 3; e.metadata.key = skerry_view(k5); e.metadata.value_type = 5; e.metadata.value.number = 0; });
    send(meta, [&](skerry_event_t& e) { e.metadata.kind = 3; e.metadata.key = skerry_view(k7); e.metadata.value_type = 7; });
    EXPECT_EQ(meta.metadata, (std::map<std::string, std::string>{{"b", "true"}, {"n", "0"}, {"z", ""}}));

    // Two events for one branch name add two workspaces, while the map of descriptions keeps the
    // later one. An event that carries no head leaves the head key empty.
    SkerryWorkspaceState branches;
    const std::string name = "feature", first = "one", second = "two";
    send(branches, [&](skerry_event_t& e) { e.branch.kind = 15; e.branch.name = skerry_view(name); e.branch.description = skerry_view(first); });
    send(branches, [&](skerry_event_t& e) { e.branch.kind = 15; e.branch.name = skerry_view(name); e.branch.description = skerry_view(second); e.branch.archived = 1; });
    ASSERT_EQ(branches.workspaces.size(), 2u);
    EXPECT_EQ(branches.workspaces[0].head_key, "");
    EXPECT_TRUE(branches.workspaces[1].archived);
    EXPECT_EQ(branches.branch_descriptions.at("feature"), "two");

    SkerryWorkspaceState identities;
    const std::string short_address = "addr " + std::string(63, 'a');
    const std::string long_address = "addr " + std::string(64, 'b');
    for (const auto* address : {&short_address, &long_address}) {
        skerry_event_t e{};
        e.kind = 150;
        skerry_string_t view = skerry_view(*address);
        // The text view is placed by raw byte offset, so this test depends on the event layout
        // keeping it at byte 56. Copying the bytes avoids writing through a pointer of the wrong
        // type.
        std::memcpy(reinterpret_cast<char*>(&e) + 56, &view, sizeof view);
        skerry_workspace_callback(&e, identities.user_data());
    }
    // The hash part must have 64 characters. The address with 63 is passed over without an error,
    // so one identity remains.
    ASSERT_EQ(identities.file_identities.size(), 1u);
    EXPECT_EQ(identities.file_identities[0].hash, std::string(64, 'b'));

    std::vector<skerry_string_t> storage;
    EXPECT_EQ(skerry_string_array_view({}, storage).first, nullptr);
    // An empty string is still an element of the array: the count is 1 and the element holds a
    // null pointer, while an empty list gives a null array.
    const auto one = skerry_string_array_view({""}, storage);
    EXPECT_EQ(one.second, 1u);
    EXPECT_EQ(one.first[0].ptr, nullptr);
}

// A remote passed by the caller is enough by itself, as no config file exists at first. Otherwise
// the config file decides, and without a remote there both network flags are set. Events stay on
// even then, because results reach the adapter through them.
TEST_F(ProjectDocuments, GlobalsFlagsFollowTheConfiguredRemote) {
    const auto with = skerry_globals_for(root_, "file:///r");
    EXPECT_EQ(with.offline, 0);
    write(root_ / ".skerry" / "config.toml", "remote_url = \"file:///r\"\n");
    const auto configured = skerry_globals_for(root_, "");
    EXPECT_EQ(configured.offline, 0);
    EXPECT_EQ(configured.no_remote_fetch, 0);
    write(root_ / ".skerry" / "config.toml", "name = \"x\"\n");
    const auto without = skerry_globals_for(root_, "");
    EXPECT_EQ(without.offline, 1);
    EXPECT_EQ(without.no_remote_fetch, 1);
    EXPECT_EQ(without.events_enabled, 1);
}

}  // namespace
}  // namespace tovel
