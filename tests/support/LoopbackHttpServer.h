#pragma once

#include <httplib.h>

#include <QString>

#include <memory>
#include <thread>

namespace quillmere::test {

// A real HTTP server on 127.0.0.1 and a free port, running on its own thread for the life of
// the object. Register handlers on server() before calling start().
class LoopbackHttpServer
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& server() { return server_; }
    void start();
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace quillmere::test
