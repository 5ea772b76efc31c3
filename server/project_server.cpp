/*
 * Starts and stops the whole server: one listening port whose connections the acceptor hands
 * either to the HTTP front end or, through the header guard, to gRPC. Both sides work on the one
 * ServerState, which start() builds first because they, the gRPC services and the folder watch's
 * listener all refer to it. start() opens the port last, once everything behind it runs. stop()
 * goes from the intake inwards, ending open streams before it shuts down what serves them.
 */
#include "server/project_server.hpp"
#include "server/http2_header_guard.hpp"

#include "server/connection_acceptor.hpp"
#include "server/grpc_services.hpp"
#include "server/http_front_end.hpp"
#include "server/project_files_beside.hpp"
#include "server/project_folder_watch.hpp"
#include "server/server_options.hpp"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/service_type.h>
#include <grpcpp/server_posix.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tovel::server {

namespace {

// A bound, listening socket for host:port; the port may be 0.
int listen_on(const std::string& host, int port, int& bound_port) {
    // Either address family will do, and the port is passed as digits, so no service name is
    // looked up.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const std::string where = join_host_port(host, port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        throw std::runtime_error("could not listen on " + where + ": " + gai_strerror(error));
    }
    std::string reason = "no address";
    int fd = -1;
    // Tries the resolved addresses in order and keeps the first that both binds and listens; fd
    // stays -1 while none has.
    for (addrinfo* candidate = found; candidate != nullptr && fd < 0; candidate = candidate->ai_next) {
        fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            // Read before close(), which may overwrite errno.
            reason = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) throw std::runtime_error("could not listen on " + where + ": " + reason);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Asks the socket for its port, since with port 0 the kernel chose one at bind.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound_port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

}  // namespace

ProjectServer::ProjectServer(ProjectServerConfig config) : config_(std::move(config)) {}

ProjectServer::~ProjectServer() { stop(); }

void ProjectServer::start() {
    // Without a token only a loopback host may be served; this is checked before anything is built
    // or opened.
    if (!is_loopback_host(config_.host) && config_.token.empty()) {
        throw std::runtime_error("a non-loopback address needs --token-file");
    }
    std::shared_ptr<EditApplier> editor = config_.edit_applier;
    // The state gets an applier in every case, so its users need not test for null.
    if (!editor) editor = std::make_shared<RefusingEditApplier>();
    state_ = std::make_unique<ServerState>(ProjectCatalog(config_.packages, config_.projects_root),
                                           BearerAuth(config_.token), config_.limits, std::move(editor));

    // Without a watch (the kernel's inotify instances all taken, say) the
    // server serves as before; files saved into a project by other programs
    // then reach its editors only when they open it again.
    try {
        // Runs on the watch's thread. The root is looked up among the projects served at that
        // moment, so changes in a project removed since are dropped.
        folders_ = std::make_unique<ProjectFolderWatch>([this](const std::filesystem::path& root,
                                                               const ProjectFolderWatch::Changes& changes) {
            for (const ServedProject* project : state_->catalog.projects()) {
                if (project->root == root) answer_files_changed_beside(*state_, *project, changes);
            }
        });
    } catch (const std::exception& error) {
        // folders_ stays null after this, which is why later uses test it first.
        std::fprintf(stderr, "tovel_project_server: files other programs save into projects go unseen: %s\n",
                     error.what());
    }
    if (folders_) {
        // Before any request can serve a project more.
        state_->catalog.on_added([this](const ServedProject& project) { folders_->watch(project.root); });
        // The listener set above hears only of projects added from now on; those the catalogue
        // read at construction are watched here.
        for (const ServedProject* project : state_->catalog.projects()) folders_->watch(project->root);
    }

    http_ = std::make_unique<HttpFrontEnd>(*state_, config_.http);
    http_->start();

    grpc::ServerBuilder builder;
    services_.push_back(make_runtime_update_service(*state_));
    services_.push_back(make_authoring_service(*state_));
    services_.push_back(make_tool_state_service(*state_));
    for (const auto& service : services_) builder.RegisterService(service.get());
    // Edits and control answers carry capsules and layer texts.
    builder.SetMaxReceiveMessageSize(64 * 1024 * 1024);
    // No port is given to the builder: gRPC gets its connections as descriptors from the guard.
    grpc_ = builder.BuildAndStart();
    if (!grpc_) throw std::runtime_error("could not start the gRPC services");

    int port = 0;
    const int listen_fd = listen_on(config_.host, config_.port, port);
    // Uses the port really bound: configured as 0 and given 40123 by the kernel, the address ends
    // in 40123.
    state_->address = join_host_port(config_.host, port);
    ConnectionAcceptor::Handoff handoff;
    // Every HTTP/2 connection reaches gRPC through the relay that bounds
    // its header blocks.
    http2_guard_ = std::make_unique<Http2HeaderGuard>([this](int fd) { grpc::AddInsecureChannelFromFd(grpc_.get(), fd); });
    http2_guard_->start();
    handoff.grpc = [this](int fd) { http2_guard_->adopt(fd); };
    handoff.http = [this](int fd) { http_->adopt(fd); };
    acceptor_ = std::make_unique<ConnectionAcceptor>(listen_fd, std::move(handoff), config_.silence_limit);
    // Comes last because the handoffs use http_, http2_guard_ and grpc_ as soon as a connection
    // arrives.
    acceptor_->start();
}

// Runs once: a second call, or one before start() built the state, returns at once. Each part is
// tested for null because start() may have thrown halfway, and the destructor still comes through
// here.
void ProjectServer::stop() {
    if (stopped_ || !state_) return;
    stopped_ = true;
    state_->stopping = true;
    // Ends the watch's thread, so its listener no longer touches the sessions closed below.
    if (folders_) folders_->stop();
    // No new connection is handed on while the parts behind the acceptor go down.
    if (acceptor_) acceptor_->stop();
    // Tool streams, runtime queues and control are closed before Shutdown(), so calls waiting on
    // them can end by themselves.
    state_->tools.close_all();
    for (const auto& session : state_->sessions.sessions()) {
        for (const RuntimeSubscription& runtime : session->runtimes()) runtime.queue->close();
    }
    state_->control.close();
    // Calls still open after two seconds are cancelled, so a stuck client cannot hold up the stop.
    if (grpc_) grpc_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    if (http2_guard_) http2_guard_->stop();
    if (http_) http_->stop();
}

}  // namespace tovel::server
