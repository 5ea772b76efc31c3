#include "server/http_connection.hpp"

#include "server/http_reply.hpp"
#include "server/http_route_table.hpp"
#include "server/http_routes.hpp"
#include "server/request_head.hpp"
#include "server/sign_in_limiter.hpp"
#include "server/upload_body.hpp"
#include "server/worker_pool.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/system/error_code.hpp>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tovel::server {

namespace asio = boost::asio;
namespace beast_http = boost::beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

// The unit of progress a body or a response must make within the transfer deadline.
constexpr std::size_t kTransferChunk = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// After a refusal the rest of the request is read and dropped (up to this
// much), so that closing does not reset the connection before the client has
// read the refusal.
constexpr std::size_t kLingerBytes = std::size_t{16} << 20;

struct Endpoints {
    std::string remote_ip;
    int remote_port = 0;
    std::string local_ip;
    int local_port = 0;
};

std::string_view std_view(boost::beast::string_view text) { return {text.data(), text.size()}; }

std::string refusal_text(int status, std::string_view code, std::string_view message, std::string_view extra_headers,
                         bool head_only, bool keep_alive) {
    const std::string body = failure_json(code, message);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " ";
    text += std_view(beast_http::obsolete_reason(beast_http::int_to_status(static_cast<unsigned>(status))));
    text += "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    text += extra_headers;
    text += "\r\n";
    if (!head_only) text += body;
    return text;
}

std::string_view path_of(boost::beast::string_view target) {
    const std::string_view text = std_view(target);
    return text.substr(0, text.find('?'));
}

// The path of a raw head's request line ("" when it does not read).
std::string_view request_line_path(std::string_view head) {
    const std::size_t start = head.find(' ');
    if (start == std::string_view::npos) return {};
    const std::size_t end = head.find_first_of(" ?\r\n", start + 1);
    return head.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
}

// The body the parser fills: in memory for every route but the uploads,
// whose bytes go straight into their StreamedUpload's file as they arrive.
struct RequestBody {
    struct value_type {
        std::string text;
        std::shared_ptr<StreamedUpload> upload;  // set once the head is read
        std::string failure;                     // why the upload's file took no more bytes
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(beast_http::header<isRequest, Fields>& /*head*/, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& /*length*/, ErrorCode& error) { error = {}; }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, ErrorCode& error) {
            error = {};
            std::size_t taken = 0;
            for (auto part = asio::buffer_sequence_begin(buffers); part != asio::buffer_sequence_end(buffers);
                 ++part) {
                const asio::const_buffer buffer = *part;
                const std::string_view bytes(static_cast<const char*>(buffer.data()), buffer.size());
                if (!body_.upload) {
                    body_.text.append(bytes);
                } else {
                    try {
                        body_.upload->append(bytes);
                    } catch (const std::exception& failure) {
                        body_.failure = failure.what();
                        error = boost::system::errc::make_error_code(boost::system::errc::io_error);
                        return taken;
                    }
                }
                taken += bytes.size();
            }
            return taken;
        }

        void finish(ErrorCode& error) { error = {}; }

    private:
        value_type& body_;
    };
};

using Request = beast_http::request<RequestBody>;

class Connection;

// The in-memory stream one complete request is processed over: the route
// table reads the request from it and writes the response through it into
// the connection's output.
class RequestStream final : public httplib::Stream {
public:
    RequestStream(std::string request, Connection& connection)
        : request_(std::move(request)), connection_(connection) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t count = std::min(size, request_.size() - read_);
        std::memcpy(ptr, request_.data() + read_, count);
        read_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string request_;
    std::size_t read_ = 0;
    Connection& connection_;
};

// Body bytes taken from the front end's shared count; given back when the
// hold goes (the route is done with the body, or the request was refused).
class BodyHold {
public:
    explicit BodyHold(std::atomic<std::size_t>& held) : held_(held) {}
    ~BodyHold() { release(); }
    BodyHold(const BodyHold&) = delete;
    BodyHold& operator=(const BodyHold&) = delete;

    // False, taking nothing, when `bytes` more would pass `cap`.
    bool take(std::size_t bytes, std::size_t cap) {
        std::size_t now = held_.load();
        do {
            if (bytes > cap || now > cap - bytes) return false;
        } while (!held_.compare_exchange_weak(now, now + bytes));
        bytes_ += bytes;
        return true;
    }
    void release() {
        if (bytes_ > 0) held_.fetch_sub(bytes_);
        bytes_ = 0;
    }
    // Moves what this holds into a new hold, leaving this one empty.
    std::shared_ptr<BodyHold> hand_over() {
        auto other = std::make_shared<BodyHold>(held_);
        other->bytes_ = std::exchange(bytes_, 0);
        return other;
    }

private:
    std::atomic<std::size_t>& held_;
    std::size_t bytes_ = 0;
};

// Everything but the output queue lives on the connection's strand; the
// worker running its request reaches only the output queue (through the
// mutex) and posts back to the strand.
class Connection final : public HttpConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpConnectionShared& shared, std::uint64_t serial, tcp::socket socket, Endpoints endpoints)
        : shared_(shared), serial_(serial), socket_(std::move(socket)), timer_(socket_.get_executor()),
          write_timer_(socket_.get_executor()), endpoints_(std::move(endpoints)) {}

    void start() override {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            if (self->refuse_at_start_) {
                self->refuse(503, "server_busy", "too many open connections", "", Ending::linger);
                return;
            }
            self->read_head();
        });
    }
    void close_soon() override {
        condemned_ = true;
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
    }
    void close_now() override { close(); }
    void close_after_response() override {
        condemned_ = true;
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->phase_ == Phase::idle) {
                self->close();
            } else {
                self->close_after_response_ = true;
            }
        });
    }
    void refuse_at_start() override { refuse_at_start_ = true; }
    [[nodiscard]] Phase phase() const override { return phase_.load(); }
    [[nodiscard]] bool condemned() const override { return condemned_.load(); }

    // The output side, called by the worker through RequestStream.
    [[nodiscard]] bool writable() const { return !dead_.load(); }
    // A route's reply goes out as the client takes it: the route waits
    // while this connection, or all of them together, hold their most of
    // unsent bytes, so a large blob to readers that do not read costs
    // bounded memory (and the file is read no further meanwhile).
    ssize_t write_output(const char* bytes, std::size_t count) {
        std::unique_lock lock(out_mutex_);
        if (!out_dead_ && output_full_locked()) {
            // At most half of the workers may wait for slow readers: a reader
            // that would take one more is cut at once, so readers can never
            // hold every worker.
            const std::size_t may_wait = std::max<std::size_t>(1, shared_.limits.workers / 2);
            bool drained = false;
            if (shared_.workers_waiting_for_readers.fetch_add(1) < may_wait) {
                // Pushed out first: what is pending may be below a slice.
                post_flush_locked();
                // Room made by other connections is announced under their
                // own locks, so a wake-up can slip past: the wait looks
                // again every few milliseconds until its deadline.
                const auto deadline = std::chrono::steady_clock::now() + shared_.limits.transfer_deadline;
                while (!(drained = out_dead_ || !output_full_locked()) && std::chrono::steady_clock::now() < deadline) {
                    shared_.reply_taken.wait_until(
                        lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
                }
            }
            shared_.workers_waiting_for_readers.fetch_sub(1);
            if (!drained || out_dead_) {
                // Cut: the connection and all it holds go now, not after
                // the rest of the reply has waited out its deadline.
                cut_locked();
                return -1;
            }
        }
        if (out_dead_) return -1;
        append_output_locked(std::string_view(bytes, count));
        // Small responses go out in one piece once the route is done.
        if (pending_.size() >= kTransferChunk) post_flush_locked();
        return static_cast<ssize_t>(count);
    }
    const Endpoints& endpoints() const { return endpoints_; }

private:
    enum class Ending { keep_alive, close, linger };

    bool output_full_locked() const {
        return unsent_ >= shared_.limits.max_unsent_reply_bytes_per_connection ||
               shared_.unsent_reply_bytes.load() >= shared_.limits.max_unsent_reply_bytes;
    }
    void append_output_locked(std::string_view bytes) {
        pending_.append(bytes);
        unsent_ += bytes.size();
        shared_.unsent_reply_bytes.fetch_add(bytes.size());
    }
    // `bytes` went to the socket (or are dropped with the connection).
    void output_taken_locked(std::size_t bytes) {
        bytes = std::min(bytes, unsent_);
        unsent_ -= bytes;
        shared_.unsent_reply_bytes.fetch_sub(bytes);
        shared_.reply_taken.notify_all();
    }
    // The output is dead from now on and holds nothing; the connection
    // closes on its strand.
    void cut_locked() {
        if (!out_dead_) {
            out_dead_ = true;
            output_taken_locked(unsent_);
            std::string().swap(pending_);
        }
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

    void post_flush_locked() {
        if (flush_posted_) return;
        flush_posted_ = true;
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->flush(); });
    }

    void arm(asio::steady_timer& timer, std::uint64_t& generation, std::chrono::milliseconds after) {
        const std::uint64_t armed = ++generation;
        timer.expires_after(after);
        timer.async_wait([self = shared_from_this(), &generation, armed](const ErrorCode& error) {
            if (error || armed != generation || self->closed_) return;
            self->on_deadline();
        });
    }
    void disarm(std::uint64_t& generation) { ++generation; }

    void on_deadline() {
        switch (phase_.load()) {
        case Phase::head:
        case Phase::body:
            refuse(408, "request_timeout", "the request did not arrive in time", "", Ending::linger);
            return;
        case Phase::idle:
        case Phase::handling:
        case Phase::finishing:
        case Phase::closing:
            close();
            return;
        }
    }

    void read_more() {
        if (reading_ || closed_) return;
        reading_ = true;
        socket_.async_read_some(asio::buffer(read_buffer_),
                                [self = shared_from_this()](const ErrorCode& error, std::size_t count) {
                                    self->on_read(error, count);
                                });
    }

    void on_read(const ErrorCode& error, std::size_t count) {
        reading_ = false;
        if (closed_) return;
        if (error) {
            close();
            return;
        }
        if (phase_ == Phase::closing) {
            lingered_ += count;
            if (lingered_ > kLingerBytes) {
                close();
            } else {
                read_more();
            }
            return;
        }
        in_.append(read_buffer_.data(), count);
        if (phase_ == Phase::body) {
            read_body();
        } else {
            read_head();
        }
    }

    void read_head() {
        if (in_.empty() && served_any_) {
            phase_ = Phase::idle;
            if (!idle_clock_running_) {
                idle_clock_running_ = true;
                arm(timer_, timer_generation_, shared_.limits.idle_keep_alive);
            }
        } else {
            phase_ = Phase::head;
            idle_clock_running_ = false;
            if (!head_clock_running_) {
                // The first request's clock starts at the hand-over: its
                // first bytes have already arrived.
                head_clock_running_ = true;
                arm(timer_, timer_generation_, shared_.limits.head_deadline);
            }
        }
        if (const auto end = request_head_end(in_, head_searched_)) {
            on_head(*end);
            return;
        }
        if (has_bare_line_feed(in_, head_searched_)) {
            refuse(400, "bad_request", "the lines of the request head must end in CR LF", "", Ending::linger);
            return;
        }
        head_searched_ = in_.size();
        if (in_.size() > shared_.limits.max_head_bytes) {
            refuse(431, "request_header_fields_too_large", "the request head is larger than 64 KiB", "",
                   Ending::linger);
            return;
        }
        read_more();
    }

    void on_head(std::size_t end) {
        const std::string_view head(in_.data(), end);
        head_clock_running_ = false;
        head_searched_ = 0;
        if (end > shared_.limits.max_head_bytes) {
            refuse(431, "request_header_fields_too_large", "the request head is larger than 64 KiB", "",
                   Ending::linger);
            return;
        }
        if (!fields_are_well_formed(head)) {
            refuse(400, "bad_request", "a header line of the request is not a field", "", Ending::linger);
            return;
        }
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.max_head_bytes + 1));
        // The limit must be known before the head is parsed (the parser checks
        // a declared length as it reads it), so the path comes from the raw
        // request line.
        uploading_ = takes_file_upload(request_line_path(head));
        parser_->body_limit(uploading_ ? shared_.limits.max_upload_body_bytes : shared_.limits.max_body_bytes);
        ErrorCode error;
        parser_->put(asio::buffer(head.data(), head.size()), error);
        if (error == beast_http::error::body_limit) {
            // The declared length alone decides: no byte of the body is read.
            refuse(413, "payload_too_large", "the request body is larger than this endpoint takes", "",
                   Ending::linger);
            return;
        }
        if (error == beast_http::error::header_limit) {
            refuse(431, "request_header_fields_too_large", "the request head is larger than 64 KiB", "",
                   Ending::linger);
            return;
        }
        if (error || !parser_->is_header_done()) {
            refuse(400, "bad_request", "the request head does not read", "", Ending::linger);
            return;
        }
        const auto& request = parser_->get();
        if (refused_for_field_count()) return;
        head_only_ = request.method() == beast_http::verb::head;
        const std::string_view path = path_of(request.target());
        if (shared_.state.auth.enabled() && !is_open_auth_path(path)) {
            // The raw bytes, not the parser's value: a parser trims trailing
            // blanks, and "<token> " must not pass for the token.
            const auto authorization = raw_field_value(head, "Authorization");
            if (!shared_.state.auth.allows(authorization.value_or(std::string_view()))) {
                const Ending ending = parser_->is_done() && request.keep_alive() ? Ending::keep_alive : Ending::linger;
                in_.erase(0, end);
                refuse(401, "login_required", "sign in to this project server", "", ending);
                return;
            }
        }
        const bool expects_continue = request[beast_http::field::expect] == "100-continue";
        if (uploading_) {
            const httplib::Request view = route_view_of_head(request);
            if (upload_refused_from_head(view)) {
                // Its route refuses it whatever the body holds: answered
                // from the head, and not one byte of the body is read.
                in_.erase(0, end);
                dispatch_without_body();
                return;
            }
            // Never held: the bytes go to a file as they come, so the
            // memory held for bodies does not count them.
            parser_->get().body().upload = open_upload_spool(view, shared_.state);
        } else if (const auto declared = parser_->content_length(); declared && *declared > 0) {
            // Taken before any body byte is read, like the route's own limit.
            if (!body_hold_.take(static_cast<std::size_t>(*declared), shared_.limits.max_held_body_bytes)) {
                refuse_held_body(static_cast<std::size_t>(*declared));
                return;
            }
        }
        in_.erase(0, end);
        phase_ = Phase::body;
        body_bytes_ = 0;
        chunk_start_ = 0;
        if (!parser_->is_done()) {
            arm(timer_, timer_generation_, shared_.limits.transfer_deadline);
            if (expects_continue && in_.empty()) {
                std::lock_guard lock(out_mutex_);
                append_output_locked("HTTP/1.1 100 Continue\r\n\r\n");
                post_flush_locked();
            }
        }
        read_body();
    }

    bool refused_for_field_count() {
        const auto& fields = parser_->get();
        if (static_cast<std::size_t>(std::distance(fields.begin(), fields.end())) <= shared_.limits.max_header_fields) {
            return false;
        }
        refuse(431, "request_header_fields_too_large", "the request has more than 100 header fields", "",
               Ending::linger);
        return true;
    }

    void read_body() {
        while (!parser_->is_done() && !in_.empty()) {
            ErrorCode error;
            const std::size_t used = parser_->put(asio::buffer(in_), error);
            if (error == beast_http::error::need_more) error = {};
            if (error == beast_http::error::body_limit) {
                refuse(413, "payload_too_large", "the request body is larger than this endpoint takes", "",
                       Ending::linger);
                return;
            }
            if (error && !parser_->get().body().failure.empty()) {
                refuse(500, "upload_failed", "the upload could not be stored: " + parser_->get().body().failure, "",
                       Ending::linger);
                return;
            }
            if (error) {
                refuse(400, "bad_request", "the request body does not read", "", Ending::linger);
                return;
            }
            in_.erase(0, used);
            body_bytes_ += used;
            // A chunked body declares no length: it is counted as it comes
            // (a little over, with the chunk lines).
            if (!uploading_ && !parser_->content_length() && used > 0 &&
                !body_hold_.take(used, shared_.limits.max_held_body_bytes)) {
                refuse_held_body(body_bytes_);
                return;
            }
            if (used == 0) break;
        }
        if (parser_->is_done()) {
            disarm(timer_generation_);
            // A chunked body's trailer fields join the head's.
            if (refused_for_field_count()) return;
            dispatch();
            return;
        }
        // The parser takes body bytes as they come but waits for the whole
        // line of a chunk size (with its extensions) or of a trailer field:
        // without this bound a client could grow `in_` without end, and
        // quickly enough that no deadline would stop it.
        if (in_.size() > shared_.limits.max_head_bytes) {
            refuse(400, "bad_request", "a chunk line or trailer of the request body is too long", "", Ending::linger);
            return;
        }
        if (body_bytes_ - chunk_start_ >= kTransferChunk) {
            chunk_start_ = body_bytes_;
            arm(timer_, timer_generation_, shared_.limits.transfer_deadline);
        }
        read_more();
    }

    // The complete request, rewritten for the route table: the body decoded
    // with its length, and a Range header only where a route serves bytes.
    std::string forwarded_request(const Request& request, bool keep_range) const {
        const std::string& body = request.body().text;
        std::string text;
        text.reserve(1024 + body.size());
        text += std_view(request.method_string());
        text += ' ';
        text += std_view(request.target());
        text += request.version() == 10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
        for (const auto& field : request) {
            switch (field.name()) {
            case beast_http::field::content_length:
            case beast_http::field::transfer_encoding:
            case beast_http::field::expect:
                continue;
            case beast_http::field::range:
                if (!keep_range) continue;
                break;
            default:
                break;
            }
            text += std_view(field.name_string());
            text += ": ";
            text += std_view(field.value());
            text += "\r\n";
        }
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        text += body;
        return text;
    }

    // What the upload routes need to know where a body goes, before it
    // comes: the path, the query items and the fields.
    static httplib::Request route_view_of_head(const Request& request) {
        httplib::Request view;
        view.method = std::string(std_view(request.method_string()));
        view.target = std::string(std_view(request.target()));
        const std::string_view target = view.target;
        const std::size_t query = target.find('?');
        view.path = httplib::detail::decode_url(std::string(target.substr(0, query)), false);
        if (query != std::string_view::npos) {
            httplib::detail::parse_query_text(std::string(target.substr(query + 1)), view.params);
        }
        for (const auto& field : request) {
            view.headers.emplace(std::string(std_view(field.name_string())), std::string(std_view(field.value())));
        }
        return view;
    }

    void dispatch() {
        const auto& request = parser_->get();
        const bool keep_alive = request.keep_alive();
        const std::string_view path = path_of(request.target());
        if (is_sign_in_attempt(std_view(request.method_string()), path)) {
            if (const auto wait = shared_.sign_in.admit(endpoints_.remote_ip)) {
                refuse(429, "too_many_requests", "too many sign-in attempts from this address; try again later",
                       "Retry-After: " + std::to_string(wait->count()) + "\r\n",
                       keep_alive ? Ending::keep_alive : Ending::close);
                return;
            }
        }
        std::string text = forwarded_request(request, serves_byte_ranges(path));
        std::shared_ptr<StreamedUpload> upload = std::move(parser_->get().body().upload);
        parser_.reset();
        phase_ = Phase::handling;
        // The body now lives in `text`: it counts until the route is done
        // (given back by run_route, or with the task when it never runs).
        // An upload's file goes with the task: unless the route installs
        // it, it is removed when the task is done (or dropped).
        const bool posted = shared_.workers.try_post([self = shared_from_this(), text = std::move(text), keep_alive,
                                                      hold = body_hold_.hand_over(),
                                                      upload = std::move(upload)]() mutable {
            self->run_route(text, !keep_alive, *hold, upload);
        });
        if (!posted) refuse(503, "server_busy", "the server is busy; try again", "Retry-After: 1\r\n", Ending::close);
    }

    // The request as its head says, with no body, to a route that answers
    // it from the head; the connection then drops what the client still
    // sends for a while and closes.
    void dispatch_without_body() {
        std::string text = forwarded_request(parser_->get(), false);
        parser_.reset();
        phase_ = Phase::handling;
        linger_after_response_ = true;
        const bool posted = shared_.workers.try_post([self = shared_from_this(), text = std::move(text),
                                                      hold = body_hold_.hand_over()]() mutable {
            std::shared_ptr<StreamedUpload> none;
            self->run_route(text, true, *hold, none);
        });
        if (!posted) refuse(503, "server_busy", "the server is busy; try again", "Retry-After: 1\r\n", Ending::linger);
    }

    // On a worker.
    void run_route(const std::string& text, bool close_connection, BodyHold& hold,
                   std::shared_ptr<StreamedUpload>& upload) {
        RequestStream stream(text, *this);
        bool connection_closed = close_connection;
        bool written = false;
        try {
            const StreamedUploadScope scope(upload.get());
            written = shared_.routes.answer(stream, close_connection, connection_closed);
        } catch (const std::exception&) {
            written = false;  // the route table answers handler exceptions itself; this is the stream failing
        }
        // A file the route did not install is gone before the reply ends.
        upload.reset();
        // Given back before the end of the reply goes out: a client that has
        // its answer may send the next body at once and find room for it
        // (the copies of the body still alive go as run_route returns).
        hold.release();
        std::lock_guard lock(out_mutex_);
        response_done_ = true;
        close_when_done_ = connection_closed || !written;
        post_flush_locked();
    }

    // A body that would take the bytes held by all connections past their
    // limit: one larger than the limit itself can never be taken (413), a
    // smaller one can once others are done (503, try again).
    void refuse_held_body(std::size_t bytes) {
        if (bytes > shared_.limits.max_held_body_bytes) {
            refuse(413, "payload_too_large", "the request body is larger than this server holds at once", "",
                   Ending::linger);
        } else {
            refuse(503, "server_busy", "the server holds too many request bodies at once; try again",
                   "Retry-After: 1\r\n", Ending::linger);
        }
    }

    // A refusal written by the front end itself. `linger`: the rest of the
    // request is unread; it is read and dropped after the reply, then closed.
    void refuse(int status, std::string_view code, std::string_view message, const std::string& extra_headers,
                Ending ending) {
        disarm(timer_generation_);
        const std::string text =
            refusal_text(status, code, message, extra_headers, head_only_, ending == Ending::keep_alive);
        {
            std::lock_guard lock(out_mutex_);
            append_output_locked(text);
            if (ending != Ending::linger) {
                response_done_ = true;
                close_when_done_ = ending == Ending::close;
            }
            post_flush_locked();
        }
        parser_.reset();
        body_hold_.release();
        if (ending == Ending::linger) {
            phase_ = Phase::closing;
            in_.clear();
            linger_ = true;
        } else {
            phase_ = Phase::handling;
        }
    }

    void flush() {
        if (closed_ || writing_) return;
        bool last = false;
        {
            std::lock_guard lock(out_mutex_);
            flush_posted_ = false;
            sending_.clear();
            sending_.swap(pending_);
            if (response_done_) {
                last = true;
                response_done_ = false;
                close_after_response_ = close_after_response_ || close_when_done_;
            }
        }
        // Set before the last bytes can reach the client, so that a client
        // that has its whole response finds the connection idle.
        if (last && phase_ == Phase::handling) phase_ = Phase::finishing;
        if (!sending_.empty()) {
            writing_ = true;
            sent_ = 0;
            write_slice();
            return;
        }
        if (phase_ == Phase::closing && linger_) {
            linger_ = false;
            drop_the_rest();
            return;
        }
        if (phase_ == Phase::finishing) finish_response();
    }

    // The reply is out; what the client still sends is read and dropped
    // until it stops, kLingerBytes pass or the deadline, then the connection
    // closes (closing at once could reset it before the client read the reply).
    void drop_the_rest() {
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        arm(timer_, timer_generation_, shared_.limits.transfer_deadline);
        read_more();
    }

    // The deadline is for each slice, so a slow but steady reader of a large
    // body is served while one that stops reading is cut.
    void write_slice() {
        const std::size_t slice = std::min(kTransferChunk, sending_.size() - sent_);
        arm(write_timer_, write_generation_, shared_.limits.transfer_deadline);
        asio::async_write(socket_, asio::buffer(sending_.data() + sent_, slice),
                          [self = shared_from_this()](const ErrorCode& error, std::size_t written) {
                              self->disarm(self->write_generation_);
                              {
                                  std::lock_guard lock(self->out_mutex_);
                                  if (!self->out_dead_) self->output_taken_locked(written);
                              }
                              if (error) {
                                  self->writing_ = false;
                                  self->close();
                                  std::string().swap(self->sending_);
                                  return;
                              }
                              self->sent_ += written;
                              if (self->sent_ < self->sending_.size()) {
                                  self->write_slice();
                                  return;
                              }
                              self->writing_ = false;
                              self->flush();
                          });
    }

    void finish_response() {
        head_only_ = false;
        served_any_ = true;
        release_large_buffers();
        if (linger_after_response_) {
            linger_after_response_ = false;
            phase_ = Phase::closing;
            in_.clear();
            drop_the_rest();
            return;
        }
        if (close_after_response_) {
            close();
            return;
        }
        read_head();
    }

    // A keep-alive connection that once carried a large request head or
    // response would otherwise hold its buffers (up to megabytes) for as long
    // as it stays.
    void release_large_buffers() {
        if (in_.empty() && in_.capacity() > kReadChunk) std::string().swap(in_);
        if (sending_.capacity() > kTransferChunk) std::string().swap(sending_);
        std::lock_guard lock(out_mutex_);
        if (pending_.empty() && pending_.capacity() > kTransferChunk) std::string().swap(pending_);
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        // A body cut short: its upload's file goes before the client can
        // see the connection end.
        parser_.reset();
        {
            std::lock_guard lock(out_mutex_);
            out_dead_ = true;
            // Whatever it still counts, even bytes a refusal added after a
            // route was cut: a closed connection holds none of the total.
            output_taken_locked(unsent_);
            std::string().swap(pending_);
        }
        // A write in flight still reads its slice; it is freed when the
        // write ends (cancelled by the close below).
        if (!writing_) std::string().swap(sending_);
        dead_ = true;
        shared_.reply_taken.notify_all();
        disarm(timer_generation_);
        disarm(write_generation_);
        timer_.cancel();
        write_timer_.cancel();
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        phase_ = Phase::closing;
        shared_.forget(serial_);
    }

    HttpConnectionShared& shared_;
    const std::uint64_t serial_;
    tcp::socket socket_;
    asio::steady_timer timer_;        // head, body, idle and linger deadlines
    asio::steady_timer write_timer_;  // the response's progress
    std::uint64_t timer_generation_ = 0;
    std::uint64_t write_generation_ = 0;
    const Endpoints endpoints_;
    std::atomic<Phase> phase_{Phase::head};
    std::atomic<bool> condemned_{false};
    std::atomic<bool> dead_{false};
    bool refuse_at_start_ = false;  // set before start()

    // Strand only.
    std::array<char, kReadChunk> read_buffer_{};
    std::string in_;  // read and not yet parsed
    std::size_t head_searched_ = 0;
    bool head_clock_running_ = false;
    bool idle_clock_running_ = false;
    std::optional<beast_http::request_parser<RequestBody>> parser_;
    bool uploading_ = false;  // the request's body goes to a file
    std::size_t body_bytes_ = 0;
    std::size_t chunk_start_ = 0;
    BodyHold body_hold_{shared_.held_body_bytes};  // the body being read
    std::size_t lingered_ = 0;
    bool head_only_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool linger_ = false;
    bool linger_after_response_ = false;  // the request's body was never read
    bool served_any_ = false;
    bool close_after_response_ = false;
    bool closed_ = false;
    std::string sending_;
    std::size_t sent_ = 0;

    // Shared with the worker.
    std::mutex out_mutex_;
    std::string pending_;
    std::size_t unsent_ = 0;  // of pending_ and sending_: written by the route, not yet taken by the socket
    bool response_done_ = false;    // the whole response is in `pending_`
    bool close_when_done_ = false;  // and the connection ends with it
    bool out_dead_ = false;
    bool flush_posted_ = false;
};

bool RequestStream::is_writable() const { return connection_.writable(); }

ssize_t RequestStream::write(const char* ptr, size_t size) { return connection_.write_output(ptr, size); }

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = connection_.endpoints().remote_ip;
    port = connection_.endpoints().remote_port;
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = connection_.endpoints().local_ip;
    port = connection_.endpoints().local_port;
}

}  // namespace

std::shared_ptr<HttpConnection> make_http_connection(HttpConnectionShared& shared, std::uint64_t serial,
                                                     tcp::socket socket) {
    Endpoints endpoints;
    ErrorCode error;
    socket.set_option(tcp::no_delay(true), error);
    const auto remote = socket.remote_endpoint(error);
    if (!error) {
        endpoints.remote_ip = remote.address().to_string();
        endpoints.remote_port = remote.port();
    }
    const auto local = socket.local_endpoint(error);
    if (!error) {
        endpoints.local_ip = local.address().to_string();
        endpoints.local_port = local.port();
    }
    return std::make_shared<Connection>(shared, serial, std::move(socket), std::move(endpoints));
}

}  // namespace tovel::server
