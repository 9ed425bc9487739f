#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace quillmere {

// The sheet in which the user reads, edits, copies and mails a follow-up draft. Nothing in it is
// stored: the edits live only while it is shown, and each showing starts from the draft again.
class FollowUpDraftSheet : public QDialog
{
    Q_OBJECT
public:
    // Hands an address on; `unopened` runs when no program took it.
    using OpenUrl = std::function<void(const QUrl&, std::function<void()> unopened)>;

    static constexpr int sheetWidth = 520;

    // `text` is absent when no draft could be written; `to` when there is no address.
    // `openUrl` hands the new-message address to the mail program; when none takes it, a line
    // under the buttons says so and the draft stays to be copied.
    FollowUpDraftSheet(std::optional<QString> text, std::optional<QString> to, QString subject,
                       OpenUrl openUrl, QWidget* parent = nullptr);

    // What Copy and Open in Mail use: the text as edited.
    QString edited() const;

    void copy();
    void openInMail();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyEditorStyle();

    const std::optional<QString> text_;
    const std::optional<QString> to_;
    const QString subject_;
    OpenUrl openUrl_;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* openInMail_ = nullptr;
    QWidget* unopened_ = nullptr;
};

} // namespace quillmere
