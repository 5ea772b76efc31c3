// The editor's JSON records as the project server, the stage inspector and
// the command-line helpers send them, chosen by the first byte. Every record
// decoder refuses bad text with RecordDecodeError, a std::runtime_error; a
// JSON library exception escaping a decoder is a fault.

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/records/connection_issue_records.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/profile_records.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

using namespace editor;

template <class Record>
void decode(std::span<const std::byte> in) {
    (void)decode_record<Record>(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()));
}

// The order is the seeds' tags below.
constexpr fuzz::Decoder decoders[] = {
    decode<RemoteStageResponse>,       decode<WorkspaceCommentsResponse>, decode<HostedProjectsResponse>,
    decode<VornMeResponse>,            decode<EditClientResponse>,        decode<ToolClientLine>,
    decode<VornErrorEnvelope>,         decode<UsdComponent>,              decode<ProjectAssetItem>,
    decode<UsdAsset>,
};

template <class Record>
std::vector<std::byte> seed(std::uint8_t choice) {
    return fuzz::tagged(choice, fuzz::bytes_of(encode_record(Record{})));
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    return {seed<RemoteStageResponse>(0),    seed<WorkspaceCommentsResponse>(1), seed<HostedProjectsResponse>(2),
            seed<VornMeResponse>(3),         seed<EditClientResponse>(4),        seed<ToolClientLine>(5),
            seed<VornErrorEnvelope>(6),      seed<UsdComponent>(7),              seed<ProjectAssetItem>(8),
            seed<UsdAsset>(9)};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}
