#include "StandinServer.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace standin {

namespace {

std::vector<std::pair<const char*, EndpointSetup>>& registrations()
{
    static std::vector<std::pair<const char*, EndpointSetup>> list;
    return list;
}

bool envIs(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set && std::string(set) == value;
}

// The whole number `text` spells, if it is one.
std::optional<long> wholeNumber(const std::string& text)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A test's setting: 0 when unset; a value that is not a number is the test's mistake, and ends
// the stand-in rather than running it with another setting.
long envNumber(const char* name)
{
    const char* set = std::getenv(name);
    if (!set)
        return 0;
    const std::optional<long> value = wholeNumber(set);
    if (!value) {
        std::fprintf(stderr, "error: %s is not a whole number: '%s'\n", name, set);
        std::exit(2);
    }
    return *value;
}

} // namespace

bool Context::hasFlag(const std::string& flag) const
{
    for (const auto& arg : argv)
        if (arg == flag)
            return true;
    return false;
}

std::string Context::option(const std::string& name, const std::string& fallback) const
{
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

EndpointRegistration::EndpointRegistration(const char* name, EndpointSetup setup)
{
    registrations().emplace_back(name, setup);
}

void logLine(const std::string& line)
{
    static std::mutex mutex;
    const char* path = std::getenv("LLAMA_STANDIN_LOG");
    if (!path || !*path)
        return;
    std::lock_guard guard(mutex);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write per line, so lines of concurrent processes never interleave.
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

} // namespace standin

namespace {

// A stand-in left running by a failed test must not hold on to its parents' files (a lock
// held through an inherited descriptor would outlive every test) nor outlive the test.
void detachFromParent()
{
    std::vector<int> inherited;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds)) {
            // Besides the descriptors' numbers the folder lists "." and "..".
            const std::optional<long> fd = standin::wholeNumber(entry->d_name);
            if (fd && *fd > 2 && *fd != ::dirfd(fds))
                inherited.push_back(int(*fd));
        }
        ::closedir(fds);
    }
    for (int fd : inherited)
        ::close(fd);
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace standin;
    detachFromParent();
    using Clock = std::chrono::steady_clock;
    const auto startedAt = Clock::now();

    Context context;
    for (int i = 1; i < argc; ++i)
        context.argv.emplace_back(argv[i]);
    context.modelPath = context.option("-m");
    context.host = context.option("--host", "127.0.0.1");
    const std::string port = context.option("--port", "8080");
    const std::optional<long> portNumber = wholeNumber(port);
    if (!portNumber || *portNumber < 1 || *portNumber > 65535) {
        std::fprintf(stderr, "error: invalid port '%s'\n", port.c_str());
        return 1;
    }
    context.port = int(*portNumber);

    std::ostringstream start;
    start << "{\"event\":\"start\",\"pid\":" << ::getpid() << ",\"argv\":[";
    for (size_t i = 0; i < context.argv.size(); ++i)
        start << (i ? "," : "") << jsonString(context.argv[i]);
    start << "]}";
    logLine(start.str());

    // Like the real program, a start that fails says why on its error output, last.
    if (const long status = envNumber("LLAMA_STANDIN_EXIT_AT_ONCE"); status > 0) {
        std::fprintf(stderr, "loading model\nerror: told to exit at start\n\n");
        return int(status);
    }
    struct stat info;
    if (context.modelPath.empty() || ::stat(context.modelPath.c_str(), &info) != 0) {
        std::fprintf(stderr, "error: cannot open model file '%s'\n", context.modelPath.c_str());
        return 1;
    }

    const bool neverReady = envIs("LLAMA_STANDIN_NEVER_READY", "1");
    // A listener that accepts the health check and never answers it.
    const bool healthHangs = envIs("LLAMA_STANDIN_HEALTH_HANGS", "1");
    const auto readyAt =
        startedAt + std::chrono::milliseconds(envNumber("LLAMA_STANDIN_READY_AFTER_MS"));
    const auto ready = [=] { return !neverReady && Clock::now() >= readyAt; };

    httplib::Server server;
    // A reply goes out as headers and body in two writes: without this the body waits for the
    // client's delayed acknowledgement of the headers, some 40 ms per request.
    server.set_tcp_nodelay(true);
    // Without SO_REUSEPORT: a port that another program listens on cannot be shared.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const std::string loading =
        R"({"error":{"code":503,"message":"Loading model","type":"unavailable_error"}})";
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/health" || ready())
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 503;
        res.set_content(loading, "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
        if (healthHangs) {
            logLine("{\"event\":\"health-hang\",\"pid\":" + std::to_string(::getpid()) + "}");
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
        if (ready()) {
            res.set_content(R"({"status":"ok"})", "application/json");
        } else {
            res.status = 503;
            res.set_content(loading, "application/json");
        }
    });
    for (const auto& [name, setup] : registrations())
        setup(server, context);
    // Logged before the response is written, so a client that has its reply also finds the
    // request in the log.
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        std::ostringstream line;
        line << "{\"event\":\"request\",\"pid\":" << ::getpid()
             << ",\"method\":" << jsonString(req.method) << ",\"path\":" << jsonString(req.path)
             << ",\"status\":" << res.status << ",\"body\":" << jsonString(req.body) << "}";
        logLine(line.str());
    });

    if (!server.bind_to_port(context.host, context.port)) {
        std::fprintf(stderr, "error: cannot bind %s:%d\n", context.host.c_str(), context.port);
        return 1;
    }
    server.listen_after_bind();
    return 0;
}
