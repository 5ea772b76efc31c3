// tovel_project_server: serves projects to the editor's clients and the
// runtimes over one port (gRPC and HTTP/1.1 JSON). Prints
// "Project server listening on <host:port>" once it accepts connections and
// runs until SIGINT or SIGTERM (status 0). "--help" prints the usage (status
// 0); a command-line problem prints one line naming it and the usage on
// standard error (status 2); a failure to start: status 1.

#include "libs/base/project_server_flush.hpp"
#include "libs/base/write_temporaries.hpp"
#include "project/scratch_checkouts.hpp"
#include "server/bearer_auth.hpp"
#include "server/project_catalog.hpp"
#include "server/project_server.hpp"
#include "server/server_options.hpp"
#include "server/stage_store_edit_applier.hpp"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

int run(int argc, char** argv) {
    const auto started = std::filesystem::file_time_type::clock::now();
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tovel::server::server_help_requested(arguments)) {
        const std::string usage = tovel::server::server_usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    std::string problem;
    const auto options = tovel::server::parse_server_arguments(arguments, &problem);
    if (!options) {
        const std::string text = problem + "\n" + tovel::server::server_usage_text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 2;
    }
    // Blocked before any thread starts, so that every thread inherits the mask
    // and the signals are taken only by sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every open connection holds a descriptor: take all the system allows.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &descriptors);
    }

    tovel::server::ProjectServerConfig config;
    config.host = options->host;
    config.port = options->port;
    config.packages = options->packages;
    config.projects_root = options->projects_root;
    if (!options->token_file.empty()) config.token = tovel::server::read_token_file(options->token_file);
    // Tests that kill the server with edits only in the log hold the
    // background saves off through this variable, rather than racing them.
    tovel::server::EditLogFlushDelays delays;
    if (const char* held = std::getenv("TOVEL_EDIT_LOG_SAVE_DELAY_MS"); held != nullptr && *held != '\0') {
        delays.quiet = delays.age = delays.retry = std::chrono::milliseconds(std::strtoll(held, nullptr, 10));
    }
    config.edit_applier = std::make_shared<tovel::server::StageStoreEditApplier>(options->undo_budget_mb << 20,
                                                                                 options->edit_log, delays);
    // Edits a killed run acknowledged but had not written into the layers
    // yet go in before anything is served.
    const tovel::server::ProjectCatalog served(options->packages, options->projects_root);
    for (const auto& project : served.projects()) {
        // Temporaries of writes a killed run left half done: its writers'
        // own names only, and older than this start, so a writer of this
        // run (or one writing as it starts) keeps its file.
        (void)tovel::remove_stale_write_temporaries(project->root, started);
        const std::size_t applied = tovel::server::StageStoreEditApplier::recover_edit_logs(project->root);
        if (applied > 0) {
            std::fprintf(stderr, "tovel_project_server: applied %zu logged edits of %s\n", applied,
                         project->root.string().c_str());
        }
    }

    tovel::server::ProjectServer server(std::move(config));
    server.start();
    // Scratch checkouts of runs that were killed go before the server is
    // announced; this run's own go when run() is left, by a stop signal or
    // an error alike.
    std::vector<std::filesystem::path> roots;
    for (const auto& project : server.state().catalog.projects()) {
        roots.push_back(project->root);
        (void)tovel::remove_stale_scratch_checkouts(project->root);
    }
    // Readers of the project folders find this server through its note and
    // ask it to write logged edits into the files before they read them.
    struct ServerNotes {
        std::vector<std::filesystem::path> roots;
        std::string address;
        ~ServerNotes() {
            for (const auto& root : roots) tovel::remove_project_server_note(root, address);
        }
    } notes{roots, server.address()};
    for (const auto& root : notes.roots) tovel::write_project_server_note(root, notes.address);
    const tovel::OwnScratchCheckoutsCleanup scratch(std::move(roots));
    const std::string ready = "Project server listening on " + server.address() + "\n";
    std::fwrite(ready.data(), 1, ready.size(), stdout);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovel_project_server: %s\n", error.what());
        return 1;
    }
}
