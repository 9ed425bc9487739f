#pragma once

#include <QString>

namespace quillmere::test {

// Documents a new user tries the demo with, as their text comes out of the files: a heading on
// a line of its own before its text, and an FAQ whose questions are lines too. Each holds facts
// the others do not.
struct DemoDocument
{
    QString name;
    QString text;
};

inline const DemoDocument demoFaq{
    QStringLiteral("FAQ.docx"),
    QStringLiteral(
        "Frequently asked questions\n"
        "Is there a free trial?\n"
        "Every plan comes with a free trial of 14 days, and no credit card is needed to start "
        "it.\n"
        "Can we pay by invoice?\n"
        "You can pay by credit card, bank transfer or invoice.\n"
        "Can we cancel at any time?\n"
        "You can cancel at any time, and months you paid for but did not use are refunded.\n")};

inline const DemoDocument demoSecurity{
    QStringLiteral("Security overview.docx"),
    QStringLiteral(
        "Security overview\n"
        "Northwind Analytics supports single sign-on with SAML and Okta on the Premium plan.\n"
        "Customer data is stored in Frankfurt, Germany, and encrypted at rest and in transit.\n"
        "Backups are taken every six hours and kept for 30 days.\n")};

inline const DemoDocument demoAgreement{
    QStringLiteral("Master agreement.pdf"),
    QStringLiteral(
        "Master subscription agreement\n\n"
        "Term\n"
        "The initial term of the agreement is twelve months and renews for a year at a time "
        "unless either party cancels with 30 days' notice.\n\n"
        "Fees\n"
        "The Basic plan costs $19 per seat per month. The Premium plan costs $49 per seat per "
        "month. Fees are invoiced yearly in advance.\n")};

inline const DemoDocument demoOnboarding{
    QStringLiteral("Onboarding plan.docx"),
    QStringLiteral("Onboarding plan\n"
                   "Week one is the kickoff and the single sign-on setup. In week two our team "
                   "imports your contacts. A pilot runs for four weeks with up to 20 seats before "
                   "the whole team moves over.\n")};

inline const DemoDocument demoDocuments[] = {demoFaq, demoSecurity, demoAgreement, demoOnboarding};

} // namespace quillmere::test
