#pragma once

// Business pages of labels beside their values: customer records and forms whose labels are set
// right (toward their values) or left, label/value tables whose values run one to three lines,
// and contracts whose clauses each stand beside their number. Set by WeasyPrint, groff (-ms,
// tbl), LaTeX and ReportLab in turn, with the business pages' parts; each family draws its words,
// sizes, spacing, widths and layouts from its own seeded stream.

#include "PdfReadingOrderStatementFamilies.h"

#include <utility>

namespace quillmere::bench::pdf {

inline const char* const recordLabels[] = {"Customer",
                                           "Contact person",
                                           "Phone",
                                           "Email",
                                           "Preferred contact method",
                                           "Renewal date",
                                           "Customer since",
                                           "Responsible account manager",
                                           "Industry",
                                           "Region",
                                           "Plan",
                                           "Number of seats",
                                           "Customer no.",
                                           "Billing address",
                                           "Invoice delivery method",
                                           "VAT ID",
                                           "Status",
                                           "Date of last contact",
                                           "Language",
                                           "Company size",
                                           "Purchase order required"};
inline const char* const contactMethods[] = {"Email before noon",     "Phone, afternoons",
                                             "Video call on Fridays", "Email only",
                                             "Phone or text message", "Post to the head office"};
inline const char* const recordSections[] = {"Contact", "Account", "Contract", "Billing",
                                             "Details"};
inline const char* const recordNotes[] = {
    "Notes are kept by the account owner and reviewed each quarter.",
    "Please tell us when any of these details change.",
    "The record was last checked at the renewal call.",
    "Fields left empty are asked for at the next call.",
};

// Values that wrap over two or three lines of a value column: lists and descriptions that are
// no sentence.
inline const char* const valuePhrases[] = {
    "negotiation, forecasting, customer onboarding, contract law basics and presentation of "
    "complex offers to boards",
    "Up to 14 hours talk time, charged in two hours over USB-C with the cable in the box",
    "noise cancelling boom microphone that folds up to mute the call and folds down to unmute it "
    "again",
    "Business administration, University of Uppsala, with a thesis on pricing of service "
    "contracts",
    "phone and email support on working days from 8 am to 6 pm, with answers to urgent tickets "
    "within four hours",
    "two onboarding sessions of an hour each for the whole team, recorded and shared afterwards",
    "every common video call program on Linux, Windows and macOS, with no driver to install",
    "regional sales for the north of England, from first call to signed contract and renewal",
    "key account management for logistics and retail customers across the DACH region",
    "weekly pipeline reviews, coaching of new starters and the quarterly forecast for the board",
    "transcripts, summaries and action items kept on the laptop, exported as text or PDF on "
    "request",
    "thirty days to the end of a month, in writing or from the account settings",
};
inline const char* const shortValues[] = {"340 g",
                                          "120 x 80 x 35 mm",
                                          "Graphite",
                                          "USB-C, 5 V",
                                          "Stockholm",
                                          "Leeds",
                                          "+44 1904 555 210",
                                          "Team plan",
                                          "12 months",
                                          "Three months",
                                          "30 m line of sight",
                                          "24 EUR per seat and month",
                                          "Black or white",
                                          "Two years",
                                          "German and English"};
inline const char* const sheetLabels[] = {
    "Model",    "Weight", "Dimensions", "Power",      "In the box", "Connections", "Use",
    "Warranty", "Care",   "Colour",     "Works with", "Mounting",   "Range",       "Battery"};
inline const char* const resumeLabels[] = {"Languages", "Skills",    "Education", "Address",
                                           "Contact",   "Interests", "Studies"};
inline const char* const serviceLabels[] = {"Plan",          "Included", "Support",   "Training",
                                            "Notice period", "Price",    "Your data", "Onboarding",
                                            "Contract term", "Billing"};

// A contract's subjects, each with its heading and the sentences its clauses draw on.
struct ContractTopic
{
    const char* heading;
    const char* sentences[5];
};
inline const ContractTopic contractTopics[] = {
    {"Services",
     {"The supplier provides the call recording service described in the order form.",
      "The service includes updates, security fixes and support by email.",
      "Training sessions are booked separately and billed as listed in the price list.",
      "The supplier may change features of the service where this does not reduce its scope.",
      "The customer names a contact who receives notices about the service."}},
    {"Term and notice",
     {"This agreement starts on the date of the last signature and runs for twelve months.",
      "It renews for a further year unless either party gives notice.",
      "Notice must be given in writing three months before the end of the term.",
      // One sentence over two lines. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "Either party may end the agreement at once if the other breaches it and does not cure "
      "the breach within thirty days.",
      "Seats can be added at any time and run to the end of the current term."}},
    {"Fees and payment",
     {"The fees are set out in the order form and are payable in advance each year.",
      "Invoices are due within thirty days of their date.",
      "All fees are stated before value added tax.",
      "Late payments bear interest at the statutory rate.",
      "The supplier may raise the fees once a year with two months of notice."}},
    {"Data and confidentiality",
     {"Recordings and transcripts remain on the computers of the customer.",
      "The supplier processes personal data only on the instructions of the customer.",
      "Each party keeps the confidential information of the other secret during the term and "
      "for three years after it.",
      "The customer may export its notes at any time in a common format.",
      "On request the supplier deletes all copies of the data of the customer within thirty "
      "days."}},
    {"Liability",
     {"Neither party is liable for indirect or consequential loss.",
      "The liability of each party is limited to the fees paid in the twelve months before the "
      "claim.",
      "Nothing in this agreement limits liability for death or personal injury caused by "
      "negligence.",
      "The supplier is not responsible for failures caused by the network of the customer.",
      "Claims must be made within one year of the event that gave rise to them."}},
    {"Final provisions",
     {"This agreement is governed by the laws of England and Wales.",
      "Changes to this agreement must be made in writing and signed by both parties.",
      "If a clause is found invalid, the other clauses remain in force.",
      "The courts of Leeds have sole jurisdiction over any dispute.",
      "This agreement replaces all earlier arrangements on its subject."}},
};

// The share of the width a label column needs for its widest label on one line, padding and a
// gap included, and at least `least`.
inline int labelShare(const QStringList& labels, const BusinessStyle& style, Producer producer,
                      int least)
{
    qsizetype widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, label.size());
    const double points = widest * 0.6 * style.points + 2 * style.across + 12;
    return std::max(least, int(std::ceil(100 * points / lineMeasure(style, producer))) + 2);
}

// A customer record or form: labels set right (toward their values) or left, with colons or
// without, beside their values, a pair or two a row, in one table or two under headings of their
// own; a note under them in some.
inline Document record(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "record", index, Family::records, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    const bool right = chance(random);
    const QString colon = chance(random) ? QStringLiteral(":") : QString();
    const bool pairs = between(random, 0, 2) == 0;
    const int sections = between(random, 0, 2) == 0 ? 2 : 1;
    QString customer = company(random);
    QString contact = person(random);
    const QString domain = customer.section(QLatin1Char(' '), 0, 0).toLower();
    const auto valueOf = [&](int field) -> QString {
        switch (field) {
        case 0:
            return customer;
        case 1:
            return contact;
        case 2:
            return QStringLiteral("+44 %1 %2")
                .arg(between(random, 1000, 1999))
                .arg(between(random, 100000, 999999));
        case 3:
            return QStringLiteral("%1@%2.example")
                .arg(contact.toLower().replace(QLatin1Char(' '), QLatin1Char('.')), domain);
        case 4:
            return pick(random, contactMethods);
        case 5:
        case 17:
            return dateText(random);
        case 6:
            return QStringLiteral("%1 %2")
                .arg(QLatin1String(monthNames[between(random, 0, 11)]))
                .arg(between(random, 2012, 2024));
        case 7:
            return person(random);
        case 8:
            return pick(random, industries);
        case 9:
            return pick(random, regions);
        case 10:
            return pick(random, plans) + QStringLiteral(" plan");
        case 11:
            return QString::number(between(random, 2, 400));
        case 12:
            return QStringLiteral("K-%1").arg(between(random, 1000, 99999));
        case 13:
            return streetLine(random) + QStringLiteral(", ") + pick(random, towns);
        case 14:
            return pick(random, std::array{"Email, as PDF", "Post", "Supplier portal",
                                           "Email to accounts"});
        case 15:
            return QStringLiteral("GB %1").arg(between(random, 100000000, 999999999));
        case 16:
            return pick(random, std::array{"Active", "Trial", "Renewal due", "On hold", "New"});
        case 18:
            return pick(random, std::array{"English", "German", "English and German", "French"});
        case 19:
            return pick(random, std::array{"1-10 people", "11-50 people", "51-200 people",
                                           "More than 200 people"});
        default:
            return pick(random, std::array{"Yes, on every order", "No", "Above 500 EUR"});
        }
    };
    QList<int> fields;
    for (int field = 0; std::cmp_less(field, std::size(recordLabels)); ++field) {
        // Two pairs a row hold labels of a few words.
        if (!pairs || qstrlen(recordLabels[field]) <= 14)
            fields << field;
    }
    std::shuffle(fields.begin(), fields.end(), random);
    QList<BusinessPart> parts;
    if (between(random, 0, 3) > 0)
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Customer record", "Contact details",
                                                   "Account details", "Customer profile",
                                                   "New customer form", "Registration form"})});
    const QStringList titles = some(random, recordSections, sections);
    QList<QStringList> all;
    qsizetype next = 0;
    for (int s = 0; s < sections; ++s) {
        if (sections > 1)
            parts << textPart(BusinessPart::heading, {titles[s]});
        BusinessPart table;
        table.kind = BusinessPart::table;
        table.ruled = between(random, 0, 3) == 0;
        table.numeric = {right, false};
        if (pairs)
            table.numeric << right << false;
        const int rows = between(random, 3, pairs ? 4 : 7);
        for (int r = 0; r < rows && next + (pairs ? 1 : 0) < fields.size(); ++r) {
            QStringList cells;
            for (int p = 0; p < (pairs ? 2 : 1); ++p) {
                const int field = fields[next++];
                cells << QString::fromUtf8(recordLabels[field]) + colon << valueOf(field);
            }
            table.rows << cells;
        }
        all << table.rows;
        parts << table;
    }
    fitRows(style, all, producer);
    // Labels set right stand a few points off their values.
    if (right)
        style.across = std::max(style.across, 3);
    if (chance(random))
        parts << textPart(BusinessPart::paragraph, {pick(random, recordNotes)});
    writeBusiness(random, document, parts, style);
    return document;
}

// A label/value table: a data sheet's, a résumé's (its labels years: "2015 – 2019") or a service
// sheet's labels, set left or right, beside values of one to three lines: a short value, a list
// or a description that wraps, a sentence, or lines of their own; as a table, a grid, floats or
// hanging tags (layouts as the label sheets have them).
inline Document labelValueTable(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "values", index, Family::labelValues, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    const int kind = between(random, 0, 2); // a data sheet, a résumé, a service sheet
    const QString colon = between(random, 0, 2) == 0 ? QStringLiteral(":") : QString();
    const int count = between(random, 3, 8);
    QStringList labels;
    if (kind == 1) {
        // Years of work, latest first, then a few words.
        int to = between(random, 2018, 2025);
        const int ranges = between(random, 1, std::min(4, count - 1));
        for (int r = 0; r < ranges; ++r) {
            const int from = to - between(random, 1, 6);
            labels << (r == 0 && chance(random) ? QStringLiteral("%1 – today").arg(from)
                                                : QStringLiteral("%1 – %2").arg(from).arg(to));
            to = from;
        }
        labels << some(random, resumeLabels, count - ranges);
    } else {
        labels = kind == 0 ? some(random, sheetLabels, count) : some(random, serviceLabels, count);
    }
    QStringList phrases = some(random, valuePhrases, count);
    SentenceSource sentences(random, kind == 0   ? std::span<const char* const>(productSentences)
                                     : kind == 1 ? std::span<const char* const>(resumeSentences)
                                                 : std::span<const char* const>(englishSentences));
    QStringList shorts = some(random, shortValues, count);
    QStringList items = chance(random) ? some(random, languageNames, std::size(languageNames))
                                       : some(random, boxContents, std::size(boxContents));
    BusinessPart sheet;
    sheet.kind = BusinessPart::labels;
    // WeasyPrint before version 62 sets a grid's cells one under the other.
    sheet.layout = producer == Producer::reportlab    ? between(random, 0, 1)
                   : producer == Producer::weasyprint ? 2 * between(random, 0, 1)
                                                      : between(random, 0, 2);
    sheet.ruled = between(random, 0, 3) == 0;
    sheet.rightAligned = between(random, 0, 2) == 0;
    if (sheet.rightAligned)
        style.across = std::max(style.across, 3);
    for (int r = 0; r < count; ++r) {
        QStringList cells{labels[r] + colon};
        const int lines = between(random, 2, 3);
        switch (between(random, 0, 3)) {
        case 0:
            cells << shorts.takeFirst();
            break;
        case 1:
            cells << phrases.takeFirst();
            break;
        case 2:
            cells << (sentences.empty() ? phrases.takeFirst() : sentences.take());
            break;
        default:
            // Lines of their own, while the items last.
            if (items.size() < lines)
                cells << phrases.takeFirst();
            for (int line = 0; line < lines && items.size() >= lines - line; ++line)
                cells << items.takeFirst();
        }
        sheet.rows << cells;
    }
    QStringList shown;
    for (const QStringList& cells : std::as_const(sheet.rows))
        shown << cells.first();
    sheet.share = labelShare(shown, style, producer, between(random, 15, 35));
    QList<BusinessPart> parts;
    if (chance(random))
        parts << textPart(
            BusinessPart::heading,
            {kind == 0   ? pick(random, std::array{"Data sheet", "Technical data", "Product sheet"})
             : kind == 1 ? pick(random, std::array{"Curriculum vitae", "Profile", "Experience"})
                         : pick(random, std::array{"Service description", "Your plan",
                                                   "What is included"})});
    parts << sheet;
    closingSentence(random, parts);
    writeBusiness(random, document, parts, style);
    return document;
}

// A contract: its numbered clauses of one to three sentences that wrap, each number before its
// clause in a column or a hanging indent of its own ("1.", "§ 1", "(1)", or "1.1" under
// numbered headings), after the parties and before the place, date and signatories in some.
//
// A clause is read whole where its number comes right before it and its lines follow one
// another, whatever lines they take: its lines run on, as a glossary's definition's do.
inline Document contract(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "contract", index, Family::contracts, producer);
    document.unitsRunOn = true;
    BusinessStyle style = businessStyle(random);
    // A clause stands a few points off its number.
    style.across = std::max(style.across, 4);
    int numbering = between(random, 0, 3); // "1.", "§ 1", "(1)", "1.1" under headings
    // groff and LaTeX set "§ 1" in Times so close that poppler reads one word, "§1", which no
    // reading order can part.
    if (numbering == 1 && (producer == Producer::groff || producer == Producer::latex))
        numbering = 0;
    const bool sections = numbering == 3;
    QList<int> topics(std::size(contractTopics));
    std::iota(topics.begin(), topics.end(), 0);
    std::shuffle(topics.begin(), topics.end(), random);
    topics = topics.mid(0, sections ? 3 : between(random, 3, 6));
    std::sort(topics.begin(), topics.end());
    BusinessPart clauses;
    clauses.kind = BusinessPart::labels;
    clauses.rightAligned = chance(random);
    switch (producer) {
    case Producer::weasyprint:
        // A numbered list where the numbers are the list's own.
        clauses.layout = numbering == 0 ? std::array{0, 2, 3, 3}[between(random, 0, 3)]
                                        : std::array{0, 2}[between(random, 0, 1)];
        break;
    case Producer::groff:
    case Producer::latex:
        // Hanging tags (-ms .IP, a LaTeX list) as most are set, or a table.
        clauses.layout = between(random, 0, 2) > 0 ? 2 : 0;
        break;
    case Producer::reportlab:
        clauses.layout = 0;
        break;
    }
    QList<BusinessPart> parts;
    parts << textPart(
        BusinessPart::heading,
        {pick(random, std::array{"Service agreement", "Licence agreement", "Terms and conditions",
                                 "Support contract", "Framework agreement"})});
    const QString supplier = company(random);
    QString customer = company(random);
    for (int attempt = 0; attempt < 20 && customer == supplier; ++attempt)
        customer = company(random);
    if (between(random, 0, 2) > 0)
        parts << textPart(BusinessPart::paragraph,
                          {QStringLiteral("This agreement is made between %1, %2, %3 (the "
                                          "supplier) and %4, %5, %6 (the customer).")
                               .arg(supplier, streetLine(random), pick(random, towns), customer,
                                    streetLine(random), pick(random, towns))});
    int number = 0;
    QList<BusinessPart> groups;
    QStringList labels;
    // Sentences enough for a page, a clause under each subject at least.
    int budget = between(random, 7, 12);
    for (qsizetype t = 0; t < topics.size(); ++t) {
        const ContractTopic& topic = contractTopics[topics[t]];
        QStringList pool;
        for (const char* sentence : topic.sentences)
            pool << QString::fromUtf8(sentence);
        std::shuffle(pool.begin(), pool.end(), random);
        BusinessPart group = clauses;
        const int count = sections ? between(random, 1, 3) : between(random, 1, 2);
        for (int c = 0; c < count && !pool.isEmpty() && (c == 0 || budget > 0); ++c) {
            QStringList said;
            for (int s = between(random, 1, 3);
                 s > 0 && !pool.isEmpty() && (said.isEmpty() || budget > 0); --s, --budget)
                said << pool.takeFirst();
            ++number;
            const QString label = sections         ? QStringLiteral("%1.%2").arg(t + 1).arg(c + 1)
                                  : numbering == 0 ? QStringLiteral("%1.").arg(number)
                                  : numbering == 1 ? QStringLiteral("§ %1").arg(number)
                                                   : QStringLiteral("(%1)").arg(number);
            group.rows << QStringList{label, said.join(QLatin1Char(' '))};
            labels << label;
        }
        if (sections) {
            groups << textPart(BusinessPart::heading, {QStringLiteral("%1. %2").arg(t + 1).arg(
                                                          QString::fromUtf8(topic.heading))});
            groups << group;
        } else {
            if (groups.isEmpty())
                groups << group;
            else
                groups.last().rows << group.rows;
        }
    }
    const int share = labelShare(labels, style, producer, clauses.layout == 3 ? 6 : 4);
    for (BusinessPart& group : groups) {
        if (group.kind == BusinessPart::labels)
            group.share = share;
    }
    parts << groups;
    if (chance(random))
        parts << textPart(BusinessPart::block,
                          {QStringLiteral("%1, %2").arg(pick(random, placeNames), dateText(random)),
                           QStringLiteral("For the supplier: %1").arg(supplier),
                           QStringLiteral("For the customer: %1").arg(customer)});
    writeBusiness(random, document, parts, style);
    return document;
}

} // namespace quillmere::bench::pdf
