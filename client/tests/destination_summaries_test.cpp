/*
 * Checks the functions that turn raw project and workspace lists into what the destination pickers
 * show. Normalizing drops unusable entries, fills in names and sorts; reconciling marks the
 * current workspace and puts it first; tree building turns parent ids into rows of list index and
 * depth. The last test fixes the picker texts and their JSON form.
 */
#include "client/destination_summaries.hpp"

#include <gtest/gtest.h>

namespace tovel::client {
namespace {

std::vector<std::string> ids(const auto& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.id);
    return out;
}

TEST(DestinationSummaries, NormalizeProjects) {
    // Four entries become two: the one without an id is dropped, and of the two with id "b" the
    // first is kept, with its id as the name. Sorting ignores case, or "Beta" would come before
    // "b".
    const auto out = normalize_projects({{"b", "", "", "", false}, {"", "x", "", "", false},
                                         {"a", "Beta", "", "", false}, {"b", "dup", "", "", false}});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (ProjectSummary{"b", "b", "", "", false})) << "a proper prefix sorts first";
    EXPECT_EQ(out[1].name, "Beta");

    // Current projects come first, sorted by name, then the rest. "alpha" and "Alpha" are equal
    // without case, and 1 stays ahead of 3.
    const auto current = normalize_projects({{"1", "alpha", "", "", false}, {"2", "zed", "", "", true},
                                             {"3", "Alpha", "", "", false}, {"4", "bee", "", "", true}});
    EXPECT_EQ(ids(current), (std::vector<std::string>{"4", "2", "1", "3"}));
}

TEST(DestinationSummaries, NormalizeAndReconcileWorkspaces) {
    EXPECT_EQ(normalize_workspaces({}), (std::vector<WorkspaceSummary>{{"main", "Main", false, ""}}));
    // The first of two equal ids wins, so the missing name is filled with "Main" and not taken
    // from the later "Other".
    EXPECT_EQ(normalize_workspaces({{"main", "", false, ""}, {"main", "Other", false, ""}}),
              (std::vector<WorkspaceSummary>{{"main", "Main", false, ""}}));

    const std::vector<WorkspaceSummary> list = {{"w2", "Zeta", false, "main"}, {"main", "", true, ""}};
    EXPECT_EQ(ids(reconcile_current_workspace(list, "")), (std::vector<std::string>{"main", "w2"}));
    // A given id overrides the flags in the list: main arrives marked as current and loses the
    // mark to w2.
    const auto w2 = reconcile_current_workspace(list, "w2");
    EXPECT_EQ(ids(w2), (std::vector<std::string>{"w2", "main"}));
    EXPECT_TRUE(w2[0].current);
    EXPECT_FALSE(w2[1].current);
    // An id that is not in the list leaves no entry current; main's own mark is cleared as well.
    for (const auto& entry : reconcile_current_workspace(list, "gone")) EXPECT_FALSE(entry.current);

    EXPECT_EQ(workspace_display_name({"main", "", false, ""}), "Main");
    EXPECT_EQ(workspace_display_name({"w2", "", false, ""}), "w2");
    EXPECT_EQ(project_display_name({"id", "", "", "", false}), "id");
}

TEST(DestinationSummaries, TreeRows) {
    struct Case {
        const char* name;
        std::vector<WorkspaceSummary> list;
        std::vector<WorkspaceTreeRow> rows;
    };
    // A row holds the index in the input list and the depth, and children follow their parent
    // directly, so x1 (index 3) comes before y (index 2). An unknown parent makes a root. In a
    // cycle the first entry listed becomes the root, so none is lost.
    const std::vector<Case> cases = {
        {"chain and orphan",
         {{"A", "", false, ""}, {"B", "", false, "A"}, {"C", "", false, "B"}, {"D", "", false, "missing"}},
         {{0, 0}, {1, 1}, {2, 2}, {3, 0}}},
        {"two-cycle", {{"A", "", false, "B"}, {"B", "", false, "A"}}, {{0, 0}, {1, 1}}},
        {"own parent is a root", {{"A", "", false, "A"}}, {{0, 0}}},
        {"siblings in list order",
         {{"R", "", false, ""}, {"x", "", false, "R"}, {"y", "", false, "R"}, {"x1", "", false, "x"}},
         {{0, 0}, {1, 1}, {3, 2}, {2, 1}}},
        {"repeated id gives one row", {{"A", "", false, ""}, {"A", "", false, ""}}, {{0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(workspace_tree_rows(c.list), c.rows) << c.name;

    // A chain as long as a server could send stays off the call stack.
    std::vector<WorkspaceSummary> chain;
    // Entry i hangs under entry i - 1 and entry 0 has no parent, so the depth equals the index and
    // ends at 199999.
    for (int i = 0; i < 200000; ++i) chain.push_back({std::to_string(i), "", false, i ? std::to_string(i - 1) : ""});
    const auto rows = workspace_tree_rows(chain);
    ASSERT_EQ(rows.size(), chain.size());
    EXPECT_EQ(rows.back().depth, 199999);
}

TEST(DestinationSummaries, PickerCopy) {
    EXPECT_EQ(destination_picker_copy(DestinationKind::project).title, "Projects");
    EXPECT_EQ(destination_picker_copy(DestinationKind::workspace).create_label, "New Workspace");
    EXPECT_EQ(destination_picker_copy(static_cast<DestinationKind>(7)).title, "Workspaces");
    // The three escaped bytes are U+2019 in UTF-8. The last escape ends before "t" because that is
    // not a hex digit.
    EXPECT_EQ(destination_picker_copy(DestinationKind::project).error_title, "Couldn\xE2\x80\x99t Load Projects");
    const auto json = destination_experience_json();
    EXPECT_TRUE(json.starts_with("{\"project\":{\"title\":\"Projects\",\"subtitle\":\"Choose a project to open.\","));
    EXPECT_NE(json.find("},\"workspace\":{\"title\":\"Workspaces\""), std::string::npos);
    EXPECT_TRUE(json.ends_with("\"cancelLabel\":\"Cancel\",\"createLabel\":\"New Workspace\"}}"));
    // The first space after the start of the key must be the one inside "New Workspace", three
    // characters in, so no padding separates key and value.
    EXPECT_EQ(json.find(' ', json.find("createLabel\":\"New Workspace")), json.find("New Workspace") + 3);
}

}  // namespace
}  // namespace tovel::client
