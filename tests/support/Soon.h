#pragma once

// Waiting for the event loop inside GoogleTest. Qt's QTRY_ macros report through QtTest's own
// log and leave the test function quietly when they time out, so under GoogleTest a condition
// that never comes true passes unseen; these fail the test instead.

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The condition comes true within ten seconds.
#define EXPECT_SOON(condition)                                                                     \
    EXPECT_TRUE(::quillmere::test::waitUntil([&] { return bool(condition); })) << #condition

// `actual` comes to equal `expected` within ten seconds; otherwise both values are reported.
#define EXPECT_SOON_EQ(actual, expected)                                                           \
    do {                                                                                           \
        const auto soonExpected_ = (expected);                                                     \
        if (!::quillmere::test::waitUntil([&] { return (actual) == soonExpected_; })) {            \
            EXPECT_EQ(actual, soonExpected_);                                                      \
        }                                                                                          \
    } while (false)
