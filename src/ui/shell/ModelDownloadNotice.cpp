/*
 * Keeps one notice row in step with the downloader: each state change fetches the text from
 * GateLogic, and the row is rebuilt only when something differs.
 */
#include "ui/shell/ModelDownloadNotice.h"

#include "runtime/ModelDownloader.h"
#include "ui/shell/GateLogic.h"

namespace quillmere {

ModelDownloadNotice::ModelDownloadNotice(ModelDownloader& downloader, QWidget* parent)
    : NoticeRow(QMColor::Token::accent, QMColor::Token::accentWash, parent), downloader_(downloader)
{
    setObjectName(QStringLiteral("notice.modelDownload"));
    connect(&downloader, &ModelDownloader::stateChanged, this, &ModelDownloadNotice::refresh);
    refresh();
}

void ModelDownloadNotice::refresh()
{
    const auto text = GateLogic::modelDownloadText(downloader_.state());
    // Visibility is compared as well, since no text and an empty text both become an empty string
    // here.
    if (text.value_or(QString()) == text_ && isHidden() == !text)
        return;
    clear();
    text_ = text.value_or(QString());
    if (text) {
        addSymbol(QStringLiteral("arrow.down.circle"));
        addText(*text);
        addStretch();
    }
    setVisible(text.has_value());
}

} // namespace quillmere
