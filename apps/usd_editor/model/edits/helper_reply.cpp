/*
 * Carries a round trip across threads as a value: one function stores the decoded reply or the
 * raised exception, the other hands it to the matching callback.
 */
#include "apps/usd_editor/model/edits/helper_reply.hpp"

#include <stdexcept>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

HelperReply readHelperReply(const std::function<std::string()>& send) {
    HelperReply outcome;
    try {
        outcome.reply = decode_record<EditClientResponse>(send());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

void dispatchHelperReply(const HelperReply& outcome, const std::function<void(const EditClientResponse&)>& onReply,
                         const std::function<void(const std::exception&)>& onFailure) {
    if (outcome.reply) {
        onReply(*outcome.reply);
        return;
    }
    // Reached only without a reply, so `error` must be set: rethrowing a null exception_ptr is
    // undefined.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& failure) {
        onFailure(failure);
    } catch (...) {
        onFailure(std::runtime_error("Unknown edit failure"));
    }
}

}  // namespace tovel::editor
