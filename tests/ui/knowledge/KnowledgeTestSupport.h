#pragma once

// Shared by the knowledge screens' tests: a real application model whose knowledge base runs on
// the stand-in llama-server, documents with vectors of their own so each question finds its
// passage, and a window to show a screen in.

#include "app/AppModelKnowledgeTestSupport.h"

#include "knowledge/KnowledgeBase.h"
#include "records/CallLanguages.h"
#include "support/Await.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/design/QMTheme.h"

#include <QApplication>
#include <QJsonArray>
#include <QLocale>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace quillmere::test {

inline QJsonArray vectorOf(std::initializer_list<std::pair<int, double>> components)
{
    QJsonArray vector;
    for (int i = 0; i < 768; ++i) {
        double value = 0;
        for (const auto& [index, weight] : components) {
            if (index == i)
                value = weight;
        }
        vector.append(value);
    }
    return vector;
}

class KnowledgeScreensFixture : public AppModelKnowledgeFixture, protected ScreenFixture
{
protected:
    KnowledgeScreensFixture() : ScreenFixture({520, 640}) {}

    static void SetUpTestSuite()
    {
        AppModelKnowledgeFixture::SetUpTestSuite();
        fixSuiteSettings();
    }

    void SetUp() override
    {
        AppModelKnowledgeFixture::SetUp();
        CallLanguages::setSelected({"en"});
    }

    void TearDown() override
    {
        window.reset();
        if (model)
            quit(*model);
        model.reset();
        AppModelKnowledgeFixture::TearDown();
    }

    // Answers are checked afterwards, as with the answer models that give their verdict first.
    void useCheckingAnswerServer()
    {
        gen->stop();
        gen = onDemand({}, true);
    }

    // The model, its knowledge base on the stand-ins.
    AppModel& makeScreenModel(AppServices services)
    {
        model = makeModel(std::move(services));
        model->adoptKnowledgeBase(std::make_unique<KnowledgeBase>(embed.get(), gen.get()));
        return *model;
    }
    AppModel& makeScreenModel() { return makeScreenModel(services()); }

    // The stand-in's replies: embedding rules first, then the rules of the chat endpoint.
    void setReplies(const QJsonArray& embedding, const QJsonArray& chat = {})
    {
        setFixture({{"embedding", QJsonObject{{"rules", embedding}}},
                    {"chat", QJsonObject{{"rules", chat}}}});
    }

    // Waits until the answer server has sent `count` replies and they have been received: the
    // knowledge base must not go while a request is on its way.
    void waitForAnswers(int count) const
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                int sent = 0;
                for (const QString& line : readLogLines(logPath))
                    if (line.contains("/v1/chat/completions"))
                        ++sent;
                return sent >= count;
            },
            20000));
        QTest::qWait(300);
    }

    std::unique_ptr<AppModel> model;
};

} // namespace quillmere::test
