// The application model going away while a knowledge-base question is still out: the answer
// that comes later touches nothing of the model, its knowledge base or the request's reply.

#include "app/AppModelKnowledgeTestSupport.h"

#include "support/Await.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using test::waitUntil;

class AppModelShutdownTest : public test::AppModelKnowledgeFixture
{
};

TEST_F(AppModelShutdownTest, AnAnswerArrivingAfterTheModelWentIsDropped)
{
    // The servers outlive the model here, so the slow reply does arrive.
    setFixture({{"embedding", QJsonObject{{"rules", QJsonArray{QJsonObject{{"delayMs", 800}}}}}}});
    auto model = makeKnowledgeModel();
    {
        // Running before the question: the request goes out at once.
        auto acquiring = embed->acquire();
        const ModelServerLease started = test::await(std::move(acquiring));
    }
    bool answered = false;
    test::askWithoutWaiting(*model, "What does the Team plan cost?", answered);
    ASSERT_TRUE(waitUntil([&] { return embed->activeUses() > 0; }));
    QTest::qWait(100); // the request is on its way
    model.reset();

    // Past the reply; the event loop runs as the application's would.
    waitUntil([] { return false; }, 2000);
    QTest::qWait(100);
    EXPECT_FALSE(answered) << "a question whose model went is dropped, not answered";
}
