// Key tables of every decoded record: each key missing, null and mistyped,
// unknown keys ignored, and exactly the record's keys written back.

#include <gtest/gtest.h>

#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/connection_issue_records.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/server_replies.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/tests/record_table.hpp"

namespace tovel::editor {
namespace {

using testing::check_record_table;
using testing::RecordTable;

// Runs one generic check over a table of records, then decodes hand-written replies that have a
// fault deep inside. Each entry of kRows joins a record's name, the check instantiated for its
// type, and a RecordTable with a full object and its key sets. The JSON constants defined first
// supply full objects, and some are nested in several rows, so changing a key in one can affect
// more than one record. They must stay above kRows, which copies them while the globals of this
// translation unit are initialised in order of definition.
const Json kProperty = Json::parse(R"({"name":"speed","kind":"float","value":"1.5","overridden":true,
  "overriddenInActiveLayer":false,"overrideLayer":"L","overrideLayerName":"Layer","control":"slider",
  "options":[{"value":"a","label":"A"}],"min":0,"max":10.5,"step":1,"unit":"m"})");
// Only label is optional here: without it the component must still decode, and the key must then
// be missing from the output as well.
const Json kComponent = Json::parse(R"({"type":"Mover","label":"Mover","enabled":true,"properties":[]})");
// The id is the largest unsigned 64-bit value and must be accepted, so ids are not limited to the
// signed range. Just four of the keys are required; the others are written back even when the
// input lacks them.
const Json kAsset = Json::parse(R"({"id":18446744073709551615,"path":"Materials/Red.usda","name":"Red",
  "kind":"Material","source":"Materials/Red.usda","storeURI":"tovel-store://red","shaderModel":"pbr",
  "baseColor":[1,0,0,1],"roughness":0.3,"metallic":1,"baseColorTexture":"a.png","normalTexture":"n.png",
  "roughnessTexture":"r.png","metallicTexture":"m.png","emissiveTexture":"e.png","boundsCenter":[0,1,0],
  "boundsDimensions":[2,2,2],"doubleSided":true,"materialSlots":[{"name":"body","material":"Red"}],
  "scriptProperties":[]})");
// The override keys are optional and are left out again when absent. UsdAttribute and
// ComponentProperty differ: they write theirs even when the input had none.
const Json kNode = Json::parse(R"({"path":"/World/A","name":"A","typeName":"Xform","parent":"/World",
  "active":true,"defined":true,"overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"L",
  "overrideLayerName":"Layer","definingLayer":"root.usda","badges":["entity"],"instanceProxy":false,
  "children":[]})");
// The entityId is 2^53 + 1, the first positive integer a double cannot hold exactly. The check
// proves that it is accepted and its key written back; it does not compare the decoded value.
const Json kDetail = Json::parse(R"({"path":"/World/A","name":"A","typeName":"Xform","parent":"/World",
  "active":true,"defined":true,"overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"L",
  "overrideLayerName":"Layer","badges":[],"instanceable":false,"instanceProxy":false,"entityPath":"/World/A",
  "entityId":9007199254740993,"components":[],"attributes":[]})");
// Empty lists are enough, since the check removes, nulls and mistypes the top-level keys only; the
// element types have rows of their own. This object is also the stage inside RemoteStageResponse
// and HostedProjectOperationResponse, so it has to decode for those rows to pass.
const Json kStage = Json::parse(R"({"sceneUri":"Scenes/Main.usda","usdLayersEnabled":true,
  "requiresLayerStackInitialization":false,"layers":[],"rootPrims":[],"prims":[],"catalog":[],"assets":[],
  "storeCatalog":[],"cartItems":[]})");
// Reused inside ProjectResponse, in a map from scene to clients, and in the activeAgents of
// ProjectWorkspaceSummary. Losing id or name here would make those two rows fail at their first
// decode.
const Json kSceneClient = Json::parse(R"({"id":"c1","name":"Ann","color":"#ff0000","kind":"ai","status":"busy",
  "activeLayer":"L","model":"m","prompt":"p","validationStatus":"ok"})");
// The nested descriptor has its required keys but not the optional baseAssetPath, sourceAssetPath
// and sourceAuthoredLocally. That is enough, because written keys are compared at the top level
// only. Dropping a required one would make the whole item, and the ProjectResponse holding it,
// fail to decode.
const Json kItem = Json::parse(R"({"path":"Models/a.fbx","name":"a","folder":"Models","kind":"Mesh",
  "cooked":true,"sceneClients":[],"boundsCenter":[0,0,0],"boundsDimensions":[1,1,1],"runtimeAssetId":7,
  "assetPath":"Models/a.fbx","contentHash":18446744073709551615,"contentUrl":"http://x/a","sourceGeneration":"g",
  "descriptor":{"identifier":"i","uri":"u","assetType":"mesh","abstract":false,"runtimeEligible":true,
  "base":"b","baseIdentifier":"bi","lineage":[],"source":"s","settings":[],"diagnostics":[]}})");

struct Row {
  // Also becomes the last part of the test's name, so it must be unique among the rows and made of
  // letters, digits or underscores, as GoogleTest demands.
  const char* name;
  // An instantiation of check_record_table for the row's type. All instantiations share this
  // signature, which lets rows for unrelated types sit in one array.
  void (*check)(const RecordTable&);
  RecordTable table;
};

class RecordTables : public ::testing::TestWithParam<Row> {};

// An ASSERT that fails inside the check returns from that call only, and as each row is a test of
// its own, the other records are still checked.
TEST_P(RecordTables, KeysMissingNullAndMistyped) { GetParam().check(GetParam().table); }

// After the name and the check, the braces hold the full object, the required keys, and the keys
// written even when the input lacks them. A key in neither set must be accepted when missing and
// then stay out of the output. In ComponentProperty, name is required, options may be missing but
// is still written, and min may be missing and is then not written. A new field needs its key in
// the full object, or the comparison of written keys fails once the record encodes it. Keys are
// removed one at a time, so an empty required set does not test an empty object.
const Row kRows[] = {
    {"ComponentPropertyOption", check_record_table<ComponentPropertyOption>,
     {Json::parse(R"({"value":"a","label":"A"})"), {"value", "label"}, {}}},
    {"ComponentProperty", check_record_table<ComponentProperty>,
     {kProperty,
      {"name", "kind", "value"},
      {"overridden", "overriddenInActiveLayer", "overrideLayer", "overrideLayerName", "options"}}},
    {"UsdComponent", check_record_table<UsdComponent>, {kComponent, {"type", "enabled", "properties"}, {}}},
    {"MeshMaterialSlotItem", check_record_table<MeshMaterialSlotItem>,
     {Json::parse(R"({"name":"body","material":"Red"})"), {"name", "material"}, {}}},
    {"UsdAsset", check_record_table<UsdAsset>,
     {kAsset,
      {"id", "name", "kind", "source"},
      {"path", "storeURI", "shaderModel", "baseColor", "roughness", "metallic", "baseColorTexture",
       "normalTexture", "roughnessTexture", "metallicTexture", "emissiveTexture", "boundsCenter",
       "boundsDimensions", "doubleSided", "materialSlots", "scriptProperties"}}},
    {"StoreCatalogItem", check_record_table<StoreCatalogItem>,
     {Json::parse(R"({"uri":"tovel-store://a","name":"A","kind":"Mesh","description":"d","source":"s","price":5})"),
      {"uri", "name", "kind", "description", "price"},
      {}}},
    {"CartItem", check_record_table<CartItem>,
     {Json::parse(R"({"uri":"tovel-store://a","name":"A","kind":"Mesh","price":1.5,"usages":["/World/A"]})"),
      {"uri", "name", "kind", "price", "usages"},
      {}}},
    {"UsdLayerInfo", check_record_table<UsdLayerInfo>,
     {Json::parse(R"({"identifier":"root.usda","name":"root","path":"/p/root.usda","depth":-1,"root":true,
        "muted":false,"writable":true,"system":false})"),
      {"identifier", "name", "path", "root", "muted", "writable"},
      {}}},
    {"UsdPrimNode", check_record_table<UsdPrimNode>,
     {kNode, {"path", "name", "typeName", "parent", "active", "badges", "children"}, {}}},
    {"UsdAttribute", check_record_table<UsdAttribute>,
     {Json::parse(R"({"name":"size","type":"double","value":"2","overridden":true,"overriddenInActiveLayer":true,
        "overrideLayer":"L","overrideLayerName":"Layer"})"),
      {"name", "type", "value"},
      {"overridden", "overriddenInActiveLayer", "overrideLayer", "overrideLayerName"}}},
    {"UsdPrimDetail", check_record_table<UsdPrimDetail>,
     {kDetail,
      {"path", "name", "typeName", "parent", "active", "badges", "entityPath", "entityId", "components",
       "attributes"},
      {}}},
    {"StageInspection", check_record_table<StageInspection>,
     {kStage,
      {"sceneUri", "rootPrims", "prims", "catalog", "assets"},
      {"usdLayersEnabled", "requiresLayerStackInitialization", "layers", "storeCatalog", "cartItems"}}},
    {"RemoteStageResponse", check_record_table<RemoteStageResponse>,
     {Json{{"revision", 3}, {"stage", kStage}}, {"revision", "stage"}, {}}},
    {"SceneClientSummary", check_record_table<SceneClientSummary>, {kSceneClient, {"id", "name"}, {}}},
    {"ProjectAssetItem", check_record_table<ProjectAssetItem>, {kItem, {"path", "name", "folder", "kind"}, {}}},
    {"ProjectAssetDescriptorInfo", check_record_table<ProjectAssetDescriptorInfo>,
     {Json::parse(R"({"identifier":"i","uri":"u","assetType":"mesh","abstract":false,"runtimeEligible":true,
        "base":"b","baseIdentifier":"bi","lineage":["x"],"source":"s","baseAssetPath":"p","sourceAssetPath":"q",
        "sourceAuthoredLocally":true,"settings":[{"name":"n","type":"t","value":"v","authoredLocally":true,
        "strongestLayerIdentifier":"l","inheritedFromIdentifier":"h"}],"diagnostics":[{"code":"c","message":"m"}]})"),
      {"identifier", "uri", "assetType", "abstract", "runtimeEligible", "base", "baseIdentifier", "lineage", "source",
       "settings", "diagnostics"},
      {}}},
    {"ProjectAssetDescriptorSetting", check_record_table<ProjectAssetDescriptorSetting>,
     {Json::parse(R"({"name":"n","type":"t","value":"v","authoredLocally":true,"strongestLayerIdentifier":"l",
        "inheritedFromIdentifier":"h"})"),
      {"name", "type", "value", "authoredLocally", "strongestLayerIdentifier", "inheritedFromIdentifier"},
      {}}},
    {"ProjectResponse", check_record_table<ProjectResponse>,
     {Json{{"id", "p1"}, {"label", "Game"}, {"path", "/p"}, {"scene", "Scenes/Main.usda"}, {"sceneRef", "Scenes/Main.usda"},
           {"mainScene", "Scenes/Main.usda"}, {"workspace", "main"},
           {"workspaces", Json::parse(R"([{"id":"main","name":"Main","headKey":"h1"}])")},
           {"activeSceneClients", Json{{"Scenes/Main.usda", Json::array({kSceneClient})}}},
           {"activeAgents", Json::array()}, {"profiles", Json::parse(R"([{"id":"u","color":"#fff"}])")},
           {"workspaceComments", Json::parse(R"([{"id":"c","author":"a","body":"b"}])")},
           {"assetCatalogHeadKey", "h1"}, {"assetCatalogComplete", false}, {"assets", Json::array({kItem})}},
      {"label", "assets"},
      {}}},
    {"AssetPreviewResponse", check_record_table<AssetPreviewResponse>,
     {Json::parse(R"({"accepted":true,"processing":false,"retryAfterMs":250,"unavailable":false,"reason":"r",
        "contentUrl":"http://x/p.png","contentType":"image/png","message":"m","averageColor":[0.1,0.2,0.3],"aspect":1.5})"),
      {},
      {}}},
    {"VscodeSessionResponse", check_record_table<VscodeSessionResponse>,
     {Json::parse(R"({"accepted":true,"revision":4,"token":"t","handoffCode":"h","expiresInSeconds":60,
        "projectName":"G","projectId":"p","scene":"s","workspace":"w","role":"owner","canWrite":true,"message":"m"})"),
      {"accepted"},
      {}}},
    {"HostedAssetUploadResponse", check_record_table<HostedAssetUploadResponse>,
     {Json::parse(R"({"accepted":true,"revision":4,"message":"m","path":"p","primPath":"/World/p","name":"n",
        "folder":"f","kind":"Mesh","sourceURI":"s","descriptorPath":"d","assetName":"a","pending":true})"),
      {"accepted", "revision", "message"},
      {}}},
    {"VornMeResponse", check_record_table<VornMeResponse>,
     {Json::parse(R"({"accepted":true,"authenticated":true,"authEnabled":false,"allowed":true,
        "user":{"id":"u","email":"e","displayName":"d","color":"#123456"},"message":"m"})"),
      {},
      {}}},
    {"VornMeUser", check_record_table<VornMeUser>,
     {Json::parse(R"({"id":"u","email":"e","displayName":"d","color":"#123456"})"), {"id"}, {}}},
    {"UserProfileSummary", check_record_table<UserProfileSummary>,
     {Json::parse(R"({"id":"u","displayName":"d","name":"n","color":"#123456"})"), {"id", "color"}, {}}},
    {"ProjectMemberSummary", check_record_table<ProjectMemberSummary>,
     {Json::parse(R"({"total":3,"owner":1,"editor":1,"viewer":-1})"), {}, {}}},
    {"HostedProjectSummary", check_record_table<HostedProjectSummary>,
     {Json::parse(R"({"id":"p","name":"G","path":"/p/G.project","scene":"Scenes/Main.usda","current":true,
        "role":"owner","canInvite":true,"canEdit":true,"members":{"total":2}})"),
      {"name", "path", "scene", "current"},
      {}}},
    {"HostedProjectsResponse", check_record_table<HostedProjectsResponse>,
     {Json::parse(R"({"root":"/p","current":"G","projects":[]})"), {"root", "current", "projects"}, {}}},
    {"HostedProjectOperationResponse", check_record_table<HostedProjectOperationResponse>,
     {Json{{"accepted", true}, {"revision", 2}, {"message", "ok"}, {"projectId", "p"}, {"projectPath", "/p"},
           {"workspace", "main"}, {"scene", "s"}, {"stageEnvelope", Json{{"revision", 2}, {"stage", kStage}}},
           {"stageNotModified", false}, {"stageETag", "e"}},
      {"accepted", "revision", "message"},
      {}}},
    {"HostedDeepLinkResponse", check_record_table<HostedDeepLinkResponse>,
     {Json::parse(R"({"accepted":true,"message":"m","id":"i","project":"p","scene":"s","sceneRef":"r",
        "workspace":"w","address":"a"})"),
      {"accepted"},
      {}}},
    {"HostedProjectInviteResponse", check_record_table<HostedProjectInviteResponse>,
     {Json::parse(R"({"accepted":true,"revision":3,"message":"m","email":"e","role":"editor","inviteLink":"l",
        "emailSent":false,"emailError":"x","accessGranted":false,"autoAccepted":false,"invitePending":true})"),
      {"accepted", "message"},
      {}}},
    {"HostedProjectLaunchScope", check_record_table<HostedProjectLaunchScope>,
     {Json::parse(R"({"projectId":"p","projectPath":"/p","scenePath":"s","workspace":"main"})"),
      {"projectId", "projectPath", "scenePath", "workspace"},
      {}}},
    {"VornErrorEnvelope", check_record_table<VornErrorEnvelope>,
     {Json::parse(R"({"accepted":false,"code":"c","message":"m","project":{"id":"p","name":"n","accessible":false,
        "requestStatus":"pending"}})"),
      {},
      {}}},
    {"VornErrorBody", check_record_table<VornErrorBody>, {Json::parse(R"({"code":"c"})"), {}, {}}},
    {"ProjectWorkspaceSummary", check_record_table<ProjectWorkspaceSummary>,
     {Json{{"id", "main"}, {"name", "Main"}, {"parentId", "p"}, {"baseScene", "s"}, {"headKey", "h"},
           {"archived", false}, {"current", true}, {"activeClientCount", 2}, {"activeAgents", Json::array({kSceneClient})}},
      {"id", "name"},
      {}}},
    {"ProjectWorkspaceCatalogResponse", check_record_table<ProjectWorkspaceCatalogResponse>,
     {Json::parse(R"({"accepted":true,"revision":1,"workspace":"main","workspaces":[],"message":"m"})"), {}, {}}},
    {"ProjectWorkspaceRevision", check_record_table<ProjectWorkspaceRevision>,
     {Json::parse(R"({"key":"k","number":2,"parents":["j"],"author":"a","createdAt":"2026-04-30T20:00:00Z",
        "summary":"s","changedFileCount":3,"current":false})"),
      {"key", "number", "parents", "author", "createdAt", "summary", "changedFileCount", "current"},
      {}}},
    {"WorkspaceRevisionsResponse", check_record_table<WorkspaceRevisionsResponse>,
     {Json::parse(R"({"accepted":true,"revision":1,"projectId":"p","scene":"s","workspace":"w","headKey":"h",
        "revisions":[],"message":"m"})"),
      {"accepted"},
      {}}},
    {"WorkspaceRestoreResponse", check_record_table<WorkspaceRestoreResponse>,
     {Json::parse(R"({"accepted":true,"revision":1,"message":"m","projectId":"p","scene":"s","workspace":"w",
        "targetRevision":"t","previousHeadKey":"a","headKey":"b","revisionNumber":5,"liveCheckoutVerified":true,
        "verifiedLiveFileCount":2})"),
      {"accepted"},
      {}}},
    {"ProjectWorkspaceComment", check_record_table<ProjectWorkspaceComment>,
     {Json::parse(R"({"id":"c","author":"a","body":"b","anchorKind":"entity","anchorPath":"/World/A",
        "sceneUri":"s","runtimeContext":{"capsuleKey":"k","deepLink":"tovel://x","platform":"linux","revision":1,
        "tick":2,"attached":true},"sourceHeadKey":"h","createdAt":"t","resolved":false,"resolvedBy":"r",
        "resolvedAt":"t2"})"),
      {"id", "author", "body"},
      {}}},
    {"WorkspaceCommentsResponse", check_record_table<WorkspaceCommentsResponse>,
     {Json::parse(R"({"accepted":true,"revision":1,"message":"m","workspace":"w","comments":[]})"), {}, {}}},
    {"EditClientResponse", check_record_table<EditClientResponse>,
     {Json::parse(R"({"accepted":true,"revision":7,"message":"","createdPrims":[{"path":"/World/A","entityId":3}]})"),
      {"accepted", "revision", "message"},
      {}}},
    {"EditClientCreatedPrim", check_record_table<EditClientCreatedPrim>,
     {Json::parse(R"({"path":"/World/A","entityId":0})"), {"path", "entityId"}, {}}},
    {"ToolClientLine", check_record_table<ToolClientLine>,
     {Json::parse(R"({"type":"selection","entityPath":"/World/A","entityId":4,"revision":5,"sourceClientId":"c",
        "entityPaths":["/World/A"],"displayName":"Ann","color":"#ff0000","scene":"s","workspace":"w",
        "activeLayer":"L","domains":["assets"],"primOperations":[{"kind":"add"}]})"),
      {"type"},
      {}}},
    {"ToolClientPrimOperation", check_record_table<ToolClientPrimOperation>,
     {Json::parse(R"({"kind":"reparent","parentPath":"/World","primName":"B","primitiveKind":"cube",
        "sourcePath":"/World/A"})"),
      {"kind"},
      {}}},
};

// Names each test after its row, as in Records/RecordTables.KeysMissingNullAndMistyped/UsdAsset,
// so a filter can pick one record. The default suffix would be the row's position, which shifts
// when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Records, RecordTables, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A failure inside a nested record fails every record around it, and the
// error names the path down to the value.
TEST(RecordTables, NestedFailuresFailTheWholeReplyAndNameThePath) {
  struct Case {
    const char* text;
    // Counted from the outermost record: keys are joined by dots, and list positions are
    // zero-based in brackets.
    const char* path;
  };
  // In the first case assets[0] is valid and assets[1] has the id -2, which an unsigned id cannot
  // take. The second and third leave out a required key, label and usages, and the path names the
  // place where it should have been. The last has the number 1 in a list of strings, on a child
  // prim inside a stage inside an envelope, so the path passes through every level.
  const Case cases[] = {
      {R"({"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[],"assets":[{"id":1,"name":"a","kind":"k","source":"s"},{"id":-2,"name":"a","kind":"k","source":"s"}]})",
       "assets[1].id"},
      {R"({"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[{"type":"T","enabled":true,"properties":[{"name":"n","kind":"k","value":"v","options":[{"value":"a"}]}]}],"assets":[]})",
       "catalog[0].properties[0].options[0].label"},
      {R"({"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[],"assets":[],"cartItems":[{"uri":"u","name":"n","kind":"k","price":1}]})",
       "cartItems[0].usages"},
      {R"({"revision":1,"stage":{"sceneUri":"s","rootPrims":[{"path":"/A","name":"A","typeName":"","parent":"/","active":true,"badges":[],"children":[{"path":"/A/B","name":"B","typeName":"","parent":"/A","active":true,"badges":[1],"children":[]}]}],"prims":[],"catalog":[],"assets":[]}})",
       "stage.rootPrims[0].children[0].badges[0]"},
  };
  for (const Case& c : cases) {
    const Json json = Json::parse(c.text);
    try {
      // Only the enveloped case has a top-level revision, which selects the record type. Read as a
      // bare StageInspection it would still fail, but on the missing sceneUri, and the path would
      // not match.
      if (json.contains("revision")) {
        (void)json.get<RemoteStageResponse>();
      } else {
        (void)json.get<StageInspection>();
      }
      // Reached when nothing was thrown. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << c.text;
    } catch (const RecordDecodeError& error) {
      // Compares the whole path, where the table check is content with a path that begins with the
      // key.
      EXPECT_EQ(error.path(), c.path);
      // The message must open with the path, a colon and a space, such as "cartItems[0].usages: ".
      // Searching backwards from position 0 can match only at the start, and the wording after
      // that is left open.
      EXPECT_EQ(std::string(error.what()).rfind(std::string(c.path) + ": ", 0), 0u) << error.what();
    }
  }
  // A project response fails with one bad asset item or one bad comment.
  EXPECT_THROW(decode_record<ProjectResponse>(R"({"label":"G","assets":[{"path":"p","name":"n","folder":"f"}]})"),
               RecordDecodeError);
  // The comment has no body. The workspaceComments key may be missing altogether, but once the
  // list is present each element must be valid; a bad one is neither skipped nor does it turn the
  // list into an absent one.
  EXPECT_THROW(decode_record<ProjectResponse>(R"({"label":"G","assets":[],"workspaceComments":[{"id":"c","author":"a"}]})"),
               RecordDecodeError);
  // A null list is not read as an empty one: with [] in its place, this reply would have both of
  // its required keys.
  EXPECT_THROW(decode_record<ProjectResponse>(R"({"label":"G","assets":null})"), RecordDecodeError);
  // The reply's own three keys are present; it fails because its one project lacks scene.
  EXPECT_THROW(decode_record<HostedProjectsResponse>(R"({"root":"/","current":"","projects":[{"name":"a","path":"p","current":false}]})"),
               RecordDecodeError);
  // The project key is optional, but a string where an object belongs is an error and is not
  // treated as absence.
  EXPECT_THROW(decode_record<VornErrorEnvelope>(R"({"project":"p"})"), RecordDecodeError);
  // Every key of the reply itself is optional, yet a user that is present must have an id.
  EXPECT_THROW(decode_record<VornMeResponse>(R"({"user":{"email":"e"}})"), RecordDecodeError);
  // The entry has seven of the eight required revision keys and lacks changedFileCount, so the
  // missing count is an error and does not default to zero.
  EXPECT_THROW(decode_record<WorkspaceRevisionsResponse>(R"({"accepted":true,"revisions":[{"key":"k","number":1,"parents":[],"author":"a","createdAt":"t","summary":"s","current":false}]})"),
               RecordDecodeError);
}

}  // namespace
}  // namespace tovel::editor
