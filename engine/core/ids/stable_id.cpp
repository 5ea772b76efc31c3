/*
 * Prints an entity id as decimal text; an unset id gives "0".
 */
#include "engine/core/ids/stable_id.hpp"

namespace tovel {

std::string to_string(StableEntityId id) {
    return std::to_string(id.value);
}

}  // namespace tovel
