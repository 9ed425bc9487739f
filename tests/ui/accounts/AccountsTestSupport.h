#pragma once

// Shared by the accounts screens' tests: the meetings fixture (a real application model on a
// fresh data folder), records made to order, what the files hold, and a navigation stack that
// records what the screens push.

#include "records/AccountStore.h"
#include "records/MeetingStore.h"
#include "support/Children.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/meetings/MeetingsTestSupport.h"
#include "ui/shell/NavigationStack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quillmere::test {

inline CallSession taggedMeeting(const QString& title, double startedAt,
                                 std::optional<QUuid> accountID, std::optional<QUuid> contactID,
                                 const CallSession::Status& status = CallSession::Status::done())
{
    CallSession session = meetingWith(status, title, startedAt);
    session.accountID = accountID;
    session.contactID = contactID;
    return session;
}

// The meeting as its file holds it now.
inline std::optional<CallSession> storedMeeting(const QUuid& id)
{
    for (const CallSession& session : MeetingStore().load()) {
        if (session.id == id)
            return session;
    }
    return std::nullopt;
}

// A sheet that deletes itself on close counts as closed once it is gone.
inline bool closed(const QWidget* sheet)
{
    return !sheet || !sheet->isVisible();
}

inline QStringList names(const QList<Account>& accounts)
{
    QStringList out;
    for (const Account& account : accounts)
        out << account.name;
    return out;
}

inline QStringList names(const QList<Contact>& contacts)
{
    QStringList out;
    for (const Contact& contact : contacts)
        out << contact.name;
    return out;
}

class AccountsFixture : public MeetingsFixture
{
protected:
    void SetUp() override
    {
        MeetingsFixture::SetUp();
        model = makeScreenModel();
    }
    void TearDown() override
    {
        // The screens and their sheets go before the model they hold.
        window.reset();
        model.reset();
        MeetingsFixture::TearDown();
    }

    AccountStore& store() { return model->accountStore(); }

    // Shows `page` as the root of a navigation stack whose pages record their routes.
    NavigationStack* showInStack(QWidget* page, QSize size = {720, 760})
    {
        auto* stack = new NavigationStack([this](const NavigationRoute& route) {
            pushed.append(route);
            auto* pushedPage = new QWidget;
            pushedPage->setObjectName(QStringLiteral("pushedPage"));
            return pushedPage;
        });
        stack->setRoot(page);
        show(stack, size);
        return stack;
    }

    // The open dialog of that type, if any.
    template <typename T> static T* openDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The parts of an edit sheet, named "<sheet>.<part>".
    template <typename T> static T* part(QWidget* sheet, const QString& name)
    {
        return test::child<T>(sheet, sheet->objectName() + u'.' + name);
    }
    static QLineEdit* nameField(QWidget* sheet) { return part<QLineEdit>(sheet, "name"); }
    static QLineEdit* emailField(QWidget* sheet) { return part<QLineEdit>(sheet, "email"); }
    static QComboBox* companyPicker(QWidget* sheet) { return part<QComboBox>(sheet, "company"); }
    static QLineEdit* newCompanyField(QWidget* sheet)
    {
        return part<QLineEdit>(sheet, "newCompany");
    }
    static QPushButton* confirmButton(QWidget* sheet)
    {
        return part<QPushButton>(sheet, "confirm");
    }

    // The dialog's button titles, sorted: they stand in the desktop's order, which the layout
    // audit checks.
    static QStringList buttonTexts(QMConfirmDialog* dialog)
    {
        QStringList texts;
        for (QPushButton* button : dialog->buttons())
            texts << button->text();
        texts.sort();
        return texts;
    }

    static void press(QMConfirmDialog* dialog, const QString& text)
    {
        QPushButton* button = dialog->button(text);
        ASSERT_TRUE(button) << "no button " << text.toStdString();
        button->click();
        settle();
    }

    std::unique_ptr<AppModel> model;
    QList<NavigationRoute> pushed;
};

} // namespace quillmere::test
