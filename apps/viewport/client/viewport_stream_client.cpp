#include "apps/viewport/client/viewport_stream_client.hpp"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "apps/viewport/client/viewport_input_lines.hpp"
#include "apps/viewport/lines/viewport_command_line.hpp"
#include "apps/viewport/lines/viewport_json_line.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;
using Stream = grpc::ClientReaderWriter<v1::ViewportEvent, v1::ViewportMessage>;

void write_line(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Copies the server's messages to `out` until the stream ends, then stops the
// main loop: the server's end of the stream ends the program even while no
// input arrives.
void read_messages(Stream& stream, std::FILE* out, std::atomic<bool>& stop, ViewportInputLines& input) {
    v1::ViewportMessage message;
    while (stream.Read(&message)) {
        const std::string line = viewport_message_to_json_line(message);
        if (!line.empty()) write_line(out, line);
    }
    stop.store(true);
    input.wake();
}

}  // namespace

int run_viewport_stream_client(const std::string& address, int input_fd, std::FILE* out, std::FILE* err) {
    ViewportInputLines input(input_fd);
    const std::shared_ptr<grpc::Channel> channel = grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
    const std::unique_ptr<v1::ViewportService::Stub> stub = v1::ViewportService::NewStub(channel);
    grpc::ClientContext context;
    const std::unique_ptr<Stream> stream = stub->StreamViewport(&context);

    std::atomic<bool> stop{false};
    std::thread reader;
    try {
        reader = std::thread(read_messages, std::ref(*stream), out, std::ref(stop), std::ref(input));
    } catch (const std::system_error& error) {
        // No input has been read yet: end the call that is already open and
        // report that the program could not start.
        context.TryCancel();
        (void)stream->Finish();
        std::fprintf(err, "StreamViewport failed: cannot start the stream reader: %s\n", error.what());
        return 1;
    }

    // Only a close line makes the final status not matter. A failed write
    // means the call is already over, broken or ended by the server, just as
    // when the reader stops the loop; which of the two notices first is a
    // race, so both report a failed call alike.
    bool ended_by_close = false;
    v1::ViewportEvent event;
    std::string error;
    for (;;) {
        const std::optional<std::string> line = input.next();
        if (!line || stop.load()) {
            stream->WritesDone();
            break;
        }
        if (!viewport_event_from_line(*line, event, error)) continue;
        if (event.has_close()) {
            (void)stream->Write(event);
            stream->WritesDone();
            ended_by_close = true;
            break;
        }
        if (!stream->Write(event)) break;
    }

    // The reader's last Read must be over before Finish: the two would
    // otherwise wait for the call's end on the same call at the same time.
    reader.join();
    const grpc::Status status = stream->Finish();
    if (!ended_by_close && !status.ok()) {
        std::fprintf(err, "StreamViewport failed: %s\n", status.error_message().c_str());
        std::fflush(err);
        return 1;
    }
    return 0;
}

}  // namespace tovel::client
