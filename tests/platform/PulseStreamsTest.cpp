#include "platform/PulseLoop.h"
#include "platform/PulsePlaybackStream.h"
#include "platform/PulseRecordStream.h"

#include "support/PulseTestServer.h"

#include <gtest/gtest.h>

using namespace quillmere;

// A stream let go of while the server is still making it (here stopped as the stream is asked
// for) ends once the server has made it, instead of recording or playing on unseen for as long
// as the connection lasts: an output change while the other side's tap is built lets go of
// such a stream.
TEST(PulseStreams, AStreamLetGoOfWhileTheServerMakesItEndsOnceItIsMade)
{
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "playing");
        test::PulseTestServer server({test::nullSink(QStringLiteral("speakers"))});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        PulseLoop loop;
        loop.connect();
        ASSERT_TRUE(server.freeze());
        if (recording) {
            PulseRecordStream stream(loop, "let go", 16000, [](const float*, size_t) {});
            PulseLoop::Locker locker(loop);
            ASSERT_TRUE(
                stream.connectAsync({QStringLiteral("speakers.monitor"), std::nullopt, false}, {}));
        } else {
            PulsePlaybackStream stream(loop, "let go", 16000);
            stream.interrupt(); // its connect() asks for it and returns at once
            stream.connect(QStringLiteral("speakers"));
        }
        ASSERT_TRUE(server.thaw());
        // Questions are answered in order: by the second answer the stream was made, and
        // anything asked as it was made has been done.
        loop.serverInfo();
        loop.serverInfo();
        const auto streams =
            server.pactl({"list", "short", recording ? "source-outputs" : "sink-inputs"});
        ASSERT_TRUE(streams);
        EXPECT_TRUE(streams->trimmed().isEmpty()) << streams->toStdString();
    }
}
