/*
 * Keeps a server's use count right by moving the pointer from lease to lease, so each use is
 * released at most once.
 */
#include "runtime/ModelServerLease.h"

#include "runtime/OnDemandModelServer.h"

#include <utility>

namespace quillmere {

ModelServerLease::ModelServerLease(OnDemandModelServer* server)
    : server_(server), port_(server->port())
{}

ModelServerLease::~ModelServerLease()
{
    reset();
}

ModelServerLease::ModelServerLease(ModelServerLease&& other) noexcept
    : server_(std::exchange(other.server_, nullptr)), port_(std::exchange(other.port_, 0))
{}

ModelServerLease& ModelServerLease::operator=(ModelServerLease&& other) noexcept
{
    if (this != &other) {
        // Gives back the use already held; merely overwriting the pointer would leave the server's
        // count too high, and its idle stop would never be armed.
        reset();
        server_ = std::exchange(other.server_, nullptr);
        port_ = std::exchange(other.port_, 0);
    }
    return *this;
}

void ModelServerLease::reset()
{
    // A server destroyed meanwhile has no uses left to count.
    if (OnDemandModelServer* server = std::exchange(server_, nullptr))
        server->release();
    port_ = 0;
}

} // namespace quillmere
