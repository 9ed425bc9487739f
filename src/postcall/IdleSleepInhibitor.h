#pragma once

#include <QString>

#include <memory>

namespace quillmere {

// A system activity held for as long as the token lives.
class ActivityToken
{
public:
    virtual ~ActivityToken() = default;
};

// Keeps the machine from going to sleep for idleness while long work runs. Best effort: without
// a system bus or a login manager there is nothing to hold, and no error.
namespace IdleSleepInhibitor {

// A logind "idle" inhibitor held until the token is destroyed; an empty token when none could be
// taken. Blocks for at most a couple of seconds on the system bus.
std::unique_ptr<ActivityToken> begin(const QString& reason);

} // namespace IdleSleepInhibitor
} // namespace quillmere
