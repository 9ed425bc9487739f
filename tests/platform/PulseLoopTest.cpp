#include "platform/PulseLoop.h"

#include "support/PulseTestServer.h"

#include <QElapsedTimer>

#include <pulse/thread-mainloop.h>

#include <memory>

#include <gtest/gtest.h>

using namespace quillmere;

// A job posted just before the loop ends is never run; it must still be freed with the loop.
// The first job posts a second and ends the loop before it can run, so one of the two is always
// left over, whichever way the loop's thread and this one interleave.
TEST(PulseLoop, AJobTheLoopNeverRanIsFreedWithIt)
{
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = token;
    {
        PulseLoop loop;
        loop.lock();
        loop.post([&loop, token = std::move(token)] {
            loop.post([token] {});
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop.mainloop());
            api->quit(api, 0);
        });
        loop.unlock();
    }
    EXPECT_TRUE(watched.expired());
}

// A server that stops answering once connected (stopped where it is) keeps a blocking question
// no longer than the reply limit; answered again, the next question is answered.
TEST(PulseLoop, AQuestionToAServerThatStoppedAnsweringEndsAtTheReplyLimit)
{
    test::PulseTestServer server({test::pipeSource(QStringLiteral("mic"))});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    PulseLoop loop;
    loop.connect();
    loop.setReplyLimit(std::chrono::milliseconds(500));
    EXPECT_FALSE(loop.sources().empty());
    ASSERT_TRUE(server.freeze());
    QElapsedTimer asking;
    asking.start();
    EXPECT_THROW(loop.sources(), PulseError);
    EXPECT_GE(asking.elapsed(), 450);
    EXPECT_LT(asking.elapsed(), 2000);
    ASSERT_TRUE(server.thaw());
    EXPECT_FALSE(loop.sources().empty());
}
