#include "apps/viewport/server/viewport_server_program.hpp"

#include "apps/viewport/server/live_surfaces.hpp"
#include "apps/viewport/server/viewport_server_options.hpp"
#include "apps/viewport/server/viewport_service.hpp"

#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

namespace tovel::viewport {

namespace {

// How long a parent-less server lets running sessions end by themselves
// before it cancels them.
constexpr auto kOrphanGrace = std::chrono::seconds(2);

} // namespace

int run_viewport_server(const std::vector<std::string>& arguments) {
    if (viewport_server_help_requested(arguments)) {
        std::cout << viewport_server_usage_text() << std::flush;
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const ViewportServerArguments parsed = parse_viewport_server_arguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << parsed.error << "\n" << std::flush;
        return 2;
    }
    const ViewportServerOptions& options = parsed.options;
    unlink_live_surfaces_on_terminating_signals();

    ViewportServiceImpl service;
    grpc::ServerBuilder builder;
    // Without this a second server could bind the same port through
    // SO_REUSEPORT and take half of the connections.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    int bound_port = 0;
    builder.AddListeningPort(options.address, grpc::InsecureServerCredentials(), &bound_port);
    builder.RegisterService(&service);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || bound_port == 0) {
        std::cerr << "Failed to start viewport server on " << options.address << "\n" << std::flush;
        return 1;
    }
    // Port 0 asks the system for one: the line names the port taken.
    const std::string listening = options.address.substr(0, options.address.rfind(':') + 1) + std::to_string(bound_port);
    std::cout << "Viewport server listening on " << listening << "\n" << std::flush;

    std::atomic<bool> running{options.parent_pid > 0};
    std::thread watch;
    if (options.parent_pid > 0) {
        watch = std::thread([&] {
            while (running.load(std::memory_order_acquire)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                if (!running.load(std::memory_order_acquire)) return;
                if (::getppid() != options.parent_pid) {
                    std::cerr << "Viewport parent exited; shutting down\n" << std::flush;
                    // A peer that never closes its stream must not keep an
                    // orphaned server, its GPU context and its shared memory
                    // alive: after the grace the remaining calls are cancelled.
                    server->Shutdown(std::chrono::system_clock::now() + kOrphanGrace);
                    return;
                }
            }
        });
    }
    server->Wait();
    running.store(false, std::memory_order_release);
    if (watch.joinable()) watch.join();
    return 0;
}

} // namespace tovel::viewport
