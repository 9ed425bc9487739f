#pragma once

#include "records/Contact.h"

#include <QWidget>

class QFrame;

namespace quillmere {

class QMPlainButton;
class QMButton;
class QMText;

// One person of an account page: the name and e-mail open the person's page, "Edit" and the
// trash button edit and delete the person.
class PersonLinkRow : public QWidget
{
    Q_OBJECT
public:
    explicit PersonLinkRow(QWidget* parent = nullptr);

    void setContact(const Contact& contact);
    const Contact& contact() const { return contact_; }
    // The line above every row but the first.
    void setDividerShown(bool shown);

Q_SIGNALS:
    void opened(const QUuid& contactID);
    void editRequested(const quillmere::Contact& contact);
    void deleteRequested(const quillmere::Contact& contact);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Contact contact_;
    QFrame* divider_;
    QWidget* link_;
    QMText* name_;
    QMText* email_;
    QMButton* edit_;
    QMPlainButton* delete_;
};

} // namespace quillmere
