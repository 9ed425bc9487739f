#include "ui/meetings/TranscriptLogic.h"

namespace quillmere::TranscriptLogic {

Content transcriptContent(const CallSession& session)
{
    if (session.summaryOnly.value_or(false))
        return Content::notKept;
    if (session.mergedTranscript.isEmpty())
        return Content::noSpeech;
    return Content::turns;
}

bool isMarker(const TranscriptTurn& turn)
{
    return turn.speaker == QStringLiteral("\u2014");
}

QString markerText(const QString& text)
{
    return text.toUpper();
}

bool hasRenamePencil(const QString& speaker)
{
    return speaker.startsWith(QStringLiteral("Them"), Qt::CaseSensitive);
}

QString pencilName(const QString& speaker)
{
    return QStringLiteral("Rename ") + speaker;
}

QString popoverTitle(const std::optional<QString>& speaker)
{
    return QStringLiteral("Rename ") + speaker.value_or(QStringLiteral("speaker"));
}

bool renameEnabled(const QString& name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

} // namespace quillmere::TranscriptLogic
