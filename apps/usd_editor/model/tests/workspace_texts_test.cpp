// The texts and small rules of invites, restores and the fallback workspace
// list: every wording an invite reply can select, the restore message of
// generic and real summaries, who may invite, and the one-summary list.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/session/project_invites.hpp"
#include "apps/usd_editor/model/workspace/workspace_catalog_controller.hpp"
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"

namespace tovel::editor {
namespace {

// Builds an accepted reply that did not grant access; a test that needs accessGranted sets it
// afterwards. An empty message stands for a reply without wording of its own, for which
// inviteOutcomeStatus has to compose the sentence.
HostedProjectInviteResponse inviteReply(std::string message, std::optional<std::string> email,
                                        std::optional<std::string> link, std::optional<std::string> emailError,
                                        bool sent = false) {
    HostedProjectInviteResponse reply;
    reply.accepted = true;
    reply.message = std::move(message);
    reply.email = std::move(email);
    reply.inviteLink = std::move(link);
    reply.emailError = std::move(emailError);
    reply.emailSent = sent;
    return reply;
}

// Without a message, the address comes from the reply's email and falls back to the second
// argument. An unsent invite names that address only when the link is present and not empty; a
// missing or empty link shortens the text to "Invite created" and drops the error. A message
// replaces the composed sentence, and an unsent one with a link still gets the error in
// parentheses.
TEST(InviteOutcomeStatus, EachReplyShapeSelectsItsWording) {
    struct Case {
        HostedProjectInviteResponse reply;
        std::string expected;
    };
    const Case cases[] = {
        {inviteReply("", std::nullopt, "http://x/i", "no mail service configured"),
         "Invite created for sent@example.org, but email was not sent (no mail service configured)"},
        {inviteReply("", "ada@example.org", "http://x/i", std::nullopt),
         "Invite created for ada@example.org, but email was not sent"},
        {inviteReply("", std::nullopt, std::nullopt, "no mail service configured"), "Invite created"},
        {inviteReply("", std::nullopt, "", "boom"), "Invite created"},
        {inviteReply("Pending.", std::nullopt, "http://x/i", "boom"), "Pending. (boom)"},
        {inviteReply("Queued.", std::nullopt, std::nullopt, std::nullopt), "Queued."},
        {inviteReply("", "ada@example.org", std::nullopt, std::nullopt, true), "Invite sent to ada@example.org"},
        {inviteReply("", std::nullopt, "http://x/i", std::nullopt, true), "Invite sent to sent@example.org"},
        {inviteReply("Sent!", std::nullopt, "http://x/i", "boom", true), "Sent!"},
    };
    for (const Case& c : cases) EXPECT_EQ(inviteOutcomeStatus(c.reply, "sent@example.org"), c.expected);
    // This reply has a link, an error and no emailSent, the shape that reads "email was not sent"
    // in the first row. Granting access alone turns it into "Invite sent to" and hides the error.
    HostedProjectInviteResponse granted = inviteReply("", std::nullopt, "http://x/i", "boom");
    granted.accessGranted = true;
    EXPECT_EQ(inviteOutcomeStatus(granted, "a@b.org"), "Invite sent to a@b.org");
}

TEST(ProjectMayInvite, OnlyTheFlagOrTheExactOwnerRole) {
    struct Case {
        bool canInvite;
        std::optional<std::string> role;
        bool expected;
    };
    for (const Case& c : {Case{true, std::nullopt, true}, Case{false, "owner", true}, Case{false, "Owner", false},
                          Case{false, "editor", false}, Case{false, std::nullopt, false}}) {
        HostedProject project;
        project.canInvite = c.canInvite;
        project.role = c.role;
        EXPECT_EQ(projectMayInvite(project), c.expected) << c.role.value_or("(none)");
    }
}

TEST(RestoreMessage, GenericOrBlankSummariesReadAsEarlierState) {
    // The summary is trimmed before it is compared with the generic wordings, so " Workspace
    // revision " counts as generic. A real summary is trimmed and lower-cased to fit mid-sentence:
    // " Add Trees " ends as "add trees".
    const std::pair<const char*, const char*> cases[] = {
        {"Tovel workspace edit", "Restored earlier workspace state"},
        {"Workspace revision", "Restored earlier workspace state"},
        {"", "Restored earlier workspace state"},
        {"   ", "Restored earlier workspace state"},
        {" Add Trees ", "Restored add trees"},
        {" Workspace revision ", "Restored earlier workspace state"},
    };
    for (const auto& [summary, expected] : cases) EXPECT_EQ(restoreMessage(summary), expected) << summary;
}

TEST(FallbackWorkspaceList, OneCurrentSummaryNamedAfterItsWorkspace) {
    const auto main = fallbackWorkspaceList("main");
    // ASSERT stops the test here on an empty list, before main[0] is read.
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].name, "Main");
    EXPECT_EQ(main[0].current, true);
    EXPECT_EQ(main[0].archived, false);
    EXPECT_FALSE(main[0].parentId || main[0].baseScene || main[0].headKey || main[0].activeClientCount);
    // Only the display name of "main" is capitalised; another workspace shows its id unchanged.
    const auto other = fallbackWorkspaceList("sketches");
    EXPECT_EQ(other[0].id, "sketches");
    EXPECT_EQ(other[0].name, "sketches");
}

}  // namespace
}  // namespace tovel::editor
