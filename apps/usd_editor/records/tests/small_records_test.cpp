// Behaviour of the smaller records beyond their key tables: kinds and their
// texts, connection actions, history previews, launch scopes, hosted project
// entries, preview and code-editor replies, project response defaults and
// comment links.

#include <gtest/gtest.h>

#include <unordered_set>

#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/connection_issue_records.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/server_replies.hpp"

namespace tovel::editor {
namespace {

// Decodes short JSON texts into records, calls the functions that derive values from them and, for
// some, encodes them again to see which fields are written. Absent, null, empty and out-of-range
// input gets as much attention as the ordinary case. Where a reply lacks a required field,
// decoding must throw RecordDecodeError; an optional one is simply left unset. The tests share no
// state, so each can be read on its own.
TEST(AtomicOperationKinds, TextsBothWaysAndHashes) {
  EXPECT_EQ(primOperationKindFromRaw("set-instanceable"), PrimOperationKind::setInstanceable);
  EXPECT_FALSE(primOperationKindFromRaw("setInstanceable"));
  EXPECT_EQ(primOperationKindFromRaw("delete"), PrimOperationKind::delete_);
  EXPECT_EQ(layerOperationKindFromRaw("merge-down"), LayerOperationKind::mergeDown);
  EXPECT_FALSE(layerOperationKindFromRaw("mergeDown"));
  EXPECT_FALSE(componentOperationKindFromRaw("Add"));
  // Covers every kind only while the enumerators run from 0 without gaps and setInstanceable stays
  // the last; a kind added after it would go untested.
  for (int i = 0; i <= static_cast<int>(PrimOperationKind::setInstanceable); ++i) {
    const auto kind = static_cast<PrimOperationKind>(i);
    EXPECT_EQ(primOperationKindFromRaw(rawValue(kind)), kind);
    // The hash is that of the kind's text, not of its number.
    EXPECT_EQ(std::hash<PrimOperationKind>{}(kind), std::hash<std::string_view>{}(rawValue(kind)));
  }
  for (int i = 0; i <= static_cast<int>(LayerOperationKind::mergeDown); ++i) {
    const auto kind = static_cast<LayerOperationKind>(i);
    EXPECT_EQ(layerOperationKindFromRaw(rawValue(kind)), kind);
  }
  for (int i = 0; i <= static_cast<int>(ComponentOperationKind::reorder); ++i) {
    const auto kind = static_cast<ComponentOperationKind>(i);
    EXPECT_EQ(componentOperationKindFromRaw(rawValue(kind)), kind);
  }
  EXPECT_EQ(usdPropertyOperationKindFromRaw("reset"), UsdPropertyOperationKind::reset);
  EXPECT_EQ(assetOperationKindFromRaw("replace"), AssetOperationKind::replace);
  EXPECT_EQ(historyOperationKindFromRaw("redo"), HistoryOperationKind::redo);
  std::unordered_set<HistoryOperationKind> kinds{HistoryOperationKind::undo, HistoryOperationKind::undo};
  EXPECT_EQ(kinds.size(), 1u);
}

TEST(AtomicOperationEquality, CasesAndFields) {
  LayerAtomicOperation layer{LayerOperationKind::add, "", "New", "", false, false};
  LayerAtomicOperation moved = layer;
  // One flag is the sole difference, so equality has to reach down to the flags.
  moved.moveRootContentToBaseLayer = true;
  EXPECT_NE(AtomicOperation(layer), AtomicOperation(moved));
  EXPECT_EQ(AtomicOperation(layer), AtomicOperation(layer));
  const ComponentAtomicOperation component{ComponentOperationKind::remove, "n", "k", "s", "u"};
  const AssetAtomicOperation asset{AssetOperationKind::remove, "n", "k", "s", "u"};
  // Both hold the same four texts and a remove kind, so only the type of operation tells them
  // apart.
  EXPECT_NE(AtomicOperation(component), AtomicOperation(asset));
  PrimAtomicOperation prim;
  prim.initialTranslation = std::vector<double>{0, 0, 0};
  PrimAtomicOperation without = prim;
  // An unset translation is not the same as a translation of zero.
  without.initialTranslation.reset();
  EXPECT_NE(AtomicOperation(prim), AtomicOperation(without));
}

TEST(ConnectionRecords, ActionsIssuesAndTheRequestError) {
  EXPECT_EQ(vornConnectionActionFromRaw(3), VornConnectionAction::requestAccess);
  // The raw values tried here end at 4; numbers outside the range give no action instead of a
  // nearby one.
  EXPECT_FALSE(vornConnectionActionFromRaw(5));
  EXPECT_FALSE(vornConnectionActionFromRaw(-1));
  EXPECT_EQ(rawValue(VornConnectionAction::chooseProject), 4);
  // An explicit null decodes to an unset value, not to false and not to an error.
  const auto project = decode_record<VornConnectionProject>(R"({"accessible":null})");
  EXPECT_FALSE(project.accessible.has_value());
  VornConnectionIssue issue;
  issue.message = "Sign in to continue";
  VornConnectionIssue other = issue;
  other.diagnostic = "HTTP 401";
  EXPECT_NE(issue, other);
  try {
    // The error is caught by its standard base, whose text is the issue's message alone. The
    // diagnostic is still reachable through the issue the error carries.
    throw VornClientRequestError(other);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Sign in to continue");
    EXPECT_EQ(dynamic_cast<const VornClientRequestError&>(error).issue(), other);
  }
}

TEST(WorkspaceHistory, PreviewsCarryTheFirstSourceAndLayer) {
  ProjectWorkspaceRevision abc;
  abc.key = "abc";
  const WorkspaceHistoryScope scope{"p", "s", "main", "head"};
  // With no earlier preview, the source is the scope's own workspace and the layer is the one
  // passed in. The preview's name joins the source workspace and the revision key: main and abc
  // give history-preview--main--abc.
  const auto first = makeWorkspaceHistoryPreview(abc, scope, std::nullopt, "layer.usda");
  EXPECT_EQ(first.previewWorkspace, "history-preview--main--abc");
  EXPECT_EQ(first.sourceWorkspace, "main");
  EXPECT_EQ(first.headKey, "head");
  EXPECT_EQ(first.previousActiveLayer, "layer.usda");
  ProjectWorkspaceRevision def;
  def.key = "def";
  const WorkspaceHistoryScope preview_scope{"p", "s", first.previewWorkspace, "h2"};
  // The scope now names the first preview, yet passing that preview along keeps main as the
  // source. Without it the new name would be built on a preview's name and the way back to main
  // would be lost. The empty layer argument is passed over for the same reason.
  const auto second = makeWorkspaceHistoryPreview(def, preview_scope, first, "");
  EXPECT_EQ(second.sourceWorkspace, "main");
  EXPECT_EQ(second.previewWorkspace, "history-preview--main--def");
  EXPECT_EQ(second.previousActiveLayer, "layer.usda");

  // Without a workspace there is no scope at all, while a missing head key, as in the next line,
  // only leaves that field empty.
  EXPECT_FALSE(historyScope(decode_record<WorkspaceRevisionsResponse>(R"({"accepted":true,"projectId":"p","scene":"s"})")));
  EXPECT_EQ(historyScope(decode_record<WorkspaceRevisionsResponse>(R"({"accepted":true,"projectId":"p","scene":"s","workspace":"w"})"))->headKey, "");
  EXPECT_THROW(decode_record<WorkspaceRevisionsResponse>("{}"), RecordDecodeError);
  EXPECT_THROW(decode_record<WorkspaceRestoreResponse>("{}"), RecordDecodeError);
  // Unlike the two replies above, the catalog reply decodes from an empty object.
  EXPECT_FALSE(decode_record<ProjectWorkspaceCatalogResponse>("{}").accepted.has_value());
  EXPECT_FALSE(decode_record<ProjectWorkspaceSummary>(R"({"id":"w","name":"W","parentId":null})").parentId);
  // An absent parent is left out of the encoded text, not written as null.
  EXPECT_EQ(encode_record(decode_record<ProjectWorkspaceSummary>(R"({"id":"w","name":"W"})")), R"({"id":"w","name":"W"})");

  const auto restore = [](std::string_view count) {
    // The count is pasted in as a bare number, so the three checks differ only in it and in the
    // workspace asked for.
    return decode_record<WorkspaceRestoreResponse>(
        R"({"accepted":true,"projectId":"p","scene":"s","workspace":"w","liveCheckoutVerified":true,"verifiedLiveFileCount":)" +
        std::string(count) + "}");
  };
  EXPECT_TRUE(restoreCompleted(restore("1"), "p", "s", "w"));
  // A verified checkout that covers no file does not count as completed, and in the next line
  // three files do not make up for a different workspace.
  EXPECT_FALSE(restoreCompleted(restore("0"), "p", "s", "w"));
  EXPECT_FALSE(restoreCompleted(restore("3"), "p", "s", "other"));
}

TEST(HostedProjects, EntriesFromServerSummaries) {
  const auto summary = decode_record<HostedProjectSummary>(
      R"({"id":"p1","name":"","path":"/srv/Demo.project","scene":"Scenes/Main.usda","current":false,"members":{}})");
  // The summary has an empty name and says it is not current. The name then comes from the path's
  // last part without its extension, /srv/Demo.project giving Demo, and the matching id makes the
  // entry current whatever the summary says.
  const HostedProject entry = hostedProjectFromSummary(summary, "p1", "");
  EXPECT_EQ(entry.name, "Demo");
  EXPECT_EQ(entry.source, "Server");
  EXPECT_TRUE(entry.isCurrent);
  EXPECT_FALSE(entry.canInvite);
  EXPECT_EQ(entry.memberCount, 0);
  // Once a current id is given it decides alone, even though the path matches; the path is
  // consulted only when the id is empty, as in the next check.
  EXPECT_FALSE(hostedProjectFromSummary(summary, "other", "/srv/Demo.project").isCurrent);
  EXPECT_TRUE(hostedProjectFromSummary(summary, "", "/srv/Demo.project").isCurrent);
  EXPECT_THROW(decode_record<HostedProjectOperationResponse>(R"({"accepted":false,"message":"no"})"), RecordDecodeError);
}

TEST(HostedProjects, LaunchScopeKeysAndStoredMap) {
  // The key loses surrounding white space and trailing slashes and is put in lower case, so
  // different spellings of one address reach the same entry.
  EXPECT_EQ(hostedLaunchScopeServerKey("  HTTP://Example.com:50051/ \n"), "http://example.com:50051");
  EXPECT_EQ(hostedLaunchScopeServerKey("http://example.com:50051"), "http://example.com:50051");
  EXPECT_EQ(hostedLaunchScopeServerKey(" /// \n"), "");
  const HostedProjectLaunchScope scope{"p1", "/projects/G", "Scenes/Main.usda", "main"};
  // This address reduces to an empty key, so nothing is stored under it.
  EXPECT_EQ(storeHostedLaunchScope("", scope, " // "), "");
  // Stored text that is not JSON counts as an empty map, and the save starts afresh with one
  // entry.
  const std::string stored = storeHostedLaunchScope("not json", scope, "http://Example.com/");
  EXPECT_EQ(decodeHostedLaunchScopes(stored).size(), 1u);
  EXPECT_EQ(loadHostedLaunchScope(stored, " HTTP://EXAMPLE.COM "), scope);
  EXPECT_FALSE(loadHostedLaunchScope(stored, "http://other"));
  const HostedProjectLaunchScope second{"p2", "", "s", "w"};
  // A different server's key adds an entry beside the first instead of replacing it.
  const std::string both = storeHostedLaunchScope(stored, second, "http://other");
  EXPECT_EQ(decodeHostedLaunchScopes(both).size(), 2u);
  EXPECT_TRUE(decodeHostedLaunchScopes(R"({"k":{"projectId":"p"}})").empty());
  // An entry of another server that does not decode is unused, and kept
  // verbatim through a save of this server's entry.
  const std::string foreign = R"({"http://newer":{"projectId":"p","future":[1,2]},"http://old":7})";
  EXPECT_TRUE(decodeHostedLaunchScopes(foreign).empty());
  const std::string saved = storeHostedLaunchScope(foreign, scope, "http://example.com");
  EXPECT_EQ(loadHostedLaunchScope(saved, "http://example.com"), scope);
  EXPECT_FALSE(loadHostedLaunchScope(saved, "http://newer"));
  // Compared as parsed JSON, so the order of keys and the spacing in the saved text do not matter.
  const Json reread = Json::parse(saved);
  EXPECT_EQ(reread["http://newer"], Json::parse(R"({"projectId":"p","future":[1,2]})"));
  EXPECT_EQ(reread["http://old"], 7);
  // The text holds three entries, but just the one saved here decodes.
  EXPECT_EQ(decodeHostedLaunchScopes(saved).size(), 1u);
}

TEST(ServerReplies, PreviewHintsAndHandoff) {
  const auto empty = decode_record<AssetPreviewResponse>("{}");
  // One check for three values: it fails if any of them is set.
  EXPECT_FALSE(empty.accepted || empty.retryAfterMs || empty.averageColor);
  EXPECT_THROW(decode_record<VscodeSessionResponse>("{}"), RecordDecodeError);
  const auto retry = [](std::string_view ms) {
    return decode_record<AssetPreviewResponse>(R"({"retryAfterMs":)" + std::string(ms) + "}").retryDelayMs();
  };
  EXPECT_FALSE(retry("0"));
  EXPECT_FALSE(retry("-5"));
  EXPECT_EQ(retry("1"), 1);
  // Zero and negative delays give none, 1 passes unchanged, and anything longer is cut to 5000, so
  // 20000 becomes 5000.
  EXPECT_EQ(retry("20000"), 5000);
  // A colour needs at least three components. Two give none, and of four the last is dropped.
  EXPECT_FALSE(decode_record<AssetPreviewResponse>(R"({"averageColor":[0.1,0.2]})").placeholderColor());
  EXPECT_EQ(decode_record<AssetPreviewResponse>(R"({"averageColor":[0.1,0.2,0.3,0.4]})").placeholderColor(),
            (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_FALSE(decode_record<AssetPreviewResponse>(R"({"aspect":0})").placeholderAspect());
  // Being accepted is not enough; an empty code starts nothing.
  EXPECT_FALSE(decode_record<VscodeSessionResponse>(R"({"accepted":true,"handoffCode":""})").startsHandoff());
  EXPECT_TRUE(decode_record<VscodeSessionResponse>(R"({"accepted":true,"handoffCode":"h"})").startsHandoff());
  const auto upload = decode_record<HostedAssetUploadResponse>(R"({"accepted":false,"revision":0,"message":"m","pending":null})");
  EXPECT_FALSE(upload.pending);
  // The null read for pending disappears on encoding, whereas a reply without its message, below,
  // is refused.
  EXPECT_EQ(encode_record(upload), R"({"accepted":false,"revision":0,"message":"m"})");
  EXPECT_THROW(decode_record<HostedAssetUploadResponse>(R"({"accepted":false,"revision":0})"), RecordDecodeError);
}

TEST(ProjectResponseRecord, MinimalResponseAndDerivedValues) {
  const auto minimal = decode_record<ProjectResponse>(R"({"label":"Game","assets":[]})");
  EXPECT_EQ(minimal.currentWorkspace(), "main");
  // Only an explicit false marks the catalog incomplete; a response that does not say is taken as
  // complete.
  EXPECT_TRUE(minimal.catalogComplete());
  EXPECT_EQ(minimal.catalogHeadKey(), "");
  EXPECT_EQ(encode_record(minimal), R"({"label":"Game","assets":[]})");
  const auto with_workspaces = decode_record<ProjectResponse>(
      R"({"label":"G","workspace":"","assets":[],"assetCatalogComplete":false,"workspaces":[{"id":"dev","name":"Dev","headKey":"h-dev"},{"id":"main","name":"Main","headKey":"h-main"}]})");
  // An empty workspace name falls back to main just as a missing one does. The head key is then
  // found by id, h-main from the second entry, not taken from the first.
  EXPECT_EQ(with_workspaces.currentWorkspace(), "main");
  EXPECT_EQ(with_workspaces.catalogHeadKey(), "h-main");
  EXPECT_FALSE(with_workspaces.catalogComplete());
  const auto item = decode_record<ProjectAssetItem>(R"({"path":"a.fbx","name":"a","folder":"","kind":"Mesh"})");
  EXPECT_FALSE(item.cooked || item.sceneClients || item.descriptor || item.contentHash);
  auto same_path = item;
  // Equality looks at every field tried here, while the id is untouched by a change of kind. Two
  // versions of one asset can therefore share an id and still compare unequal.
  same_path.kind = "Model";
  EXPECT_NE(item, same_path);
  EXPECT_EQ(item.id(), same_path.id());
  const auto summary = decode_record<SceneClientSummary>(R"({"id":"c","name":"n"})");
  EXPECT_EQ(encode_record(summary), R"({"id":"c","name":"n"})");
  // Class texts are matched by case, so the capitalised form used as an item's kind above is not a
  // class text.
  EXPECT_FALSE(projectAssetClassTypeFromRaw("Mesh"));
  EXPECT_EQ(projectAssetClassTypeFromRaw("mesh"), ProjectAssetClassType::mesh);
  EXPECT_EQ(rawValue(kAllProjectAssetClassTypes.back()), "animation");
}

TEST(CommentRecords, RuntimeStateLinks) {
  // Wraps a runtime context in an otherwise fixed comment, so the results below depend on the
  // context alone.
  const auto link = [](std::string_view context) {
    return decode_record<ProjectWorkspaceComment>(R"({"id":"c","author":"a","body":"b","runtimeContext":)" +
                                                  std::string(context) + "}")
        .runtimeStateURL();
  };
  EXPECT_FALSE(link(R"({"attached":true,"deepLink":""})"));
  // A context that does not say it is attached is treated like one that says it is not.
  EXPECT_FALSE(link(R"({"deepLink":"tovel://runtime/abc"})"));
  EXPECT_FALSE(link(R"({"attached":false,"deepLink":"tovel://runtime/abc"})"));
  // The space in the host keeps this from parsing as a URL, so the result is no link instead of an
  // error.
  EXPECT_FALSE(link(R"({"attached":true,"deepLink":"http://exa mple.com/"})"));
  const auto url = link(R"({"attached":true,"deepLink":"tovel://runtime/abc?tick=4"})");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "tovel");
  const auto plain = decode_record<ProjectWorkspaceComment>(R"({"id":"c","author":"a","body":"b","resolved":null})");
  EXPECT_FALSE(plain.resolved);
  // With no runtime context at all there is likewise no link.
  EXPECT_FALSE(plain.runtimeStateURL());
  EXPECT_EQ(decode_record<WorkspaceCommentsResponse>(R"({"accepted":false})").accepted, false);
}

}  // namespace
}  // namespace tovel::editor
