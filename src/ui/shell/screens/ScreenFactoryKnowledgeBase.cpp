#include "ui/knowledge/KnowledgeBaseView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::knowledgeBase(AppModel& model)
{
    return new KnowledgeBaseView(model);
}

} // namespace quillmere
