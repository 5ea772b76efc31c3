// Project rows of the project sheet's picker: the metadata pieces in their
// order and which are left out, member counts, role texts, and the path as
// the row's key.

#include <gtest/gtest.h>

#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"

namespace tovel::editor {
namespace {

// The path and name are the same for every project made here, which lets the loop below expect
// "Garden" each time and compare both id and detail with the path.
HostedProject project(std::string source, std::int64_t members, std::optional<std::string> role, std::string scene) {
    HostedProject made;
    made.path = "/projects/Garden.tovelproject";
    made.name = "Garden";
    made.source = std::move(source);
    made.memberCount = members;
    made.role = std::move(role);
    made.scenePath = std::move(scene);
    return made;
}

TEST(ProjectPickerItem, MetadataJoinsTheTextsThatAreThere) {
    struct Case {
        HostedProject project;
        std::string metadata;
    };
    // A missing piece takes its separator with it. The second case has neither source nor role, so
    // two texts and one dot remain. In the fourth a count of -2 gives no member text, just as 0
    // does, and "OWNER" comes out as "Owner". The last has no pieces and gives an empty text.
    const Case cases[] = {
        {project("Server", 3, "editor", "Scenes/Main.usda"), "Server · 3 members · Editor · Scenes/Main.usda"},
        {project("", 1, std::nullopt, "Scenes/Main.usda"), "1 member · Scenes/Main.usda"},
        {project("Server", 0, "", ""), "Server"},
        {project("", -2, "OWNER", ""), "Owner"},
        {project("", 0, std::nullopt, ""), ""},
    };
    for (const Case& c : cases) {
        const picker::VornDestinationItem item = projectPickerItem(c.project);
        EXPECT_EQ(item.metadata, c.metadata);
        EXPECT_EQ(item.id, c.project.path);
        EXPECT_EQ(item.detail, c.project.path);
        EXPECT_EQ(item.name, "Garden");
        EXPECT_EQ(item.badgeCount, 0);
        EXPECT_FALSE(item.parentId);
    }
}

TEST(ProjectPickerItem, RoleAndMemberTexts) {
    EXPECT_EQ(projectRoleText("owner"), "Owner");
    // Each word gets a capital first letter and the rest in lower case, whatever the case of the
    // input.
    EXPECT_EQ(projectRoleText("co OWNER"), "Co Owner");
    EXPECT_EQ(projectRoleText(""), "");
    EXPECT_EQ(projectMemberText(1), "1 member");
    EXPECT_EQ(projectMemberText(2), "2 members");
    EXPECT_EQ(projectMemberText(0), "");
}

}  // namespace
}  // namespace tovel::editor
