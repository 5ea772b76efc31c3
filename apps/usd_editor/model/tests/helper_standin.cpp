// A stand-in for the editor's helper programs. What it does is chosen by
// EDITOR_STANDIN_MODE; with EDITOR_STANDIN_RECORD set it appends its arguments,
// its TOVEL_AUTH_TOKEN and every input line to that file.
//
// Mode "scripted" answers each command with the next line of the file named
// by EDITOR_STANDIN_SCRIPT (the position is kept beside it, so a fresh
// process goes on where the last one stopped); a script line "EXIT <code>"
// ends the process without answering, "OVERSIZED" answers one line longer
// than the editor's reply limit, "AWAIT <file>\t<line>" answers <line> once
// <file> exists.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string mode() {
    const char* value = std::getenv("EDITOR_STANDIN_MODE");
    return value != nullptr ? value : "record";
}

void record(const std::string& line) {
    const char* file = std::getenv("EDITOR_STANDIN_RECORD");
    if (file == nullptr) return;
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

// The line as a JSON string's content: the edit lines carry TABs.
std::string escaped(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\t') out += "\\t";
        else if (c == '"' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

void reply(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int inspector(const std::string& kind) {
    if (kind == "inspector-exit3") {
        std::fputs("OpenUSD could not open scene\n", stderr);
        return 3;
    }
    if (kind == "inspector-nonjson") {
        reply("this is not json\n");
        return 0;
    }
    if (kind == "inspector-deep") {
        std::string text = R"({"sceneUri":"deep","rootPrims":[)";
        constexpr int kDepth = 100000;
        for (int i = 0; i < kDepth; ++i) text += R"({"path":"/p","name":"p","typeName":"","parent":"","active":true,"children":[)";
        for (int i = 0; i < kDepth; ++i) text += "]}";
        text += "]}";
        reply(text);
        return 0;
    }
    if (kind == "inspector-block") {
        record("pid:" + std::to_string(::getpid()));
        for (;;) ::pause();  // until the editor stops it
    }
    if (kind == "inspector-ignore-term") {
        ::signal(SIGTERM, SIG_IGN);
        record("pid:" + std::to_string(::getpid()));
        for (;;) ::pause();  // only SIGKILL ends it
    }
    return 2;
}

// The next script line; "EXIT 3" when the script is used up.
std::string nextScriptLine() {
    const char* script = std::getenv("EDITOR_STANDIN_SCRIPT");
    if (script == nullptr) return "EXIT 3";
    const std::string positionFile = std::string(script) + ".position";
    std::size_t position = 0;
    {
        std::ifstream in(positionFile);
        in >> position;
    }
    std::ifstream in(script);
    std::string line;
    for (std::size_t i = 0; i <= position; ++i) {
        if (!std::getline(in, line)) return "EXIT 3";
    }
    std::ofstream(positionFile, std::ios::trunc) << position + 1;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = mode();
    if (kind.rfind("inspector-", 0) == 0) return inspector(kind);
    record("pid:" + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) record(std::string("arg:") + argv[i]);
    const char* token = std::getenv("TOVEL_AUTH_TOKEN");
    record(std::string("token:") + (token != nullptr ? token : "<unset>"));
    if (kind == "hold") {
        // A run that lasts until the test lets it end by creating the file
        // "<record>.release".
        const char* file = std::getenv("EDITOR_STANDIN_RECORD");
        const std::string release = std::string(file != nullptr ? file : "/tmp/standin") + ".release";
        while (!std::ifstream(release)) ::usleep(1000);
        return 0;
    }
    bool oneShot = false;
    for (int i = 1; i < argc; ++i) oneShot = oneShot || std::string(argv[i]) == "--json";
    if (oneShot) {
        // A one-shot edit client run: its arguments in a file of their own
        // (a warm helper may be recording at the same time), one reply on
        // standard output.
        if (const char* file = std::getenv("EDITOR_STANDIN_RECORD")) {
            std::ofstream out(std::string(file) + ".oneshot", std::ios::app);
            for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        }
        if (kind == "reject-one-shot") {
            reply(R"({"accepted":false,"revision":0,"message":"layer refused"})" "\n");
            return 1;
        }
        reply(R"({"accepted":true,"revision":9,"message":"layer ok"})" "\n");
        return 0;
    }
    if (kind == "ignore-term") ::signal(SIGTERM, SIG_IGN);
    std::string line;
    while (std::getline(std::cin, line)) {
        record("line:" + line);
        if (line == "quit") return 0;
        if (line == "ping") {
            if (kind == "unknown-ping") reply(R"({"accepted":false,"revision":0,"message":"unknown stdio command: ping"})" "\n");
            else if (kind == "not-ready") reply(R"({"accepted":false,"revision":0,"message":"live edit connection is not ready"})" "\n");
            else if (kind == "ignore-term") continue;  // never answers: the editor must stop it
            else reply(R"({"accepted":true,"revision":0,"message":"ready"})" "\n");
            continue;
        }
        if (kind == "scripted") {
            const std::string next = nextScriptLine();
            if (next.rfind("EXIT ", 0) == 0) {
                record("exit");
                std::fputs("fatal: scripted exit\n", stderr);
                return std::atoi(next.c_str() + 5);
            }
            std::string answer = next;
            if (answer.rfind("AWAIT ", 0) == 0) {
                // "AWAIT <file>\t<line>": the answer waits until the test
                // makes the file, so an edit can be held in flight.
                const std::size_t tab = answer.find('\t');
                const std::string file = answer.substr(6, tab - 6);
                answer = tab == std::string::npos ? std::string() : answer.substr(tab + 1);
                while (!std::ifstream(file).good()) ::usleep(2000);
            }
            reply(answer == "OVERSIZED" ? std::string(1024 * 1024 + 1, 'x') + "\n" : answer + "\n");
        } else if (kind == "two-lines") {
            reply("{\"accepted\":true,\"revision\":1,\"message\":\"first\"}\n{\"accepted\":true,\"revision\":2,\"message\":\"second\"}\n");
        } else if (kind == "oversized") {
            reply(std::string(1024 * 1024 + 1, 'x') + "\n");
        } else if (kind == "silent") {
            continue;  // reads on, never answers: only the reply limit ends it
        } else if (kind == "nonjson") {
            reply("this is not json\n");
        } else if (kind == "empty") {
            reply("\n");
        } else if (kind == "exit-mid-reply" || kind == "exit-mid-reply-once") {
            // The once form dies only in the first helper it runs as.
            const char* file = std::getenv("EDITOR_STANDIN_RECORD");
            const std::string marker = std::string(file != nullptr ? file : "/tmp/standin") + ".died";
            if (kind == "exit-mid-reply" || !std::ifstream(marker)) {
                std::ofstream(marker) << "died\n";
                reply(R"({"accepted":tr)");
                std::fputs("fatal: lost the authoring service mid-reply\n", stderr);
                std::fflush(stderr);
                return 9;
            }
            reply("{\"accepted\":true,\"revision\":7,\"message\":\"ok " + escaped(line) + "\"}\n");
        } else if (kind == "slow-reply") {
            // Answers once the test creates "<record>.release": the command
            // stays in flight until then.
            const char* file = std::getenv("EDITOR_STANDIN_RECORD");
            const std::string release = std::string(file != nullptr ? file : "/tmp/standin") + ".release";
            record("waiting");
            while (!std::ifstream(release)) ::usleep(1000);
            reply("{\"accepted\":true,\"revision\":8,\"message\":\"late " + escaped(line) + "\"}\n");
        } else if (kind == "die-on-command") {
            std::fputs("fatal: the authoring service went away\n", stderr);
            std::fflush(stderr);
            return 9;
        } else {
            reply("{\"accepted\":true,\"revision\":7,\"message\":\"ok " + escaped(line) + "\"}\n");
        }
    }
    return 0;
}
