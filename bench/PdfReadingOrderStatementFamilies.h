#pragma once

// Business pages whose rows a reader takes apart by their columns: bank and card statements,
// tables that repeat one phrase down a column, quotes with a greeting over two lines above their
// table, and invoices billing one item on several rows. Set by WeasyPrint, groff (-ms, tbl),
// LaTeX and ReportLab in turn, with the business pages' parts; each family draws its words,
// sizes, spacing, widths and which parts are present from its own seeded stream.

#include "PdfReadingOrderBusinessFamilies.h"

#include <cmath>
#include <utility>

namespace quillmere::bench::pdf {

inline const char* const shortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr int monthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A statement's entry: its description, and whether it pays money in.
struct StatementEntry
{
    const char* text;
    bool in;
};
inline const StatementEntry accountEntries[] = {
    {"Cash withdrawal Leeds Briggate", false},
    {"Standing order rent for flat 3", false},
    {"Card payment Tesco Stores", false},
    {"Salary Northwind Traders Ltd", true},
    {"Direct debit British Gas", false},
    {"Card payment Amazon Marketplace EU", false},
    {"Monthly account fee", false},
    {"Interest paid", true},
    {"Transfer to savings", false},
    {"Direct debit Vodafone", false},
    {"Card payment Shell Station Road", false},
    {"Transfer from J Walsh", true},
    {"Refund Harbour Sound", true},
    {"Direct debit council tax", false},
    {"Cash deposit York branch", true},
    {"Lastschrift Stadtwerke Bremen", false},
    {"Gehalt Altmark GmbH", true},
    {"Kartenzahlung Edeka Hafenstraße", false},
};
inline const StatementEntry cardEntries[] = {
    {"Monthly subscription, Team plan", false},
    {"Monthly subscription, Business plan", false},
    {"Cloud storage, 1 TB", false},
    {"Taxi Dublin airport", false},
    {"Hotel Hafenblick Hamburg", false},
    {"Train Leeds to York", false},
    {"Conference ticket, SalesWeek", false},
    {"Software licence, annual", false},
    {"Coffee Station Road", false},
    {"Parking Harbour Road", false},
    {"Video call plan, monthly", false},
    {"Payment received, thank you", true},
    {"Refund Kestrel Travel", true},
};
inline const char* const bankNames[] = {"Quill Bank",       "Harbour Bank",
                                        "Northern Savings", "Kestrel Card Services",
                                        "Sparkasse Bremen", "Fairway Building Society",
                                        "Riverside Credit", "Bluepeak Bank"};
// Notes under an account's statement, then under a card's.
inline const char* const accountNotes[] = {
    "Your deposits are protected up to 85,000 pounds.",
    // One sentence over two lines. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    "Please check this statement and tell us within thirty days of any entry you do not "
    "recognise.",
    "Interest rates and charges are listed on our website.",
    "Overdraft interest is charged at the end of each month.",
    "Payments made after 4 pm reach your account on the next working day.",
};
inline const char* const cardNotes[] = {
    // One sentence over two lines. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    "Please check this statement and tell us within thirty days of any entry you do not "
    "recognise.",
    "The minimum payment is taken by direct debit on the due date.",
    "Call us on 0800 555 0100 if your card is lost or stolen.",
    "Interest is charged on purchases not paid in full by the due date.",
};

// Phrases a table repeats down a column: what every row bills, or where each order went.
inline const char* const repeatedPhrases[] = {
    "Monthly subscription, Team plan",
    "Monthly subscription, Business plan",
    "Support plan, monthly",
    "Call recording seat, annual",
    "Licence fee per seat",
    "Cloud storage, 1 TB",
    "Desk microphone with foam cover",
    "Room kit maintenance visit",
    "Transcription hours, prepaid",
    "Delivered to the Leeds office",
    "Paid by direct debit",
    "Renewed for twelve months",
    "Onboarding workshop, remote",
    "Lizenz pro Platz, monatlich",
    "Wartung Konferenzraum",
};

// What quotes and invoices bill, named as fully as most of them name it.
inline const char* const quotedItems[] = {
    "Installation and training session",
    "Priority support, per month",
    "USB adapter for desk phones",
    "Yearly licence renewal",
    "Charging stand",
    "Conference room kit with two microphones",
    "Onboarding workshop for the sales team",
    "Call recording seat, annual",
    "Transcription hours, prepaid",
    "Data migration from the old system",
    "Travel costs, two days on site",
    "Spare foam covers, pack of ten",
};

// A greeting's first line, with a last name (%1) or a first name (%2) in some, and the line that
// carries its sentence on.
inline const char* const greetingOpenings[] = {
    "Dear customer,", "Dear Sir or Madam,", "Dear colleagues,", "Dear Ms %1,",
    "Dear Mr %1,",    "Dear Dr %1,",        "Hello %2,",        "Dear %2,"};
inline const char* const greetingFollows[] = {
    "here is our offer.",
    "here is our offer for the rollout.",
    "thank you for your enquiry.",
    "as agreed on the phone, our prices:",
    "please find our quote below.",
    "we are pleased to offer the following:",
    "here are the prices we discussed.",
    "our offer for the coming year is below.",
    "thank you for your interest in Quillmere.",
    "as promised, the prices for your team:",
};
inline const char* const quoteClosings[] = {
    "Prices exclude VAT.",
    "Delivery within five days.",
    "The offer is valid for thirty days.",
    "Installation is included.",
    "Payment is due within thirty days.",
    "We look forward to hearing from you.",
    "Training can be booked at any time.",
    "Shipping is free within the EU.",
    "All prices are per year.",
    "Discounts apply from ten seats.",
};

inline const char* const phraseIntros[] = {
    "The charges below were taken from your card.",
    "These are the orders of the last twelve months.",
    "Every invoice below has been paid in full.",
    "Your plan renews on the first of each month.",
    "Items are listed by their number.",
    "Please keep this overview with your records.",
};

// An amount of cents with its sign: "-1,471.00".
inline QString signedMoney(qint64 cents, bool grouped)
{
    return cents < 0 ? QLatin1Char('-') + money(-cents, grouped) : money(cents, grouped);
}

// Rows set close, as most statements and lists set them, on two pages of three (up to two points
// of padding above and below a cell's text, in half points), and lines spaced from a twentieth to
// half a line apart, most often as programs space them unless told otherwise (1.15 to 1.2): close
// rows stand about as far apart as a cell's lines or the lines of the text by them.
inline void closeRows(Random& random, BusinessStyle& style)
{
    style.above = between(random, 0, 2) > 0 ? between(random, 0, 4) / 2.0 : between(random, 2, 5);
    style.leading =
        std::array{1.05, 1.1, 1.15, 1.15, 1.2, 1.2, 1.25, 1.3, 1.4, 1.5}[between(random, 0, 9)];
}

// The width of a page's lines in points: groff's -ms line is six inches whatever the margin.
inline double lineMeasure(const BusinessStyle& style, Producer producer)
{
    if (producer == Producer::groff)
        return 432;
    return (style.smallPaper    ? 419.5
            : style.letterPaper ? 612
                                : 595.3) -
           2 * style.margin * 72 / 25.4;
}

// Roughly how wide a row is set on one line, in points: a character about 0.55 of the size
// (above most text's average, for room) and each cell's padding on both sides.
inline double rowWidth(const QStringList& cells, const BusinessStyle& style)
{
    double width = 0;
    for (const QString& cell : cells)
        width += cell.size() * 0.55 * style.points + 2 * style.across;
    return width;
}

// Makes a page's padding, then its type, smaller until the widest of `rows` fits its line:
// groff, LaTeX and ReportLab set a table's cells on one line, and a row wider than the page runs
// off it, as no one would print it.
inline void fitRows(BusinessStyle& style, const QList<QStringList>& rows, Producer producer)
{
    const auto widest = [&] {
        double width = 0;
        for (const QStringList& cells : rows)
            width = std::max(width, rowWidth(cells, style));
        return width;
    };
    while (widest() > lineMeasure(style, producer) && (style.across > 1 || style.points > 8)) {
        if (style.across > 1)
            style.across = std::max(1, style.across - 3);
        else
            --style.points;
    }
}

// The share of the width a block beside another needs for its longest line, and at least what
// such blocks are given.
inline int sideShare(Random& random, const QStringList& lines, const BusinessStyle& style,
                     Producer producer)
{
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    const int needed =
        int(std::ceil(100 * (longest * 0.55 * style.points + 6) / lineMeasure(style, producer)));
    return std::clamp(std::max(needed, between(random, 30, 42)), 30, 60);
}

// A bank or card statement: an address beside a statement block set flush right or left, or no
// such block; then dated rows (a header or none; a narrow date column whose "01 Mar" wraps in
// some) whose descriptions repeat down the column, their amounts and balances set right; then a
// note, a line or two of totals, or nothing.
inline Document statement(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "statement", index, Family::statements, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    const bool card = between(random, 0, 2) == 0;
    // A card's statement in some charges one subscription on a day of successive months; the
    // others list days of one month.
    const bool monthly = card && chance(random);
    const int year = between(random, 2024, 2027);
    const int month = between(random, 0, 11);
    const bool grouped = chance(random);
    QList<BusinessPart> parts;
    if (between(random, 0, 2) > 0)
        parts << textPart(
            BusinessPart::heading,
            {card ? pick(random, std::array{"Card statement", "Credit card statement", "Statement"})
                  : pick(random, std::array{"Statement", "Account statement",
                                            "Statement of account", "Bank statement"})});

    // The rows: the date, the description, then what the columns of figures hold.
    enum Figures { amount, amountBalance, outInBalance, outIn };
    const Figures figures =
        card ? amount : std::array{amountBalance, outInBalance, outIn}[between(random, 0, 2)];
    // Five columns take smaller type and padding, as a bank sets them.
    if (figures == outInBalance) {
        style.points = std::min(style.points, 10);
        style.across = std::min(style.across, 6);
    }
    BusinessPart table;
    table.kind = BusinessPart::table;
    table.header = chance(random);
    table.ruled = between(random, 0, 3) == 0;
    table.narrow = chance(random) ? 0 : -1;
    const bool balance = figures == amountBalance || figures == outInBalance;
    const bool split = figures == outInBalance || figures == outIn;
    table.numeric = {false, false, true};
    if (split || balance)
        table.numeric << true;
    if (split && balance)
        table.numeric << true;
    if (table.header) {
        QStringList cells{QStringLiteral("Date"),
                          pick(random, std::array{"Description", "Details", "Transaction"})};
        if (split)
            cells << pick(random, std::array{"Paid out", "Money out", "Debit", "Withdrawals"})
                  << pick(random, std::array{"Paid in", "Money in", "Credit", "Deposits"});
        else
            cells << pick(random, std::array{"Amount", "Amount (EUR)", "EUR", "GBP"});
        if (balance)
            cells << QStringLiteral("Balance");
        table.rows << cells;
    }
    // Descriptions that fit the line beside a date and the figures.
    const double others =
        rowWidth(QStringList(int(table.numeric.size()) - 1, QStringLiteral("-12,345.00")), style) +
        2 * style.across;
    const int room = int((lineMeasure(style, producer) - others) / (0.55 * style.points));
    QList<StatementEntry> pool;
    for (const StatementEntry& entry : card ? std::span<const StatementEntry>(cardEntries)
                                            : std::span<const StatementEntry>(accountEntries)) {
        if (std::cmp_less_equal(qstrlen(entry.text), room))
            pool << entry;
    }
    // A subscription charged each month is no payment in.
    if (monthly)
        pool.removeIf([](const StatementEntry& entry) { return entry.in; });
    if (pool.isEmpty())
        pool << StatementEntry{"Monthly account fee", false};
    std::shuffle(pool.begin(), pool.end(), random);
    const int count = monthly ? between(random, 4, 12) : between(random, 4, 10);
    // A few descriptions that come again and again, or one on every row.
    pool = pool.mid(0, monthly ? 1 : between(random, 2, std::min(4, count - 1)));
    QList<int> days;
    if (!monthly) {
        QList<int> all(monthLengths[month]);
        std::iota(all.begin(), all.end(), 1);
        std::shuffle(all.begin(), all.end(), random);
        days = all.mid(0, count);
        std::sort(days.begin(), days.end());
    }
    const int chargedOn = between(random, 1, 28);
    // What the account holds, or what the card owes.
    qint64 held = card ? 0 : qint64(between(random, 200, 6000)) * 100;
    qint64 previous = 0;
    if (balance && chance(random)) {
        QStringList cells(int(table.numeric.size()), QString());
        cells[1] = pick(
            random, std::array{"Balance brought forward", "Opening balance", "Previous balance"});
        cells.last() = signedMoney(held, grouped);
        table.rows << cells;
    }
    for (int r = 0; r < count; ++r) {
        const StatementEntry& entry = pool[between(random, 0, int(pool.size()) - 1)];
        const QString date = monthly ? QStringLiteral("%1 %2")
                                           .arg(chargedOn, 2, 10, QLatin1Char('0'))
                                           .arg(shortMonthNames[(month + r) % 12])
                                     : QStringLiteral("%1 %2")
                                           .arg(days[r], 2, 10, QLatin1Char('0'))
                                           .arg(shortMonthNames[month]);
        qint64 cents = qint64(between(random, 3, 900)) * 100 + between(random, 0, 3) * 25;
        // A subscription costs the same most months; a salary is more than a purchase.
        if (monthly && r > 0 && between(random, 0, 3) > 0)
            cents = previous;
        else if (entry.in && !card)
            cents = qint64(between(random, 1200, 3600)) * 100 + between(random, 0, 99);
        previous = cents;
        // Money in adds to an account and takes off what a card owes.
        const qint64 change = entry.in != card ? cents : -cents;
        held += change;
        QStringList cells{date, QString::fromUtf8(entry.text)};
        if (split)
            cells << (entry.in ? QString() : money(cents, grouped))
                  << (entry.in ? money(cents, grouped) : QString());
        else
            cells << signedMoney(change, grouped);
        if (balance)
            cells << signedMoney(held, grouped);
        table.rows << cells;
    }
    fitRows(style, table.rows, producer);

    // The address, and beside it the statement's block, flush right or left; or the address
    // alone, with that block under it in some.
    QStringList address;
    if (chance(random))
        address << pick(random, bankNames);
    address << pick(random, honorifics) + QLatin1Char(' ') + person(random) << streetLine(random)
            << pick(random, towns);
    const QString colon = chance(random) ? QStringLiteral(":") : QString();
    const int last = monthly ? (month + count - 1) % 12 : month;
    QStringList details{monthly ? QStringLiteral("Statement period%1 %2 %3 to %4 %5")
                                      .arg(colon, QLatin1String(shortMonthNames[month]))
                                      .arg(year)
                                      .arg(QLatin1String(shortMonthNames[last]))
                                      .arg(month + count - 1 >= 12 ? year + 1 : year)
                                : QStringLiteral("Statement period%1 1 to %2 %3 %4")
                                      .arg(colon)
                                      .arg(monthLengths[month])
                                      .arg(QLatin1String(monthNames[month]))
                                      .arg(year)};
    QStringList more{
        card ? QStringLiteral("Card ending %1").arg(between(random, 1000, 9999))
             : QStringLiteral("Account no.%1 %2")
                   .arg(colon)
                   .arg(between(random, 10000000, 99999999)),
        card ? QStringLiteral("Credit limit%1 %2")
                   .arg(colon, money(between(random, 10, 99) * 10000, grouped))
             : QStringLiteral("Sort code%1 %2-%3-%4")
                   .arg(colon)
                   .arg(between(random, 10, 99))
                   .arg(between(random, 10, 99))
                   .arg(between(random, 10, 99)),
        QStringLiteral("Statement date%1 %2").arg(colon, dateText(random)),
        QStringLiteral("Statement no.%1 %2/%3").arg(colon).arg(between(random, 1, 12)).arg(year),
        QStringLiteral("Page 1 of 1")};
    std::shuffle(more.begin(), more.end(), random);
    details << more.mid(0, between(random, 1, 3));
    const int arrangement = between(random, 0, 2); // none, flush right, flush left
    if (arrangement == 0) {
        parts << textPart(BusinessPart::block, address);
        if (chance(random))
            parts << textPart(BusinessPart::block, details);
    } else {
        BusinessPart side = sidePart(random, producer, address, details);
        side.rightAligned = arrangement == 1;
        side.share = sideShare(random, details, style, producer);
        // Right above the rows on some pages: not in groff, where the two tables would touch,
        // nor in ReportLab, whose script always leaves a space under such blocks.
        side.close =
            (producer == Producer::weasyprint || producer == Producer::latex) && chance(random);
        parts << side;
    }
    parts << table;
    const int closing = between(random, 0, 3); // none, a note, totals, a note close to the rows
    if (closing == 1 || closing == 3) {
        const int notes = between(random, 1, 2);
        parts << textPart(BusinessPart::paragraph, {(card ? some(random, cardNotes, notes)
                                                          : some(random, accountNotes, notes))
                                                        .join(u' ')});
        parts.last().close = closing == 3;
    } else if (closing == 2) {
        QStringList totals{
            (card ? QStringLiteral("New balance%1 %2") : QStringLiteral("Closing balance%1 %2"))
                .arg(colon, signedMoney(held, grouped))};
        if (card && chance(random))
            totals << QStringLiteral("Minimum payment%1 %2")
                          .arg(colon, money(between(random, 5, 60) * 100, grouped));
        parts << textPart(BusinessPart::block, totals);
    }
    writeBusiness(random, document, parts, style);
    return document;
}

// A table that repeats one phrase down a column (what every row bills, where every order went)
// level with the other columns' rows: dates, periods, item, order or invoice numbers, quantities
// and amounts. The phrase's column is set right in some, and one row of some has another phrase.
inline Document repeatedPhraseTable(Random& random, const QString& folder, int index,
                                    Producer producer)
{
    Document document = newDocument(folder, "repeated", index, Family::repeatedPhrases, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    const bool grouped = chance(random);
    enum Shape { ledger, periods, items, orders, invoices };
    const Shape shape = Shape(between(random, 0, 4));
    const QStringList phrases = some(random, repeatedPhrases, 2);
    const int count = between(random, 3, 9);
    const int other = between(random, 0, 3) == 0 ? between(random, 0, count - 1) : -1;
    const int year = between(random, 2024, 2027);
    const int month = between(random, 0, 11);
    const int day = between(random, 1, 28);
    BusinessPart table;
    table.kind = BusinessPart::table;
    table.header = between(random, 0, 2) == 0;
    table.ruled = between(random, 0, 3) == 0;
    QStringList header;
    int column = 1; // the phrase's
    switch (shape) {
    case ledger:
        header = {QStringLiteral("Date"), pick(random, std::array{"Description", "Details"}),
                  pick(random, std::array{"Amount", "EUR", "Charged"})};
        table.numeric = {false, false, true};
        break;
    case periods:
        header = {QStringLiteral("Period"), pick(random, std::array{"Plan", "Description"}),
                  pick(random, std::array{"Seats", "Users", "Qty"}),
                  pick(random, std::array{"Amount", "Net", "Total"})};
        table.numeric = {false, false, true, true};
        break;
    case items:
        header = {pick(random, std::array{"Item no.", "Art. no.", "Ref."}),
                  pick(random, std::array{"Description", "Item", "Product"}),
                  pick(random, std::array{"Qty", "Units", "Quantity"}),
                  pick(random, std::array{"Price", "Unit price", "Total"})};
        table.numeric = {false, false, true, true};
        break;
    case orders:
        header = {pick(random, std::array{"Order no.", "Order", "Ref."}), QStringLiteral("Date"),
                  pick(random, std::array{"Status", "Delivery", "Notes"}),
                  pick(random, std::array{"Total", "Amount"})};
        table.numeric = {false, false, false, true};
        column = 2;
        break;
    case invoices:
        header = {pick(random, std::array{"Invoice", "Invoice no."}),
                  pick(random, std::array{"Description", "For"}),
                  pick(random, std::array{"Due date", "Due", "Paid on"}),
                  pick(random, std::array{"Amount", "Total"})};
        table.numeric = {false, false, false, true};
        break;
    }
    if (between(random, 0, 3) == 0)
        table.numeric[column] = true;
    if (table.header)
        table.rows << header;
    QStringList numbers;
    const auto fresh = [&](const auto& draw) {
        QString number = draw();
        for (int attempt = 0; attempt < 20 && numbers.contains(number); ++attempt)
            number = draw();
        numbers << number;
        return number;
    };
    int serial = between(random, 100, 9000);
    const qint64 fee = qint64(between(random, 5, 400)) * 100 + between(random, 0, 3) * 25;
    for (int r = 0; r < count; ++r) {
        const QString phrase = phrases[r == other ? 1 : 0];
        const int at = month + r;
        const QString date = QStringLiteral("%1 %2 %3")
                                 .arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(shortMonthNames[at % 12]))
                                 .arg(year + at / 12);
        serial += between(random, 1, 40);
        // The same fee most rows, as a subscription's.
        const qint64 cents =
            chance(random) ? fee
                           : qint64(between(random, 5, 900)) * 100 + between(random, 0, 3) * 25;
        QStringList cells;
        switch (shape) {
        case ledger:
            cells = {date, phrase, money(cents, grouped)};
            break;
        case periods:
            cells = {
                QStringLiteral("%1 %2").arg(QLatin1String(monthNames[at % 12])).arg(year + at / 12),
                phrase, QString::number(between(random, 1, 60)), money(cents, grouped)};
            break;
        case items:
            cells = {fresh([&] { return itemNumber(random); }), phrase,
                     QString::number(between(random, 1, 40)), money(cents, grouped)};
            break;
        case orders:
            cells = {QStringLiteral("PO-%1").arg(serial), date, phrase, money(cents, grouped)};
            break;
        case invoices:
            cells = {QStringLiteral("INV-%1-%2").arg(year).arg(serial, 4, 10, QLatin1Char('0')),
                     phrase, date, money(cents, grouped)};
            break;
        }
        table.rows << cells;
    }
    fitRows(style, table.rows, producer);
    QList<BusinessPart> parts;
    if (between(random, 0, 2) > 0)
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Charges", "Your subscription", "Order history",
                                                   "Invoices", "Items", "Billing history"})});
    const int intro = between(random, 0, 2); // none, lines, a sentence
    if (intro == 1) {
        QStringList lines{QStringLiteral("Customer no. K-%1").arg(between(random, 1000, 99999))};
        if (chance(random))
            lines.prepend(company(random));
        parts << textPart(BusinessPart::block, lines);
    } else if (intro == 2) {
        parts << textPart(BusinessPart::paragraph, {pick(random, phraseIntros)});
    }
    if (intro > 0)
        parts.last().close = chance(random);
    parts << table;
    if (chance(random)) {
        SentenceSource sentences(random, false);
        parts << textPart(BusinessPart::paragraph, {paragraph(sentences, between(random, 1, 2))});
        parts.last().close = between(random, 0, 2) == 0;
    }
    writeBusiness(random, document, parts, style);
    return document;
}

// A quote with a greeting over two lines above its table, the second carrying the sentence on
// ("Dear customer," / "here is our offer."), set close to the table or apart from it; a
// reference block, or the customer's address beside it, above the greeting in some; then the
// table and a closing sentence or two, as lines or a paragraph, and regards in some.
inline Document greetingQuote(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "greeting", index, Family::greetingQuotes, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    QList<BusinessPart> parts;
    if (chance(random))
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Offer", "Quote", "Quotation", "Our offer"})});
    QStringList reference{
        pick(random, std::array{"Quote no. %1", "Offer ref. %1", "Quotation %1", "Ref. Q-%1"})
            .arg(between(random, 1000, 9999))};
    if (chance(random))
        reference << QStringLiteral("Date: %1").arg(dateText(random));
    if (chance(random))
        reference << pick(
            random, std::array{"Valid for 30 days", "Valid until 31 March", "Open until 30 June"});
    const QString first = pick(random, firstNames);
    const QString last = pick(random, lastNames);
    const int top = between(random, 0, 2); // nothing, the reference, an address beside it
    if (top == 1) {
        parts << textPart(BusinessPart::block, reference);
    } else if (top == 2) {
        const QStringList address{company(random), first + QLatin1Char(' ') + last,
                                  streetLine(random), pick(random, towns)};
        parts << sidePart(random, producer, address, reference);
        parts.last().share = sideShare(random, reference, style, producer);
    }
    parts << textPart(BusinessPart::block, {pick(random, greetingOpenings)
                                                .replace(QLatin1String("%1"), last)
                                                .replace(QLatin1String("%2"), first),
                                            pick(random, greetingFollows)});
    parts.last().close = chance(random);
    const int columns = between(random, 2, 4);
    const bool withTotal = between(random, 0, 2) == 0;
    parts << itemTable(random, columns, withTotal, 0, quotedItems);
    fitRows(style, parts.last().rows, producer);
    const QStringList closing = some(random, quoteClosings, between(random, 1, 3));
    parts << (chance(random) ? textPart(BusinessPart::block, closing)
                             : textPart(BusinessPart::paragraph, {closing.join(u' ')}));
    parts.last().close = between(random, 0, 2) > 0;
    if (chance(random))
        parts << textPart(
            BusinessPart::block,
            {pick(random, std::array{"Kind regards,", "Best regards,", "Yours sincerely,"}),
             person(random)});
    writeBusiness(random, document, parts, style);
    return document;
}

// An invoice billing one item on several rows, each with figures of its own, with the invoices'
// sender and number block and bill-to address, or in some a quote's heading alone; the items;
// then closing lines (two on most pages) or a paragraph, set close under the items on half.
inline Document repeatedItemInvoice(Random& random, const QString& folder, int index,
                                    Producer producer)
{
    Document document =
        newDocument(folder, "repeated-items", index, Family::repeatedItems, producer);
    BusinessStyle style = businessStyle(random);
    closeRows(random, style);
    const bool quote = between(random, 0, 3) == 0;
    QList<BusinessPart> parts;
    if (quote)
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Offer", "Quote", "Quotation"})});
    else
        parts = invoiceHead(random, producer);
    const int columns = between(random, 2, 4);
    const bool withTotal = chance(random);
    const int repeated = between(random, 1, 3);
    parts << itemTable(random, columns, withTotal, repeated, quotedItems);
    fitRows(style, parts.last().rows, producer);
    const QStringList closing = quote ? some(random, quoteClosings, between(random, 1, 3))
                                      : some(random, invoiceClosings, between(random, 1, 3));
    parts << (between(random, 0, 2) > 0 ? textPart(BusinessPart::block, closing)
                                        : textPart(BusinessPart::paragraph, {closing.join(u' ')}));
    parts.last().close = chance(random);
    writeBusiness(random, document, parts, style);
    return document;
}

} // namespace quillmere::bench::pdf
