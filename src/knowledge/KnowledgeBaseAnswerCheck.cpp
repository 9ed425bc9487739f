#include "knowledge/KnowledgeBase.h"

#include "knowledge/AnswerCheckText.h"

namespace quillmere {

QCoro::Task<bool> KnowledgeBase::doubtsAnswer(QString question, QString answer)
{
    // A check that cannot be carried out never marks an answer doubtful.
    try {
        const QString reply = co_await generateJSON(AnswerCheckText::prompt(question, answer),
                                                    AnswerCheckText::schema(), checkMaxTokens);
        co_return AnswerCheckText::doubtsFromReply(reply);
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace quillmere
