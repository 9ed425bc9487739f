#pragma once

#include "support/TestEnvironment.h"

#include "BenchArguments.h"

namespace quillmere::bench {

// This benchmark's own XDG folders, TMPDIR and HOME, as a test process has them, removed again
// (with any stand-in still running from them) however the benchmark ends. Made before the
// application object.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment()
    {
        test::isolateEnvironment();
        cleanUpBeforeRejecting = &test::removeEnvironment;
    }
    ~IsolatedEnvironment()
    {
        cleanUpBeforeRejecting = nullptr;
        test::removeEnvironment();
    }
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;
};

} // namespace quillmere::bench
