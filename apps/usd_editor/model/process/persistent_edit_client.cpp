#include "apps/usd_editor/model/process/persistent_edit_client.hpp"

#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <QString>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/records/decimal_text.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

void logToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string decodedOrEmpty(const std::string& bytes) {
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == QByteArray::fromStdString(bytes) ? bytes : std::string();
}

// The last `count` characters of UTF-8 text, never cutting a character.
std::string lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return std::string(text.substr(start));
}

// Becomes readable when the limit has passed: the reply read waits on it
// beside the helper's output.
class ReplyDeadline {
public:
    explicit ReplyDeadline(std::chrono::milliseconds limit) : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Could not time the edit helper");
        const auto count = std::max<std::chrono::milliseconds::rep>(limit.count(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(count / 1000);
        spec.it_value.tv_nsec = static_cast<long>((count % 1000) * 1'000'000);
        ::timerfd_settime(fd_, 0, &spec, nullptr);
    }
    ~ReplyDeadline() { ::close(fd_); }
    ReplyDeadline(const ReplyDeadline&) = delete;
    ReplyDeadline& operator=(const ReplyDeadline&) = delete;
    int descriptor() const { return fd_; }

private:
    int fd_;
};

// "60" for whole seconds, else the shortest decimal ("0.2").
std::string secondsText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
    return shortestDecimal(static_cast<double>(limit.count()) / 1000.0);
}

// The reply limit passed: the helper may still apply the command later, so
// it is never sent again.
class ReplyLimitPassed : public EditorError {
public:
    using EditorError::EditorError;
};

}  // namespace

std::vector<std::string> editClientArguments(const EditClientLaunchSettings& settings) {
    std::vector<std::string> arguments = {"--stdio",     "--author", settings.author,  "--client-id", settings.clientId,
                                          "--scene",     settings.scene, "--workspace",
                                          settings.workspace.empty() ? std::string("main") : settings.workspace};
    if (!settings.activeLayer.empty()) {
        arguments.emplace_back("--active-layer");
        arguments.push_back(settings.activeLayer);
    }
    arguments.push_back(settings.address);
    return arguments;
}

PersistentEditClient::PersistentEditClient(EditClientLaunchSettings settings, Log log,
                                           std::chrono::milliseconds replyLimit, std::chrono::milliseconds stopGrace)
    : settings_(std::move(settings)),
      log_(log ? std::move(log) : Log(logToStandardError)),
      replyLimit_(replyLimit),
      stopGrace_(stopGrace) {}

PersistentEditClient::~PersistentEditClient() {
    // A prewarm still waiting for the lock would otherwise start a fresh
    // helper the moment the lock is given up below, one nobody stops.
    interrupted_ = true;
    // A prewarm may be blocked reading "ping" with the lock held: stop its
    // helper so the read ends, and take the helper down hard if it ignores
    // that. A prewarm holding the lock for anything else ends by itself, and
    // its healthy helper still gets the graceful stop.
    std::unique_lock<std::timed_mutex> guard(lock_, std::defer_lock);
    if (!guard.try_lock()) {
        {
            const std::lock_guard interrupt(interruptLock_);
            if (prewarmAwaitingReady_ && interruptible_ != nullptr) interruptible_->signal(SIGTERM);
        }
        if (!guard.try_lock_for(stopGrace_)) {
            {
                const std::lock_guard interrupt(interruptLock_);
                if (interruptible_ != nullptr) interruptible_->signal(SIGKILL);
            }
            guard.lock();
        }
    }
    stopLocked(true);
    guard.unlock();
    std::vector<std::thread> threads;
    {
        const std::lock_guard threadsGuard(threadsLock_);
        if (prewarmThread_.joinable()) threads.push_back(std::move(prewarmThread_));
        for (auto& reaper : reapers_) threads.push_back(std::move(reaper));
        reapers_.clear();
    }
    for (auto& thread : threads) thread.join();
}

void PersistentEditClient::prewarm() {
    const std::lock_guard threadsGuard(threadsLock_);
    if (prewarmThread_.joinable()) prewarmThread_.join();  // the earlier prewarm holds no lock we need
    prewarmThread_ = std::thread([this] {
        const std::lock_guard<std::timed_mutex> guard(lock_);
        const auto awaitingReady = [this](bool awaiting) {
            const std::lock_guard interrupt(interruptLock_);
            prewarmAwaitingReady_ = awaiting;
        };
        try {
            ensureStartedLocked();
            awaitingReady(true);
            ensureConnectionReadyLocked();
        } catch (...) {
        }
        awaitingReady(false);
    });
}

void PersistentEditClient::waitForPrewarm() {
    std::thread thread;
    {
        const std::lock_guard threadsGuard(threadsLock_);
        thread = std::move(prewarmThread_);
    }
    if (thread.joinable()) thread.join();
}

void PersistentEditClient::interrupt() {
    // Under interruptLock_, so a helper being started right now either is
    // killed here or sees the flag once it is registered.
    const std::lock_guard interrupt(interruptLock_);
    interrupted_ = true;
    if (interruptible_ != nullptr) interruptible_->signal(SIGKILL);
}

bool PersistentEditClient::connectionReady() {
    const std::lock_guard<std::timed_mutex> guard(lock_);
    return connectionReady_;
}

long PersistentEditClient::helperPid() {
    // Not under lock_: a prewarm may hold it while it waits for "ping".
    const std::lock_guard interrupt(interruptLock_);
    return interruptible_ != nullptr ? static_cast<long>(interruptible_->pid()) : -1L;
}

void PersistentEditClient::ensureStartedLocked() {
    if (process_ && process_->running()) return;
    stopLocked(true);
    if (interrupted_) throw EditorError(EditorErrorCode::failed, "The live edit helper is not running");
    SpawnRequest request;
    request.program = settings_.executable;
    request.arguments = editClientArguments(settings_);
    request.environment = childEnvironment(settings_.authorizationToken);
    auto child = ChildProcess::spawn(request);  // a launch failure is thrown unchanged
    {
        const std::lock_guard interrupt(interruptLock_);
        interruptible_ = child.get();
        if (interrupted_) child->signal(SIGKILL);
    }
    process_ = std::move(child);
    outputBuffer_.clear();
    connectionReady_ = false;
    lastStandardError_.clear();
}

void PersistentEditClient::ensureConnectionReadyLocked() {
    if (connectionReady_) return;
    if (!process_) throw EditorError(EditorErrorCode::failed, "The live edit helper is not running");
    if (!process_->writeInput("ping\n")) {
        throw std::system_error(EPIPE, std::generic_category(), "Could not write to the edit helper");
    }
    const EditClientResponse reply = decode_record<EditClientResponse>(readLineLocked());
    if (!reply.accepted && reply.message.find("unknown stdio command") == std::string::npos &&
        reply.message.find("malformed stdio command") == std::string::npos) {
        throw EditorError(EditorErrorCode::helperNotReady,
                          reply.message.empty() ? std::string("The live edit connection is not ready") : reply.message);
    }
    connectionReady_ = true;
}

std::string PersistentEditClient::readLineLocked() {
    auto newline = outputBuffer_.find('\n');
    if (newline == std::string::npos) {
        const ReplyDeadline deadline(replyLimit_);
        char chunk[65536];
        while (newline == std::string::npos) {
            const long count = process_ ? process_->readOutputUnless(deadline.descriptor(), chunk, sizeof chunk) : 0;
            if (count == ChildProcess::kReadInterrupted) {
                throw ReplyLimitPassed(EditorErrorCode::helperStopped,
                                       "The edit helper did not answer within " + secondsText(replyLimit_) + " s");
            }
            if (count <= 0) {
                throw EditorError(EditorErrorCode::helperStopped,
                                  "The edit helper stopped before confirming the change");
            }
            outputBuffer_.append(chunk, static_cast<std::size_t>(count));
            if (outputBuffer_.size() > kMaxEditReplyBytes) {
                throw EditorError(EditorErrorCode::helperReplyTooLarge,
                                  "The edit helper returned an invalid oversized response");
            }
            newline = outputBuffer_.find('\n');
        }
    }
    std::string line = outputBuffer_.substr(0, newline);
    outputBuffer_.erase(0, newline + 1);
    return decodedOrEmpty(line);
}

void PersistentEditClient::throwEnrichedLocked(const std::exception& error) {
    std::string text = error.what();
    std::string standardError;
    if (process_) {
        // At the end of its output a helper is on its way out: give it the
        // stop grace to be reaped so its exit status can be named.
        const auto* ended = dynamic_cast<const EditorError*>(&error);
        const bool endOfOutput = ended != nullptr && ended->is(EditorErrorCode::helperStopped);
        if (process_->waitForExit(endOfOutput ? stopGrace_ : std::chrono::milliseconds(0))) {
            text += " (helper exit status " + std::to_string(process_->exitStatus().value_or(-1)) + ")";
            // Exited: its error output ends, so everything it wrote is read.
            standardError = process_->drainedStandardError();
        } else {
            standardError = process_->standardError();
        }
    } else {
        standardError = lastStandardError_;
    }
    const std::string_view trimmed = trimmedWhitespace(standardError);
    if (!trimmed.empty()) text += ": " + lastCharacters(trimmed, kEnrichedStandardErrorCharacters);
    throw EditorError(EditorErrorCode::helperStopped, text);
}

std::string PersistentEditClient::submit(const std::string& command, bool retryOnUnexpectedClosure) {
    const std::lock_guard<std::timed_mutex> guard(lock_);
    const std::string line = command + "\n";
    const int attempts = retryOnUnexpectedClosure ? 2 : 1;
    for (int attempt = 1;; ++attempt) {
        bool silent = false;
        try {
            try {
                ensureStartedLocked();
                ensureConnectionReadyLocked();
                if (!process_) throw EditorError(EditorErrorCode::failed, "Edit client is not running");
                if (!process_->writeInput(line)) {
                    throw std::system_error(EPIPE, std::generic_category(), "Could not write to the edit helper");
                }
                return readLineLocked();
            } catch (const std::exception& error) {
                silent = dynamic_cast<const ReplyLimitPassed*>(&error) != nullptr;
                throwEnrichedLocked(error);
            }
        } catch (const EditorError& enriched) {
            stopLocked(false);
            if (attempt >= attempts || silent || interrupted_) throw;
            log_("Vorn edit helper stopped; retrying the idempotent property write with a fresh helper");
        }
    }
}

void PersistentEditClient::stopLocked(bool graceful) {
    std::unique_ptr<ChildProcess> child = std::move(process_);
    outputBuffer_.clear();
    connectionReady_ = false;
    if (!child) return;
    {
        const std::lock_guard interrupt(interruptLock_);
        interruptible_ = nullptr;
    }
    lastStandardError_ = child->standardError();
    if (graceful && child->running()) child->writeInput("quit\n");
    child->closeInput();
    child->closeOutput();
    retire(std::move(child), graceful);
}

void PersistentEditClient::retire(std::unique_ptr<ChildProcess> child, bool graceful) {
    // Stopping never waits on the caller's thread: a reaper gives the helper
    // its grace and then reaps it.
    const std::lock_guard threadsGuard(threadsLock_);
    reapers_.emplace_back([child = std::move(child), graceful, grace = stopGrace_]() mutable {
        if (graceful) {
            if (!child->waitForExit(grace)) {
                child->signal(SIGKILL);
                child->wait();
            }
        } else {
            // Hard: a helper that failed an attempt (or stayed silent) gets no
            // grace to finish what it was doing.
            child->signal(SIGKILL);
            child->wait();
        }
        child.reset();
    });
}

}  // namespace tovel::editor
