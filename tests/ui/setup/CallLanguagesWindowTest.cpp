#include "SetupTestSupport.h"

#include "records/CallLanguages.h"
#include "ui/design/QMText.h"
#include "ui/setup/CallLanguagesPicker.h"
#include "ui/setup/CallLanguagesWindow.h"

#include <QCheckBox>
#include <QComboBox>

using namespace quillmere;
using namespace quillmere::test;

namespace {

class CallLanguagesWindowTest : public SetupFixture
{
protected:
    CallLanguagesWindow* showWindow()
    {
        window = std::make_unique<CallLanguagesWindow>([this] {
            ++saves;
            storedWhenSaved = Preferences::stringList(CallLanguages::selectedKey);
        });
        SetupFixture::showWindow(window.get());
        return window.get();
    }
    static QCheckBox* box(const QWidget* picker, const char* code)
    {
        return test::child<QCheckBox>(picker,
                                      QStringLiteral("callLanguages.other.") + QLatin1String(code));
    }
    QCheckBox* box(const char* code) const { return box(window.get(), code); }
    bool inGrid(const char* code) const { return box(code)->isVisibleTo(window.get()); }
    void choosePrimary(const char* code)
    {
        auto* combo = test::child<QComboBox>(window.get(), "callLanguages.primary");
        combo->setCurrentIndex(combo->findData(QLatin1String(code)));
    }
    bool savedLineShown() const
    {
        return window->findChild<QMText*>("callLanguages.saved")->isVisibleTo(window.get());
    }
    std::optional<QStringList> stored() const
    {
        return Preferences::stringList(CallLanguages::selectedKey);
    }

    std::unique_ptr<CallLanguagesWindow> window;
    int saves = 0;
    std::optional<QStringList> storedWhenSaved;
};

} // namespace

TEST_F(CallLanguagesWindowTest, TheStoredChoiceIsShownAndSavedInCatalogueOrder)
{
    CallLanguages::setSelected({"de", "en", "sv"});
    Preferences::setStringList(CallLanguages::selectedKey, {"de", "xx", "en", "sv"});
    showWindow();
    EXPECT_EQ(window->width(), 460);
    auto* combo = test::child<QComboBox>(window.get(), "callLanguages.primary");
    EXPECT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->currentText(), "Deutsch");
    EXPECT_EQ(combo->itemText(6), "Français");
    EXPECT_EQ(combo->itemText(8), "Português");
    EXPECT_FALSE(inGrid("de"));
    EXPECT_TRUE(box("en")->isChecked());
    EXPECT_TRUE(box("sv")->isChecked());
    EXPECT_FALSE(box("fr")->isChecked());
    EXPECT_FALSE(savedLineShown());
    EXPECT_EQ(window->findChild<QMText*>("callLanguages.title")->text(), "Call languages");
    saveScreenshot(window.get(), "setup-call-languages");

    child(window.get(), "callLanguages.save")->click();
    EXPECT_EQ(stored(), (QStringList{"de", "en", "sv"}));
    EXPECT_EQ(storedWhenSaved, stored()) << "stored before the host is told";
    EXPECT_TRUE(savedLineShown());
    EXPECT_EQ(saves, 1);
}

TEST_F(CallLanguagesWindowTest, AnEnglishOrUnknownSystemLanguageStartsOnEnglishAlone)
{
    showWindow();
    EXPECT_EQ(test::child<QComboBox>(window.get(), "callLanguages.primary")->currentData(), "en");
    for (const auto& language : CallLanguages::supported())
        EXPECT_FALSE(box(window.get(), language.code.toLatin1().constData())->isChecked())
            << language.code.toStdString();
    EXPECT_FALSE(stored().has_value()) << "nothing is stored until Save";
}

TEST_F(CallLanguagesWindowTest, ThePrimaryLanguageLeavesTheGridAndComesBackTicked)
{
    showWindow();
    box("fr")->click();
    box("de")->click();
    choosePrimary("fr");
    EXPECT_FALSE(inGrid("fr"));
    EXPECT_TRUE(inGrid("en"));
    EXPECT_FALSE(box("en")->isChecked());

    // Return saves.
    box("de")->setFocus();
    QTest::keyClick(box("de"), Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"fr", "de"}));
    EXPECT_TRUE(savedLineShown());
    EXPECT_EQ(saves, 1);
    QTest::keyClick(box("de"), Qt::Key_Enter);
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(savedLineShown());
    saveScreenshot(window.get(), "setup-call-languages-saved");

    // Any change hides the line, even one back to what was saved.
    choosePrimary("en");
    EXPECT_FALSE(savedLineShown());
    EXPECT_TRUE(inGrid("fr"));
    EXPECT_TRUE(box("fr")->isChecked());
    choosePrimary("fr");
    EXPECT_FALSE(savedLineShown());
    box("en")->click();
    child(window.get(), "callLanguages.save")->click();
    EXPECT_EQ(stored(), (QStringList{"fr", "en", "de"}));
    box("en")->click();
    EXPECT_FALSE(savedLineShown());

    // Nothing else ticked: the primary alone.
    box("de")->click();
    child(window.get(), "callLanguages.save")->click();
    EXPECT_EQ(stored(), QStringList{"fr"});
}

TEST_F(CallLanguagesWindowTest, TheGridUsesAsManyColumnsAsFit)
{
    showWindow();
    // 412 points inside the window's padding: three columns of the nine languages shown.
    QList<int> lefts;
    for (const char* code : {"sv", "no", "da", "fi"})
        lefts << box(code)->x();
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
    EXPECT_EQ(lefts[3], lefts[0]) << "the fourth starts the second row";
    EXPECT_GT(box("fi")->y(), box("sv")->y());

    CallLanguagesPicker narrow("en", {});
    narrow.resize(200, narrow.heightForWidth(200));
    narrow.show();
    QTest::qWait(1);
    EXPECT_EQ(box(&narrow, "sv")->x(), box(&narrow, "no")->x()) << "one column";
    EXPECT_GT(box(&narrow, "no")->y(), box(&narrow, "sv")->y());
}

TEST_F(CallLanguagesWindowTest, EachWindowStartsFromWhatIsStored)
{
    showWindow();
    box("it")->click();
    window.reset();
    showWindow();
    EXPECT_FALSE(box("it")->isChecked()) << "unsaved edits of an earlier window are gone";
}
