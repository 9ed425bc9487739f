#pragma once

// Waiting for the event loop inside GoogleTest. Qt's QTRY_ macros report through QtTest's own
// log and leave the test function quietly when they time out, so under GoogleTest a condition
// that never comes true passes unseen; these fail the test instead.

#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillmere::test {

// Runs the event loop, deferred deletions included, until `done` holds or `timeoutMs` passes.
inline bool soon(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QTest::qWait(5);
    }
    return true;
}

} // namespace quillmere::test

// The condition comes true within ten seconds.
#define EXPECT_SOON(condition)                                                                     \
    EXPECT_TRUE(::quillmere::test::soon([&] { return bool(condition); })) << #condition

// `actual` comes to equal `expected` within ten seconds; otherwise both values are reported.
#define EXPECT_SOON_EQ(actual, expected)                                                           \
    do {                                                                                           \
        const auto soonExpected_ = (expected);                                                     \
        if (!::quillmere::test::soon([&] { return (actual) == soonExpected_; })) {                 \
            EXPECT_EQ(actual, soonExpected_);                                                      \
        }                                                                                          \
    } while (false)
