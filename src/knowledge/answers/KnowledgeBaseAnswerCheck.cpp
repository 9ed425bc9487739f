#include "knowledge/KnowledgeBase.h"

#include "knowledge/answers/AnswerCheckText.h"

namespace quillmere {

QCoro::Task<bool> KnowledgeBase::doubtsAnswer(QString question, QString answer)
{
    // A check that cannot be carried out never marks an answer doubtful.
    try {
        auto checking = generateJSON(AnswerCheckText::prompt(question, answer),
                                     AnswerCheckText::schema(), checkMaxTokens);
        const QString reply = co_await std::move(checking);
        co_return AnswerCheckText::doubtsFromReply(reply);
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace quillmere
