#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QProgressBar;
class QStackedWidget;

namespace quillmere {

class QMText;

// The full-window screens of the start-up gate, each centred on the window's background.
namespace GateScreens {

// "Starting local models…" under a spinner.
QWidget* startupProgress();
// "Couldn't start" and the message.
QWidget* startupError(const QString& message);
// "Setting up Quillmere…" and the item being copied.
QWidget* copyProgress(const QString& fileName, qint64 index, qint64 total);

} // namespace GateScreens

// The first-run download: a spinner while the size is unknown, else a bar and the sizes; and an
// optional note in the warning colour.
class DownloadProgressScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadProgressScreen(QWidget* parent = nullptr);
    void setFigures(qint64 done, qint64 total, const std::optional<QString>& note);

private:
    QStackedWidget* indicator_;
    QProgressBar* bar_;
    QMText* sizes_;
    QMText* note_;
};

} // namespace quillmere
