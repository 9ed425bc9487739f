#pragma once

#include <QPointer>

namespace quillmere {

class OnDemandModelServer;

// One use of an OnDemandModelServer, from a successful acquire() until the lease is destroyed
// or reset, on whatever path the user leaves by. Move-only; a moved-from or reset lease holds
// nothing. May be destroyed on any thread: the use is given back on the server's thread.
class ModelServerLease
{
public:
    ModelServerLease() = default;
    ~ModelServerLease();
    ModelServerLease(ModelServerLease&& other) noexcept;
    ModelServerLease& operator=(ModelServerLease&& other) noexcept;
    ModelServerLease(const ModelServerLease&) = delete;
    ModelServerLease& operator=(const ModelServerLease&) = delete;

    // Whether this lease still holds a use.
    explicit operator bool() const { return !server_.isNull(); }
    // The loopback port to send requests to; 0 once the lease holds nothing.
    int port() const { return port_; }
    // Gives the use back now rather than at the end of the scope.
    void reset();

private:
    friend class OnDemandModelServer;
    explicit ModelServerLease(OnDemandModelServer* server);

    QPointer<OnDemandModelServer> server_;
    int port_ = 0;
};

} // namespace quillmere
