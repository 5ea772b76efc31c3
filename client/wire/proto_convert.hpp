#pragma once

// Conversions between the engine's cooked records and the wire messages that
// carry them. Every function reads its argument and returns a new, independent
// value: nothing in a record refers into a message or back.
//
// Reading (from_proto) never fails on content: every value a peer can send has
// a reading (unknown enum numbers, unparsable ids, unknown encoding names and
// out-of-range values map to defaults). Writing (to_proto) refuses a record
// whose texts are not valid UTF-8 with std::runtime_error naming the field
// ("tovel.protocol.v1.CookedEntity.entity_path is not valid UTF-8"), because
// the peer's parser would reject the whole message.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "protocol/tovel_runtime.pb.h"

namespace tovel::transport {

// A whole scene. The world settings are always written; a message without them
// reads as the default settings.
[[nodiscard]] protocol::v1::CookedSceneSnapshot to_proto(const CookedSceneSnapshot& record);
[[nodiscard]] CookedSceneSnapshot from_proto(const protocol::v1::CookedSceneSnapshot& message);

// A change between two revisions. The world settings travel only when the
// record has them, and a message without them leaves the record's unset.
[[nodiscard]] protocol::v1::LiveEditPatch to_proto(const LiveEditPatch& record);
[[nodiscard]] LiveEditPatch from_proto(const protocol::v1::LiveEditPatch& message);

// One step of a transient edit preview. Phases outside begin..cancel travel
// and read as update.
[[nodiscard]] protocol::v1::AuthoringPreviewPatch to_proto(const AuthoringPreviewPatch& record);
[[nodiscard]] AuthoringPreviewPatch from_proto(const protocol::v1::AuthoringPreviewPatch& message);

// One derived representation: the asset id travels as decimal text, kinds,
// states and encodings by the wire's numbering and names.
[[nodiscard]] protocol::v1::DerivedArtifactDescriptor to_proto(const DerivedArtifactDescriptor& record);
[[nodiscard]] DerivedArtifactDescriptor from_proto(const protocol::v1::DerivedArtifactDescriptor& message);

// What a runtime can consume. Writing always creates the five sub-messages;
// reading keeps the record's defaults for limits the message leaves at 0.
[[nodiscard]] protocol::v1::RuntimeCapabilities to_proto(const RuntimeCapabilities& record);
[[nodiscard]] RuntimeCapabilities from_proto(const protocol::v1::RuntimeCapabilities& message);

}  // namespace tovel::transport
