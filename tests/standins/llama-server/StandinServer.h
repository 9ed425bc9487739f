#pragma once

// The framework of the llama-server stand-in. Each endpoint family lives in its own source file
// of this folder and registers itself with a file-scope object:
//
//     static standin::EndpointRegistration reg("embedding", [](httplib::Server& server,
//                                                               const standin::Context& context) {
//         server.Post("/embedding", [&](const httplib::Request& req, httplib::Response& res)
//         {...});
//     });
//
// Every request is appended to the request log (see below) after its response is made, and
// every endpoint but /health answers 503 "Loading model" until the server is ready.
//
// Environment:
//   LLAMA_STANDIN_LOG=<file>          append one JSON line per start and per request
//   LLAMA_STANDIN_READY_AFTER_MS=<n>  /health answers 503 for n ms after start, then 200
//   LLAMA_STANDIN_NEVER_READY=1       /health answers 503 for ever
//   LLAMA_STANDIN_EXIT_AT_ONCE=<n>    exit with status n before listening
// Like the real program it exits with status 1 when the model file is missing or the port
// cannot be bound, and says why in the last line of its error output.

#include <httplib.h>

#include <string>
#include <vector>

namespace standin {

struct Context
{
    std::vector<std::string> argv; // without the program name
    std::string modelPath;         // -m
    std::string host = "127.0.0.1";
    int port = 8080; // --port

    // Whether the command line holds `flag` (e.g. "--embedding").
    bool hasFlag(const std::string& flag) const;
    // The argument after `option`, or `fallback`.
    std::string option(const std::string& option, const std::string& fallback = {}) const;
};

using EndpointSetup = void (*)(httplib::Server&, const Context&);

struct EndpointRegistration
{
    EndpointRegistration(const char* name, EndpointSetup setup);
};

// Appends one line to the request log, if there is one (safe from any thread).
void logLine(const std::string& line);

// `text` as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

} // namespace standin
