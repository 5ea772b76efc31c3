// Review comments as stored in a project's review document, which travels
// with the project between people: the object reader, and the writer over
// whatever the reader accepted.

#include "libs/fuzz/fuzz_target.hpp"
#include "project/project_reviews.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    ProjectReviewComment comment;
    comment.id = "c-1";
    comment.client_mutation_id = "m-1";
    comment.parent_id = "c-0";
    comment.author = "ann";
    comment.body = "The crate floats: \"see\" \\ here\n\tand \u00e9";
    comment.anchor_kind = "entity";
    comment.anchor_path = "/World/Crate";
    comment.scene_uri = "scenes/main.usda";
    comment.anchor_entity_id = "42";
    comment.anchor_world_position = std::array<double, 3>{1.5, -2, 1e-3};
    comment.anchor_surface_normal = std::array<double, 3>{0, 1, 0};
    comment.runtime_context.capsule_key = "sha256:" + std::string(64, 'a');
    comment.runtime_context.revision = 12;
    comment.runtime_context.tick = 340;
    comment.created_at = "1767322800000";
    comment.resolved = true;
    comment.resolved_by = "bob";
    std::string filled, empty;
    write_review_comment(filled, comment);
    write_review_comment(empty, {});
    return {bytes_of(filled), bytes_of(empty)};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::accept_documented_errors([&] {
        const auto comment = tovel::read_review_comment(tovel::fuzz::text_of(data, size));
        std::string out;
        tovel::write_review_comment(out, comment);
    });
    return 0;
}
