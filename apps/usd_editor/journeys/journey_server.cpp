/*
 * Runs a project server process over copies of sample projects and ends it with the object that
 * owns it. The constructor works in a fixed order: folders and copies first, then the spawn, then
 * a wait for the listening address that url() and the editors' arguments are built from. Later
 * calls read the process's output or the project's files on disk.
 */
#include "apps/usd_editor/journeys/journey_server.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "libs/base/free_loopback_port.hpp"

namespace tovel::editor::journeys {
namespace fs = std::filesystem;

fs::path sampleProject(const std::string& sample) {
    return fs::path(TOVEL_JOURNEY_SAMPLES) / (sample + ".tovelproject");
}

namespace {

// A sample's copy, without what the sample's own runs derived (the server
// rebuilds it, and a stale one would hide what a fresh project does).
void copySample(const std::string& sample, const fs::path& to) {
    fs::copy(sampleProject(sample), to, fs::copy_options::recursive);
    std::error_code ignored;
    fs::remove_all(to / ".derived", ignored);
}

}  // namespace

JourneyServer::JourneyServer(const ServerOptions& options, const fs::path& folder)
    : root_(options.projectsRoot.empty() ? folder / "root" : options.projectsRoot) {
    // Made before any copy, since fs::copy creates just the last folder of its target path and
    // fails when the parent is missing.
    fs::create_directories(root_);
    for (const std::string& sample : options.rootSamples) copySample(sample, root_ / (sample + ".tovelproject"));
    std::vector<std::string> arguments = {"--address", options.address, "--projects-root", root_.string()};
    if (!options.sample.empty()) {
        project_ = folder / (options.sample + ".tovelproject");
        copySample(options.sample, project_);
        arguments.push_back(project_.string());
    }
    SpawnRequest request;
    request.program = TOVEL_JOURNEY_PROJECT_SERVER;
    request.arguments = std::move(arguments);
    request.environment = childEnvironment("");
    request.pipeInput = false;
    process_ = ChildProcess::spawn(request);
    // With port 0 in the options the real port is known once the server listens, so the address
    // comes from the process and not from options.address. An empty result means it never got that
    // far.
    address_ = waitForProjectServerListening(*process_);
    if (address_.empty()) {
        throw std::runtime_error("tovel_project_server did not start: " + process_->drainedStandardError());
    }
}

JourneyServer::~JourneyServer() { stop(); }

void JourneyServer::stop() {
    if (process_) process_->stop();
}

std::string JourneyServer::standardError() const { return process_ ? process_->standardError() : std::string(); }

std::string JourneyServer::projectId() const {
    std::ifstream in(project_ / "project.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A missing or malformed project.json gives an empty string here, not an exception: Qt turns
    // each failed step into a null document, an empty object or an undefined value.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object()["id"].toString().toStdString();
}

std::string freeLoopbackAddress() {
    const std::optional<std::string> address = free_loopback_address();
    if (!address) throw std::runtime_error("no free loopback port");
    return *address;
}

}  // namespace tovel::editor::journeys
