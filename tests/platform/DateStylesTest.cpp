/*
 * Checks that dates come out in American English under the C locale, which has no regional style
 * of its own.
 */
#include "platform/DateStyles.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmere;

TEST(DateStyles, TheCLocaleWritesDatesAsAmericanEnglish)
{
    const QDateTime moment(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::utc());
    // The default locale is shared by the whole process, so it is saved here and put back before
    // the checks.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString american =
        DateStyles::format(moment, DateStyles::Style::mediumForm, DateStyles::Style::shortForm);
    QLocale::setDefault(QLocale::c());
    const QString c =
        DateStyles::format(moment, DateStyles::Style::mediumForm, DateStyles::Style::shortForm);
    QLocale::setDefault(before);
    EXPECT_TRUE(american.contains(QLatin1String("Mar 5, 2026"))) << american.toStdString();
    EXPECT_EQ(c, american);
    // Only C is mapped to en_US; a real locale name such as sv_SE passes through unchanged.
    EXPECT_EQ(DateStyles::icuLocale(QStringLiteral("C")), "en_US");
    EXPECT_EQ(DateStyles::icuLocale(QStringLiteral("sv_SE")), "sv_SE");
}
