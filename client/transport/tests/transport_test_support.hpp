/*
 * Builds small protobuf messages with predictable contents for transport tests, and resets the
 * process-wide client state after each test that uses the fixture. The builders share no state and
 * return by value, so a test may change its copy freely. Arguments cover what tests vary; the
 * remaining ids are fixed literals that assertions can name.
 */
#pragma once

// Small builders shared by the transport tests.

#include "client/transport/channels.hpp"
#include "client/transport/test_support/fake_project_server.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tovel::transport::testing {

// Every test leaves the process-wide token and channel cache as it found them.
class TransportTest : public ::testing::Test {
protected:
    // A derived fixture that overrides TearDown must call this one too, or its token and channels
    // reach the next test.
    void TearDown() override { shutdown_live_update_client(); }
};

inline v1::RuntimeCommand snapshot_command(std::uint64_t revision, const std::string& entity_path = "/World/Box",
                                           std::size_t payload_bytes = 4) {
    v1::RuntimeCommand command;
    // The mutable accessor marks the submessage as present, so even a snapshot with revision 0
    // counts as set.
    v1::CookedSceneSnapshot& snapshot = *command.mutable_load_snapshot();
    snapshot.set_revision(revision);
    v1::CookedEntity& entity = *snapshot.add_entities();
    entity.mutable_entity_id()->set_value(42);
    entity.set_entity_path(entity_path);
    v1::ComponentRecord& component = *entity.add_components();
    component.set_type_id(7);
    std::string payload(payload_bytes, '\0');
    // Byte i is (i * 131 + 17) mod 256, so the default four bytes are 17, 148, 23 and 154. Because
    // 131 is odd, 256 consecutive bytes are all different, which lets a comparison notice shifted
    // or reordered data; the pattern repeats after that.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>((i * 131 + 17) & 0xff);
    }
    component.set_payload(payload);
    return command;
}

inline v1::RuntimeCommand live_edit_command(std::uint64_t base_revision, std::uint64_t revision) {
    v1::RuntimeCommand command;
    command.mutable_live_edit()->set_base_revision(base_revision);
    command.mutable_live_edit()->set_revision(revision);
    return command;
}

inline v1::RuntimeCommand preview_command(const std::string& session_id, std::uint64_t sequence) {
    v1::RuntimeCommand command;
    command.mutable_authoring_preview()->set_session_id(session_id);
    command.mutable_authoring_preview()->set_sequence(sequence);
    return command;
}

inline v1::RuntimeCommand control_command(const std::string& request_id, const std::string& scene_uri = {},
                                          const std::string& workspace = {}) {
    v1::RuntimeCommand command;
    v1::RuntimeControlRequest& request = *command.mutable_runtime_control();
    request.set_request_id(request_id);
    request.set_runtime_id("runtime-A");
    request.set_runtime_instance_id("instance-from-request");
    request.set_scene_uri(scene_uri);
    request.set_workspace(workspace);
    return command;
}

inline v1::RuntimeAck ack(bool accepted, std::uint64_t revision, const std::string& message) {
    v1::RuntimeAck reply;
    reply.set_accepted(accepted);
    reply.set_revision(revision);
    reply.set_message(message);
    return reply;
}

}  // namespace tovel::transport::testing
