/*
 * Drives the screen shown to someone who accepted earlier terms, by clicks and keys on its named
 * child widgets. The fixture builds the view with callbacks that count what the screen asked for,
 * and the tests compare those counts with what reached the preferences. The stored version and the
 * legal pages have to be in place before showView(), since the tests expect the view to reflect
 * what it finds when it is built.
 */
#include "SetupTestSupport.h"

#include "ui/setup/LegalDocumentSheet.h"
#include "ui/setup/LegalLinks.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/setup/UpdatedTermsView.h"

#include <QCheckBox>

using namespace quillmere;
using namespace quillmere::test;

namespace {

class UpdatedTermsViewTest : public SetupFixture
{
protected:
    // Each call builds a new view and destroys the one before it, so widget pointers taken from an
    // earlier view must not be used afterwards.
    UpdatedTermsView* showView()
    {
        view = std::make_unique<UpdatedTermsView>(
            setupServices(),
            [this] {
                ++agrees;
                // Sampled inside the callback, because a check after the click could not tell
                // whether the acceptance was stored before or after the screen reported it.
                acceptedWhenAgreed = TermsAgreement::isAccepted();
            },
            [this] { ++openExisting; });
        view->resize(900, 700);
        showWindow(view.get());
        return view.get();
    }

    std::unique_ptr<UpdatedTermsView> view;
    int agrees = 0;
    int openExisting = 0;
    bool acceptedWhenAgreed = false;
};

} // namespace

TEST_F(UpdatedTermsViewTest, AgreeingWaitsForTheBoxThenRecordsTheAcceptance)
{
    Preferences::setString(QLatin1String(TermsAgreement::acceptedVersionKey), "1.0");
    writeLegal(QStringLiteral("terms.html"), "T");
    showView();
    auto* agree = child(view.get(), "updatedTerms.agree");
    auto* box = child<QCheckBox>(view.get(), "updatedTerms.agreeBox");
    EXPECT_EQ(agree->text(), "Agree and continue");
    EXPECT_EQ(box->text(), "I agree to the updated Terms and acknowledge the Privacy Notice.");
    EXPECT_FALSE(agree->isEnabled());
    // With the box unticked, Return must neither agree nor store anything, although the key
    // reaches the view.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(agrees, 0);
    EXPECT_FALSE(TermsAgreement::isAccepted());

    box->click();
    EXPECT_TRUE(agree->isEnabled());
    box->click();
    EXPECT_FALSE(agree->isEnabled()) << "unticking disables it again";
    // Ticked again, since the agreement below needs the box on.
    box->click();
    saveScreenshot(view.get(), "setup-updated-terms");

    // The same key on the same widget as before; the tick alone makes it agree now.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(agrees, 1);
    EXPECT_TRUE(acceptedWhenAgreed) << "the acceptance is stored before the screen moves on";
    const auto records =
        Preferences::dictionaryList(QLatin1String(TermsAgreement::recordsKey)).value();
    ASSERT_EQ(records.size(), 1);
    // The record quotes the labels checked at the start of this test, so rewording the box or the
    // button means changing this text too.
    EXPECT_EQ(records[0].value("action"),
              "Checked \"I agree to the updated Terms and acknowledge the Privacy Notice.\" and "
              "clicked \"Agree and continue\" on the updated-terms screen");
    EXPECT_EQ(records[0].value("time"), "2026-10-19T14:05:09Z");
    EXPECT_EQ(openExisting, 0);
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdatedTermsViewTest, OpeningExistingContentRecordsNothing)
{
    Preferences::setString(QLatin1String(TermsAgreement::acceptedVersionKey), "1.0");
    showView();
    child(view.get(), "updatedTerms.openExisting")->click();
    EXPECT_EQ(openExisting, 1);
    EXPECT_EQ(agrees, 0);
    // The old version has to stay as it was. Changing it would make the terms look accepted, or
    // lose which ones were.
    EXPECT_EQ(Preferences::stringValue(QLatin1String(TermsAgreement::acceptedVersionKey)), "1.0");
    EXPECT_FALSE(Preferences::contains(QLatin1String(TermsAgreement::acceptedDateKey)));
    EXPECT_FALSE(Preferences::contains(QLatin1String(TermsAgreement::recordsKey)));

    // Quitting goes through the services, where the fixture counts it, and not through the two
    // callbacks.
    child(view.get(), "updatedTerms.quit")->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdatedTermsViewTest, ThePreviousTermsAreOfferedWhileTheirFileExists)
{
    Preferences::setString(QLatin1String(TermsAgreement::acceptedVersionKey), "1.0");
    showView();
    // No page for 1.0 has been written yet, so there is nothing to link to. findChild is used
    // directly because a null result is the expected answer here.
    EXPECT_EQ(view->findChild<QAbstractButton*>("legalLinks.extra.0"), nullptr);

    writeLegal(QStringLiteral("terms-1.0.html"), "<p>Old</p>");
    // Built anew so that the page just written is taken into account.
    showView();
    auto* previous = child(view.get(), "legalLinks.extra.0");
    EXPECT_EQ(previous->text(), "Previous Terms");
    EXPECT_NE(view->findChild<QAbstractButton*>("legalLinks.saveCopy"), nullptr);
    previous->click();
    // The sheet is looked up as a child of the view, where the click is expected to have put it.
    auto* sheet = view->findChild<LegalDocumentSheet*>("legalLinks.extraSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Previous Terms of Use");
}
