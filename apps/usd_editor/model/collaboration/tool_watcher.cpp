#include "apps/usd_editor/model/collaboration/tool_watcher.hpp"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include <QMetaObject>

#include "apps/usd_editor/model/drag/plain_text_items.hpp"
#include "apps/usd_editor/model/process/helper_session_token.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// A running watcher child and the thread that reads its output. The reader
// posts each chunk and, at the end of the output, the end itself, tagged
// with the generation it was started for.
struct ToolWatcher::Watched {
    std::unique_ptr<ChildProcess> child;
    std::thread reader;
};

ToolWatcher::ToolWatcher(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

ToolWatcher::~ToolWatcher() {
    services_.restarts.setToolWatcherEnabled(false);
    if (process_) retire(std::move(process_));
}

pid_t ToolWatcher::pid() const { return process_ ? process_->child->pid() : -1; }

std::vector<std::string> ToolWatcher::watchArguments() const {
    const EditorConfiguration& configuration = services_.project.configuration();
    std::vector<std::string> arguments{"--address", configuration.address, "--client-id", configuration.clientId,
                                       "--watch", "--json-lines"};
    if (!blank(configuration.scenePath)) {
        arguments.push_back("--scene");
        arguments.push_back(configuration.scenePath);
    }
    if (!blank(configuration.workspace)) {
        arguments.push_back("--workspace");
        arguments.push_back(configuration.workspace);
    }
    return arguments;
}

void ToolWatcher::startToolWatcher() {
    services_.restarts.setToolWatcherEnabled(true);
    services_.restarts.cancelToolWatcherReconnect();
    if (process_) return;
    const EditorConfiguration& configuration = services_.project.configuration();
    const std::string executable = configuration.resolvedHelperPath(configuration.toolClientPath);
    if (::access(executable.c_str(), X_OK) != 0 || std::filesystem::is_directory(executable)) {
        if (!missingClientReported_) {
            missingClientReported_ = true;
            services_.setStatus("Tool selection watcher disabled: " +
                                std::filesystem::path(executable).filename().string() +
                                " is not built. Run: cmake --build build --target tovel_tool_client");
        }
        services_.restarts.scheduleToolWatcherReconnect();
        return;
    }
    scene_ = configuration.scenePath;
    workspace_ = configuration.workspace;
    SpawnRequest request;
    request.program = executable;
    request.arguments = watchArguments();
    request.environment = childEnvironment(helperSessionToken(services_.project, services_.identity));
    request.pipeInput = false;
    request.discardStandardError = true;
    auto watched = std::make_unique<Watched>();
    try {
        watched->child = ChildProcess::spawn(request);
    } catch (const std::system_error& error) {
        services_.setStatus(std::string("Tool selection watcher failed: ") + error.what());
        services_.restarts.scheduleToolWatcherReconnect();
        return;
    }
    const std::uint64_t generation = ++generation_;
    ChildProcess* child = watched->child.get();
    // The reader is joined before this object goes (retire), so `this` is
    // alive for as long as it posts; a call posted to a destroyed context
    // is dropped by Qt.
    watched->reader = std::thread([this, child, generation] {
        std::string chunk(kReadChunk, '\0');
        for (;;) {
            const long count = child->readOutput(chunk.data(), chunk.size());
            if (count <= 0) break;
            QMetaObject::invokeMethod(
                this,
                [this, generation, bytes = chunk.substr(0, static_cast<std::size_t>(count))] {
                    if (generation_ == generation && process_) handleToolOutput(bytes);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, [this, generation] { onEnded(generation); }, Qt::QueuedConnection);
    });
    process_ = std::move(watched);
    buffer_.clear();
    discardingLine_ = false;
    emit runningChanged();
}

void ToolWatcher::stopToolWatcher() {
    services_.restarts.setToolWatcherEnabled(false);
    const bool wasRunning = process_ != nullptr;
    if (process_) retire(std::move(process_));
    ++generation_;
    buffer_.clear();
    discardingLine_ = false;
    scene_.clear();
    workspace_.clear();
    if (services_.cancelPresenceTasks) services_.cancelPresenceTasks();
    if (wasRunning) emit runningChanged();
}

void ToolWatcher::restartIfScopeChanged() {
    const EditorConfiguration& configuration = services_.project.configuration();
    if (!process_ || (scene_ == configuration.scenePath && workspace_ == configuration.workspace)) return;
    stopToolWatcher();
    startToolWatcher();
}

void ToolWatcher::retire(std::unique_ptr<Watched> watched) {
    // The child ends first, so its output reaches its end and the reader
    // returns; only then is the reader joined.
    watched->child->stop();
    if (watched->reader.joinable()) watched->reader.join();
}

void ToolWatcher::onEnded(std::uint64_t generation) {
    if (generation != generation_ || !process_) return;
    retire(std::move(process_));
    buffer_.clear();
    discardingLine_ = false;
    emit runningChanged();
    services_.restarts.scheduleToolWatcherReconnect();
}

void ToolWatcher::handleToolOutput(std::string_view bytes) {
    services_.restarts.noteToolWatcherOutput();
    const std::uint64_t generation = generation_;
    // Lines are cut on bytes and only then decoded: a character split across
    // two reads is whole again in its line.
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!discardingLine_) buffer_.append(piece);
        if (buffer_.size() > kToolWatchLineLimit) {
            buffer_.clear();
            discardingLine_ = true;
        }
        if (newline == std::string_view::npos) return;
        bytes.remove_prefix(newline + 1);
        std::string line = std::move(buffer_);
        buffer_.clear();
        const bool dropped = discardingLine_;
        discardingLine_ = false;
        if (dropped || !isStrictUtf8(line)) continue;
        services_.handleToolLine(line);
        // The handler may have stopped (or restarted) the watcher.
        if (generation_ != generation) return;
    }
}

}  // namespace tovel::editor
