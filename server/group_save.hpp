#pragma once

// Saves of one scene's layers grouped: every accepted change adds the layers
// it left dirty and takes a ticket, both while it still holds the scene's
// lock; its reply waits until a save covers the ticket. A save reads how far
// it covers under the scene's lock too, so it covers exactly the changes the
// stage has, and nothing it writes is older than a change it answers for.
// One save is written at a time per scene, so the changes that arrive while
// one is written are all written by the next.
//
// A save that fails puts its layers back to their files (the last text a
// save wrote) and answers every change it covered as refused: a refused
// change is in no layer, so a client that sends it again gets it once. The
// caller's `forget_history` then drops the scene's undo steps, which were
// recorded over changes that are gone, and `after_take_back` applies again
// the changes an edit log holds (acknowledged, so they must stay).
//
// Changes made durable by the scene's edit log add their layers without a
// ticket (add_unwaited): whichever save runs next writes them, and
// `after_saved` (with the scene's lock held, every layer written) starts the
// log anew.
//
// A save holds the scene's lock only to take what it writes (an image of
// each layer, see SdfLayerSaveImage) and again once the files are written,
// to mark the layers clean and answer: changes go on while the files are
// written, and their layers stay dirty for the next save. So that an edit
// log can tell the changes the files hold from those that came after, the
// save takes `mark` (the log's length) with the images and hands it to
// `before_layer_replaced` and `after_saved`.

#include "libs/usd/sdf/layer.hpp"
#include "server/edit_applier.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovel::server {

class GroupSave {
public:
    struct Hooks {
        std::function<void()> forget_history;
        std::function<void()> after_take_back;
        // With the scene's lock held, as a save takes what it writes.
        std::function<std::size_t()> mark;
        std::function<void(std::size_t mark)> after_saved;
        // Once a layer's new text is in `written` (synced), just before that
        // file replaces the layer's; the scene's lock is not held. False
        // (or a throw) calls the replacement off, and the save fails.
        std::function<bool(const usd::SdfLayerRefPtr&, const std::string& written, std::size_t mark)>
            before_layer_replaced;
    };
    GroupSave(std::string scene, Hooks hooks) : scene_(std::move(scene)), hooks_(std::move(hooks)) {}

    // Called with the scene's lock held: these layers hold changes that the
    // next save must write, though no reply waits for it.
    void add_unwaited(const std::vector<usd::SdfLayerRefPtr>& layers);

    // Whether every change added so far is written (or was taken back) and
    // no save is being written.
    [[nodiscard]] bool settled();
    // Whether a save is being written now.
    [[nodiscard]] bool writing();

    // The sizes of the files of the layers the next save writes, summed: what
    // writing them whole costs.
    [[nodiscard]] std::uintmax_t pending_file_bytes();

    // Whether every ticket up to `ticket` is saved or refused.
    [[nodiscard]] bool saved_through(std::uint64_t ticket);

    // Called with the scene's lock held, right after the change.
    std::uint64_t add(const std::vector<usd::SdfLayerRefPtr>& layers);

    // None once the ticket's change is on disk; else why it is not (and it
    // was taken back). `gather` runs before a save this caller makes, so
    // that the changes already on their way join it; callers with a gather
    // of their own wait for one that runs. A caller without one (a flush,
    // which may run inside a change such a gather waits for) never waits
    // for a gather: it writes what is pending itself.
    // A `background` caller (a flush no reply waits for) leaves the first
    // refusal to a change's reply, which sends the scene again.
    std::optional<DurableFailure> wait(std::uint64_t ticket, const std::function<void()>& gather,
                                       bool background = false);

private:
    struct FailedSave {
        std::uint64_t after = 0;  // the tickets in (after, through] were refused
        std::uint64_t through = 0;
        std::string reason;
        bool answered = false;  // one of its changes has been answered
    };

    // With `mutex_` held: the answer for a resolved ticket.
    std::optional<DurableFailure> answer(std::uint64_t ticket, bool background);
    // Writes every pending layer, with `lock` (on `mutex_`) released for the
    // write and held again on return.
    void write(std::unique_lock<std::mutex>& lock);
    // With the scene's lock held: every layer goes back to its file. A layer
    // that cannot be read again keeps its change and stays pending (the next
    // save writes it); that is the one case a refused change survives.
    void take_back(const std::vector<usd::SdfLayerRefPtr>& layers, std::unique_lock<std::mutex>& lock);
    void add_pending_locked(const std::vector<usd::SdfLayerRefPtr>& layers);

    const std::string scene_;
    const Hooks hooks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<usd::SdfLayerRefPtr> pending_;
    std::uint64_t asked_ = 0;
    std::uint64_t resolved_ = 0;  // every ticket up to here is saved or refused
    std::vector<FailedSave> failures_;
    // A caller's gather is running (nothing is written yet), or a save is
    // being written.
    bool gathering_ = false;
    bool writing_ = false;
};

}  // namespace tovel::server
