#pragma once

#include "ui/setup/OnboardingLogic.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace quillmere {

class QMText;
class QMSymbolView;
class QMUnopenedLine;

// One permission on a card: its state, what it is for, what to do when it is turned off, and the
// button that asks for it or opens the sound settings, and the line that says when nothing opened
// them.
class PermissionRow : public QWidget
{
    Q_OBJECT
public:
    PermissionRow(const QString& key, const QString& title, const QString& detail,
                  QWidget* parent = nullptr);

    // Shows the state of `granted` and `denied` (granted wins but for the instruction line).
    void apply(bool granted, bool denied);
    QMUnopenedLine* unopened() const { return unopened_; }

Q_SIGNALS:
    void allowClicked();
    void openSettingsClicked();

private:
    QString title_;
    QMSymbolView* icon_;
    QMText* status_;
    QMText* instruction_;
    QPushButton* allow_;
    QPushButton* openSettings_;
    QMUnopenedLine* unopened_;
};

} // namespace quillmere
