#pragma once

// A real tovel_project_server for a journey, in one of the shapes a person
// meets: one project (a scratch copy of a sample) served on its own, or a
// projects root folder served (empty, or holding copies of samples), on a
// port the system picks or on an address chosen beforehand, so a server can
// start after the editor has been told where it will be. A journey may run
// several at once (a link to another server is a second server).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovel::editor {
class ChildProcess;
}

namespace tovel::editor::journeys {

struct ServerOptions {
    // Serve this sample's copy as one project (the journeys' usual world);
    // empty to serve only the projects root.
    std::string sample = "Garden";
    // Copies of these samples are put in the projects root before the server
    // starts (the root is empty without them).
    std::vector<std::string> rootSamples;
    // Where to listen; port 0 lets the system choose. A journey that starts
    // the server late gives an address from freeLoopbackAddress().
    std::string address = "127.0.0.1:0";
    // The projects root to serve (made when missing); empty for the
    // server's own folder's "root".
    std::filesystem::path projectsRoot = {};
};

class JourneyServer {
public:
    // Starts the server with its folders under `folder` (the copy of
    // `options.sample` as <folder>/<sample>.tovelproject, the projects root
    // as <folder>/root) and waits until it listens. Throws
    // std::runtime_error with its standard error when it never does.
    JourneyServer(const ServerOptions& options, const std::filesystem::path& folder);
    ~JourneyServer();
    JourneyServer(const JourneyServer&) = delete;
    JourneyServer& operator=(const JourneyServer&) = delete;

    // "127.0.0.1:<port>", and the same as an http:// URL.
    const std::string& address() const { return address_; }
    std::string url() const { return "http://" + address_; }
    // The one project's folder (empty when only the root is served).
    const std::filesystem::path& project() const { return project_; }
    // The id the served project's project.json gives it.
    std::string projectId() const;
    // The projects root folder the server serves and creates projects in.
    const std::filesystem::path& projectsRoot() const { return root_; }
    // The server's standard error so far.
    std::string standardError() const;
    void stop();

private:
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
    std::filesystem::path project_;
    std::filesystem::path root_;
};

// A loopback address with a port nothing listens on now: bound and let go,
// for a server the journey starts later (another program may take the port
// meanwhile, which on a test machine is rare; the server then fails loudly).
std::string freeLoopbackAddress();

// Where the samples are.
std::filesystem::path sampleProject(const std::string& sample);

}  // namespace tovel::editor::journeys
