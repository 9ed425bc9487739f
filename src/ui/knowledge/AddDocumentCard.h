#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace quillmere {

class AppModel;
class DropZone;
class QMButton;

// The first section of the knowledge base: the drop zone, "Choose file…", and pasted text under
// an optional name. The two fields are the model's own text, kept as the user types.
class AddDocumentCard : public QWidget
{
    Q_OBJECT
public:
    explicit AddDocumentCard(AppModel& model, QWidget* parent = nullptr);

Q_SIGNALS:
    void chooseFileRequested();
    void filesDropped(const QList<QUrl>& urls);

private:
    void followName();
    void followText();
    void followIngesting();
    void restyleFields();

    AppModel& model_;
    DropZone* dropZone_;
    QMButton* chooseFile_;
    QLineEdit* name_;
    QPlainTextEdit* text_;
    QMButton* add_;
};

} // namespace quillmere
