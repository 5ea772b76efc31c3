/*
 * Loads pictures and script openings into preview states and reports the end of each request
 * through an optional callback. An image request must first be admitted by the state's
 * beginRequest(); an ImagePoll then tries the disk cache where allowed, and otherwise asks the
 * preview endpoint until it offers content, refuses or runs out of time. The content comes from a
 * second GET and is decoded, published and, if asked, stored on disk. Worker jobs come home
 * through inBackground(), whose continuations wait in reads_.
 */
#include "apps/usd_editor/model/previews/asset_preview_requests.hpp"

#include <algorithm>

#include <QByteArray>
#include <QImage>

#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/write/script_asset_preview.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/server_replies.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/file_bytes.hpp"

namespace tovel::editor {
namespace {

// A script preview needs no more of the file than this.
constexpr std::uint64_t kScriptPreviewBytes = 16384;

// Empty bytes count as undecodable, like data Qt cannot read. No format is named, so Qt detects it
// from the content.
std::optional<QImage> decodedImage(const std::string& bytes) {
    QImage image;
    if (bytes.empty() ||
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        return std::nullopt;
    }
    return image;
}

bool issueRetryable(const VornConnectionIssue& issue) { return issue.retryable; }

}  // namespace

// One admitted image request from its poll to its end. It holds itself alive
// through the callbacks it has handed out and ends exactly once.
class AssetPreviewRequests::ImagePoll : public std::enable_shared_from_this<ImagePoll> {
public:
    ImagePoll(Services& services, std::weak_ptr<bool> owner, std::string key, std::string url,
              std::shared_ptr<AssetPreviewImageState> state, bool force, bool persist, std::function<void()> done)
        : services_(services), owner_(std::move(owner)), key_(std::move(key)), url_(std::move(url)),
          state_(std::move(state)), force_(force), persist_(persist), done_(std::move(done)) {}

    std::shared_ptr<bool> cancelled() const { return cancelled_; }
    bool wantsDisk() const { return state_->representedKey() != key_; }

    // The deadline counts from here, so time spent on a disk read before falling back to the
    // server does not use up the two minutes.
    void start() {
        deadline_ = services_.clock.nowNanoseconds() + kAssetPreviewDeadline;
        poll();
    }

    // The picture the disk held for this key (decoded on a worker), or none:
    // shown unless the request was cancelled or the state has it already,
    // else the server is asked.
    void startFromDisk(std::optional<QImage> image) {
        if (gone()) return end();
        if (!image) return start();
        if (state_->representedKey() != key_) state_->publish(std::move(*image), key_);
        end();
    }

    void end() {
        if (ended_) return;
        // Set before the calls below: finishRequest() emits signals and done_ runs the caller's
        // code, so either could lead back here. The state is released before done_, so a new
        // request made from done_ is not refused as in flight.
        ended_ = true;
        state_->finishRequest();
        if (done_) done_();
    }

private:
    // services_ is a reference into the owner, so a callback has to test this before touching it;
    // end() itself uses only the state and done_.
    bool gone() const { return owner_.expired() || *cancelled_; }

    void poll() {
        if (gone()) return end();
        // The state is shared, so a picture for this key may have arrived since the last poll; an
        // unforced request then has nothing left to ask.
        const bool stillWanted = force_ || !state_->image() || state_->representedKey() != key_;
        if (!stillWanted) return end();
        auto self = shared_from_this();
        services_.http.get(url_, services_.bearer(url_), [self](HttpGetResult result) { self->onReply(result); });
    }

    void onReply(const HttpGetResult& result) {
        if (gone()) return end();
        // An engaged failure holding false is final. One holding true is asked again until the
        // deadline, and so is a body that does not decode as a record.
        if (const auto failure = failureOf(result, true)) {
            if (!*failure) {
                state_->markUnavailable(key_);
                return end();
            }
            return retry();
        }
        AssetPreviewResponse reply;
        try {
            reply = decode_record<AssetPreviewResponse>(result.body);
        } catch (const std::exception&) {
            return retry();
        }
        // An accepted reply whose content address cannot be resolved falls through to the
        // processing test, so it is polled again only if the server also says it is still
        // processing.
        if (reply.accepted.value_or(false) && reply.contentUrl) {
            if (auto content = services_.urls.projectServerContentURL(*reply.contentUrl)) {
                return fetchContent(*content);
            }
        }
        if (!reply.processing.value_or(false)) {
            state_->markUnavailable(key_);
            return end();
        }
        if (const auto rgb = reply.placeholderColor()) {
            const QColor color = QColor::fromRgbF(static_cast<float>((*rgb)[0]), static_cast<float>((*rgb)[1]),
                                                  static_cast<float>((*rgb)[2]), 1.0f);
            // The setter notifies even for an equal value, so comparing first keeps repeated polls
            // from notifying views each time.
            if (state_->placeholderColor() != color) state_->setPlaceholderColor(color);
        }
        if (const auto aspect = reply.placeholderAspect(); aspect && state_->placeholderAspect() != aspect) {
            state_->setPlaceholderAspect(aspect);
        }
        const auto hint = reply.retryDelayMs();
        // The hint is in milliseconds: 1500 becomes 1,500,000,000 ns. It sets this wait only,
        // though wait() still doubles delay_ for a later unhinted one.
        wait(hint ? static_cast<std::uint64_t>(*hint) * 1'000'000 : delay_);
    }

    // None when the reply is a success; else whether the failure is worth
    // asking again. An authorised request's failures are classified; a plain
    // GET's (another origin) are never final on their own.
    std::optional<bool> failureOf(const HttpGetResult& result, bool authorised) const {
        if (result.status == 0) {
            if (!authorised) return true;
            return issueRetryable(classifyConnectionIssue(0, std::nullopt, true, std::nullopt, result.failure));
        }
        // Any nonzero status from another origin passes as a success here; an error page that is
        // not an image then fails to decode in onContent() and makes the tile unavailable.
        if (!authorised) return std::nullopt;
        if (const auto issue = replyConnectionFailure(result.status, result.body)) return issueRetryable(*issue);
        return std::nullopt;
    }

    void retry() { wait(delay_); }

    void wait(std::uint64_t nanoseconds) {
        // The argument was copied before this doubling, so retry() waits the old value: 0.5 s,
        // then 1 s, then 2 s from there on.
        delay_ = std::min(delay_ * 2, kAssetPreviewLongestDelay);
        // A wait that would reach the deadline is not started: 119 s into the request, a 2 s wait
        // would end at 121 s, past 120 s, so the request ends at once, without marking the state
        // unavailable.
        if (services_.clock.nowNanoseconds() + nanoseconds >= deadline_) return end();
        auto self = shared_from_this();
        services_.scheduler.postAfter(nanoseconds, [self] { self->poll(); });
    }

    void fetchContent(const std::string& url) {
        const bool authorised = services_.urls.isOnProjectServer(url);
        const std::optional<std::string> bearer = authorised ? services_.bearer(url) : std::nullopt;
        auto self = shared_from_this();
        services_.http.get(url, bearer, [self, authorised](HttpGetResult result) {
            self->onContent(result, authorised);
        });
    }

    void onContent(const HttpGetResult& result, bool authorised) {
        if (gone()) return end();
        if (const auto failure = failureOf(result, authorised)) {
            if (!*failure) {
                state_->markUnavailable(key_);
                return end();
            }
            return retry();
        }
        if (auto image = decodedImage(result.body)) {
            state_->publish(std::move(*image), key_);
            if (persist_) services_.diskCache.store(result.body, key_);
            return end();
        }
        if (services_.log) {
            services_.log("Asset preview payload for " + key_ + " did not decode as an image (" +
                          std::to_string(result.body.size()) + " bytes)");
        }
        state_->markUnavailable(key_);
        end();
    }

    Services& services_;
    std::weak_ptr<bool> owner_;
    std::string key_;
    std::string url_;
    std::shared_ptr<AssetPreviewImageState> state_;
    bool force_;
    bool persist_;
    std::function<void()> done_;
    // Shared with the handle, which holds it weakly; once this poll is destroyed, cancel() finds
    // nothing to set.
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
    std::uint64_t deadline_ = 0;
    std::uint64_t delay_ = kAssetPreviewFirstDelay;
    bool ended_ = false;
};

AssetPreviewRequests::AssetPreviewRequests(Services services) : services_(std::move(services)) {}

AssetPreviewRequests::~AssetPreviewRequests() = default;

void AssetPreviewRequests::inBackground(std::function<BackgroundRead()> read,
                                        std::function<void(BackgroundRead)> then) {
    // The worker carries this number instead of the continuation, which stays in reads_, so the
    // polls and states it holds are not released on a worker thread.
    const std::uint64_t number = ++lastRead_;
    reads_.emplace(number, std::move(then));
    services_.workers.start([read = std::move(read), post = mailbox_.post(), number, self = this] {
        BackgroundRead result = read();
        // Runs only while the mailbox, and so this object, stands.
        post([self, number, result = std::move(result)]() mutable {
            const auto found = self->reads_.find(number);
            if (found == self->reads_.end()) return;
            // Taken out and erased before the call, because the continuation may start another
            // read and so change reads_.
            auto then = std::move(found->second);
            self->reads_.erase(found);
            then(std::move(result));
        });
    });
}

AssetPreviewRequestHandle AssetPreviewRequests::requestAssetPreview(
    const std::string& key, const ProjectServerAddresses::QueryItems& queryItems,
    std::shared_ptr<AssetPreviewImageState> state, bool force, bool persistToDisk, std::function<void()> done) {
    // Captures done by reference, so it must not be called once done has been moved into the poll
    // below.
    const auto finishNow = [&done] {
        if (done) done();
        return AssetPreviewRequestHandle{};
    };
    const std::string trimmedKey(trimmedWhitespace(key));
    if (trimmedKey.empty() || !state) return finishNow();
    // A project opened from a folder has no server to make pictures: the
    // view must stop waiting and show its symbol, so the state says so.
    const auto cannotAsk = [&] {
        if (!state->requestInFlight() && !state->image()) state->markUnavailable(trimmedKey);
        return finishNow();
    };
    if (blank(services_.projectServerURL())) return cannotAsk();
    if (!state->beginRequest(trimmedKey, force)) return finishNow();
    auto previewURL = services_.addresses.projectServerAPIURL("/api/asset-preview", queryItems);
    if (!previewURL) {
        // beginRequest() has already marked the state in flight. Without this call first,
        // cannotAsk() would see that and skip marking it unavailable, and the state would go on
        // refusing later requests.
        state->finishRequest();
        return cannotAsk();
    }
    auto poll = std::make_shared<ImagePoll>(services_, alive_, trimmedKey, std::move(*previewURL), std::move(state),
                                            force, persistToDisk, std::move(done));
    AssetPreviewRequestHandle handle(poll->cancelled());
    if (persistToDisk && !force && poll->wantsDisk()) {
        inBackground(
            [cache = &services_.diskCache, key = trimmedKey] {
                BackgroundRead read;
                if (const auto bytes = cache->data(key)) read.image = decodedImage(*bytes);
                return read;
            },
            [poll](BackgroundRead read) { poll->startFromDisk(std::move(read.image)); });
        return handle;
    }
    poll->start();
    return handle;
}

AssetPreviewRequestHandle AssetPreviewRequests::requestScriptAssetPreview(
    const ProjectAssetItem& asset, std::shared_ptr<AssetPreviewTextState> state, std::function<void()> done) {
    const auto finishNow = [&done] {
        if (done) done();
        return AssetPreviewRequestHandle{};
    };
    // Text states have no in-flight mark, so two requests made before the first one lands both
    // proceed. An empty text already set counts as loaded.
    if (!state || path_text::asciiLowercased(asset.kind) != "script" || blank(asset.path) || state->text()) return finishNow();
    const auto location = services_.urls.projectAssetContentURL(asset);
    if (!location) return finishNow();
    auto cancelled = std::make_shared<bool>(false);
    if (location->isFile) {
        inBackground(
            [file = location->location] {
                // A preview reads at most its opening bytes, however large the
                // file; anything but a regular file (a FIFO would block) is none.
                BackgroundRead read;
                if (const auto bytes = read_file_prefix(file, kScriptPreviewBytes)) {
                    read.text = scriptAssetPreviewText(
                        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
                }
                return read;
            },
            [cancelled, state, done](BackgroundRead read) {
                // Checked again because another request may have filled the state during the read.
                // done runs even when the request was cancelled or nothing was read.
                if (!*cancelled && read.text && !state->text()) state->setText(std::move(*read.text));
                if (done) done();
            });
        return AssetPreviewRequestHandle(cancelled);
    }
    std::weak_ptr<bool> owner = alive_;
    services_.http.get(location->location, services_.bearer(location->location),
                       [owner, cancelled, state, done](HttpGetResult result) {
                           if (owner.expired()) return;
                           if (!*cancelled && result.status >= 200 && result.status <= 299) {
                               state->setText(scriptAssetPreviewText(result.body));
                           }
                           if (done) done();
                       });
    return AssetPreviewRequestHandle(cancelled);
}

}  // namespace tovel::editor
