// The live panel's rules over plain values: states, header, tag row, split, start button and
// device pickers.

#include "ui/live/LivePanelLogic.h"

#include "platform/AppPaths.h"
#include "records/AccountStore.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::LivePanelLogic;
using Kind = CallSession::Status::Kind;

namespace {

// Each call draws a fresh random id, so two meetings built here can be told apart by id even when
// their status is the same. Fields not set here keep their defaults; the tag row test fills in the
// account and contact afterwards.
CallSession meeting(CallSession::Status status)
{
    CallSession session;
    session.id = QUuid::createUuid();
    session.status = status;
    return session;
}

} // namespace

// Recording and paused are the two statuses that map to a state of their own. Queued, processing,
// done and failed all fall back to idle, since the live panel has nothing left to control once the
// capture is over.
TEST(LivePanelLogic, StateFollowsTheCurrentMeetingsStatus)
{
    const struct
    {
        const char* why;
        CallSession::Status status;
        PanelState state;
    } cases[] = {
        {"recording", CallSession::Status::recording(), PanelState::recording},
        {"paused", CallSession::Status::paused(), PanelState::paused},
        {"queued", CallSession::Status::queued(), PanelState::idle},
        {"processing", CallSession::Status::processing(), PanelState::idle},
        {"done", CallSession::Status::done(), PanelState::idle},
        {"failed", CallSession::Status::failed("boom"), PanelState::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A decoy that is recording and comes first in the list. A lookup that took the first
        // meeting, or the first one recording, would return the wrong id here and report recording
        // in the idle rows.
        const CallSession other = meeting(CallSession::Status::recording());
        const CallSession current = meeting(c.status);
        const auto session = currentSession({other, current}, current.id);
        // Fatal on purpose: the next line dereferences the optional, which must not happen when
        // the lookup found nothing.
        ASSERT_TRUE(session);
        EXPECT_EQ(session->id, current.id);
        EXPECT_EQ(panelState(session), c.state);
        // Tied to the panel state rather than listed per row: a recording or paused meeting can
        // still lose something, while an idle one, whatever its status, cannot.
        EXPECT_EQ(hasSomethingToLose(session), c.state != PanelState::idle);
    }

    // No id, or an id that names no meeting: no current meeting.
    const CallSession recording = meeting(CallSession::Status::recording());
    EXPECT_FALSE(currentSession({recording}, std::nullopt));
    EXPECT_FALSE(currentSession({recording}, QUuid::createUuid()));
    // An absent meeting takes the same path as a finished one, so callers can pass the result of
    // currentSession straight on without checking it first.
    EXPECT_EQ(panelState(std::nullopt), PanelState::idle);
    EXPECT_FALSE(hasSomethingToLose(std::nullopt));
}

TEST(LivePanelLogic, HeaderShowsStateAndTalkRatio)
{
    using T = QMColor::Token;
    // The talk widget needs a recording and the sales pack together; readiness then picks between
    // the two forms, warmingUp before and bar after. While paused it is none whether ready or not,
    // and without the sales pack readiness makes no difference.
    const struct
    {
        PanelState state;
        bool salesPack;
        bool ready;
        bool shown;
        const char* text;
        T dot;
        T color;
        TalkWidget talk;
    } cases[] = {
        {.state = PanelState::idle,
         .salesPack = true,
         .ready = true,
         .shown = false,
         .text = "",
         .dot = T::live,
         .color = T::live,
         .talk = TalkWidget::none},
        {.state = PanelState::recording,
         .salesPack = true,
         .ready = false,
         .shown = true,
         .text = "Recording audio",
         .dot = T::live,
         .color = T::live,
         .talk = TalkWidget::warmingUp},
        {.state = PanelState::recording,
         .salesPack = true,
         .ready = true,
         .shown = true,
         .text = "Recording audio",
         .dot = T::live,
         .color = T::live,
         .talk = TalkWidget::bar},
        {.state = PanelState::recording,
         .salesPack = false,
         .ready = true,
         .shown = true,
         .text = "Recording audio",
         .dot = T::live,
         .color = T::live,
         .talk = TalkWidget::none},
        {.state = PanelState::paused,
         .salesPack = true,
         .ready = true,
         .shown = true,
         .text = "Paused at",
         .dot = T::textMuted,
         .color = T::textSecondary,
         .talk = TalkWidget::none},
        {.state = PanelState::paused,
         .salesPack = true,
         .ready = false,
         .shown = true,
         .text = "Paused at",
         .dot = T::textMuted,
         .color = T::textSecondary,
         .talk = TalkWidget::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << c.salesPack << c.ready);
        const HeaderModel header = headerModel(c.state, c.salesPack, c.ready);
        EXPECT_EQ(header.shown, c.shown);
        EXPECT_EQ(header.talk, c.talk);
        // A hidden header has no meaningful text or colours, so the idle row's values for them are
        // mere fillers and go unchecked. The talk widget is compared before this point because it
        // must be none even when the header is hidden.
        if (!c.shown)
            continue;
        EXPECT_EQ(header.text, QString::fromUtf8(c.text));
        EXPECT_EQ(header.dot, c.dot);
        EXPECT_EQ(header.textColor, c.color);
    }
}

TEST(LivePanelLogic, TagRowResolvesAccountAndPersonSeparately)
{
    // Runs before the store is constructed, so that data left under the root by an earlier test
    // cannot reach it. It deletes the whole directory tree, so the root used by a test run must
    // hold nothing worth keeping.
    QDir(AppPaths::root()).removeRecursively();
    AccountStore store;
    const Account acme = store.createAccount("Acme & Sons");
    const Contact ada = store.createContact("Ada", std::nullopt, acme.id);
    const Contact bob = store.createContact("Bob", std::nullopt, std::nullopt);
    // An id that was never given to the store, standing in for a deleted account or contact.
    const QUuid gone = QUuid::createUuid();

    CallSession tagged = meeting(CallSession::Status::recording());
    tagged.accountID = acme.id;
    CallSession personOnly = meeting(CallSession::Status::recording());
    personOnly.contactID = bob.id;
    // Ada was created under Acme, yet this meeting names an account that does not exist. The
    // expected row shows Ada alone, which proves that the account is not inferred from the
    // contact's own company.
    CallSession deleted = meeting(CallSession::Status::recording());
    deleted.accountID = gone;
    deleted.contactID = ada.id;

    // For the account and the person separately, the meeting's id is chosen first and the pending
    // id fills in when the meeting has none. The lookup comes after that choice: in the deleted
    // row the meeting's unknown account is not replaced by the pending Acme. The account symbol
    // wins when both resolve, and the person symbol appears when no account does.
    const struct
    {
        const char* why;
        std::optional<CallSession> session;
        std::optional<QUuid> pendingAccount;
        std::optional<QUuid> pendingContact;
        const char* symbol;
        const char* text;
        const char* tooltip;
        bool tagged;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, "tag", "Tag this call",
         "Tag this call with a company or contact", false},
        {"pending account and person", std::nullopt, acme.id, ada.id, "building.2",
         "Acme & Sons \u00b7 Ada", "Change tag", true},
        {"pending person only", std::nullopt, std::nullopt, bob.id, "person", "Bob", "Change tag",
         true},
        {"meeting's account, pending person", tagged, QUuid::createUuid(), ada.id, "building.2",
         "Acme & Sons \u00b7 Ada", "Change tag", true},
        {"meeting's person wins over the pending one", personOnly, std::nullopt, ada.id, "person",
         "Bob", "Change tag", true},
        {"meeting's account deleted: the person stays", deleted, acme.id, std::nullopt, "person",
         "Ada", "Change tag", true},
        {"pending ids that name nothing", std::nullopt, gone, gone, "tag", "Tag this call",
         "Tag this call with a company or contact", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TagRowModel row = tagRowModel(c.session, c.pendingAccount, c.pendingContact, store);
        // The expected strings go through fromUtf8 because some hold characters outside ASCII,
        // such as the middle dot between company and person.
        EXPECT_EQ(row.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(row.text, QString::fromUtf8(c.text));
        EXPECT_EQ(row.tooltip, QString::fromUtf8(c.tooltip));
        EXPECT_EQ(row.tagged, c.tagged);
        EXPECT_EQ(row.color, c.tagged ? QMColor::Token::accent : QMColor::Token::textMuted);
    }
}

TEST(LivePanelLogic, SplitHeightsAndDrags)
{
    // The split's own floor of 60, or a floor of one card: the notes give way down to their own
    // 60 before the questions do; above the floor the fraction rules as before, and a floor under
    // 60 changes nothing.
    constexpr double rule = minSectionHeight;
    // The effective floor is the larger of 60 and the given one, and the cap of total minus 60 is
    // applied after it. For 240 at 0.45 with floor 200, the fraction gives 108, the floor lifts it
    // to 200 and the cap lowers it to 180. At a total of 50 the cap would be -10, so the height
    // stops at 0.
    const struct
    {
        double total, fraction, floor, height;
    } heights[] = {
        {600, 0.45, rule, 270}, {600, 0.05, rule, 60}, {600, 0.95, rule, 540},
        {100, 0.45, rule, 40},  {120, 0.45, rule, 60}, {50, 0.45, rule, 0},
        {0, 0.45, rule, 0},     {600, 0.45, 200, 270}, {400, 0.45, 200, 200},
        {400, 0.1, 200, 200},   {240, 0.45, 200, 180}, {600, 0.1, 20, 60},
        {600, 0.95, 200, 540},
    };
    for (const auto& c : heights) {
        SCOPED_TRACE(testing::Message() << c.total << " x " << c.fraction << " floor " << c.floor);
        EXPECT_DOUBLE_EQ(askSectionHeight(c.total, c.fraction, c.floor), c.height);
    }

    // Dragging down is positive and enlarges the questions: 30 of 600 adds 0.05 to 0.45. The
    // result is held between floor / total and 1 - 60 / total. At a total of 100 these are 0.6 and
    // 0.4, hence 0.4; a total below 1 is taken as 1, so the upper bound becomes 1 - 60 = -59.
    const struct
    {
        double start, dy, total, floor, fraction;
    } drags[] = {
        {0.45, -210, 600, rule, 0.1},
        {0.45, -400, 600, rule, 0.1},
        {0.45, 270, 600, rule, 0.9},
        {0.45, 500, 600, rule, 0.9},
        {0.45, 30, 600, rule, 0.5},
        // The bounds cross under 120: the upper one, applied last, wins.
        {0.45, 0, 100, rule, 0.4},
        // No height to speak of: a pixel counts as the whole split.
        {0.45, 0.2, 0.5, rule, -59},
        {0.45, 0.2, 0, rule, -59},
        {0.45, -400, 600, 200, 200.0 / 600},
        {0.45, 500, 600, 200, 0.9},
        {0.45, -400, 600, 30, 0.1},
    };
    for (const auto& c : drags) {
        SCOPED_TRACE(testing::Message()
                     << c.start << " + " << c.dy << " of " << c.total << " floor " << c.floor);
        // A tolerance is used because sums such as 0.45 - 210 / 600 are not exact in binary
        // floating point.
        EXPECT_NEAR(dragFraction(c.start, c.dy, c.total, c.floor), c.fraction, 1e-12);
    }
}

TEST(LivePanelLogic, StartButtonAndBlockText)
{
    const char* terms = "Agree to the updated Terms of Use to record new calls.";
    const char* update =
        "Update needed for new recordings. Install a supported version to start new recordings.";
    // The button is enabled when consent is given and none of the other three flags is set. The
    // label depends on starting alone. A null block means no text is expected, as when consent is
    // simply missing; when both blocks apply, the terms text takes precedence over the update
    // text.
    const struct
    {
        bool consent, starting, updateBlock, termsPending;
        bool enabled;
        const char* label;
        const char* block;
    } cases[] = {
        {.consent = false,
         .starting = false,
         .updateBlock = false,
         .termsPending = false,
         .enabled = false,
         .label = "Start recording",
         .block = nullptr},
        {.consent = true,
         .starting = false,
         .updateBlock = false,
         .termsPending = false,
         .enabled = true,
         .label = "Start recording",
         .block = nullptr},
        {.consent = true,
         .starting = true,
         .updateBlock = false,
         .termsPending = false,
         .enabled = false,
         .label = "Starting\u2026",
         .block = nullptr},
        {.consent = true,
         .starting = false,
         .updateBlock = true,
         .termsPending = false,
         .enabled = false,
         .label = "Start recording",
         .block = update},
        {.consent = true,
         .starting = false,
         .updateBlock = false,
         .termsPending = true,
         .enabled = false,
         .label = "Start recording",
         .block = terms},
        {.consent = true,
         .starting = false,
         .updateBlock = true,
         .termsPending = true,
         .enabled = false,
         .label = "Start recording",
         .block = terms},
        {.consent = false,
         .starting = false,
         .updateBlock = false,
         .termsPending = true,
         .enabled = false,
         .label = "Start recording",
         .block = terms},
        {.consent = false,
         .starting = true,
         .updateBlock = true,
         .termsPending = false,
         .enabled = false,
         .label = "Starting\u2026",
         .block = update},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.consent << c.starting << c.updateBlock << c.termsPending);
        const StartButtonState button =
            startButtonState(c.consent, c.starting, c.updateBlock, c.termsPending);
        EXPECT_EQ(button.enabled, c.enabled);
        EXPECT_EQ(button.label, QString::fromUtf8(c.label));
        // Takes neither consent nor starting, so a block text can appear beside any label, as in
        // the last row with the starting label.
        const auto block = blockText(c.updateBlock, c.termsPending);
        EXPECT_EQ(block.has_value(), c.block != nullptr);
        if (c.block) {
            EXPECT_EQ(*block, QString::fromUtf8(c.block));
        }
    }
    EXPECT_EQ(modeDescription(false),
              "You'll get a summary, action items, and the full transcript.");
    EXPECT_EQ(modeDescription(true), "You'll get a summary and action items. The transcript is "
                                     "erased as soon as they're made.");
}

TEST(LivePanelLogic, PickerEntriesAndDisclosure)
{
    const QList<AudioInputDevice> inputs = {{"Built-in", "alsa_input.pci"},
                                            {"Headset", "bluez_input.xx"}};
    const auto entries = pickerEntries(inputs);
    // Two devices plus the leading default entry. The check is fatal so that the indexing below
    // stays within the list.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], PickerEntry("System default", std::nullopt));
    EXPECT_EQ(entries[1], PickerEntry("Built-in", QString("alsa_input.pci")));
    EXPECT_EQ(entries[2], PickerEntry("Headset", QString("bluez_input.xx")));
    // No stored choice selects the default entry. An id that matches no entry, such as a device
    // since removed, also yields 0 rather than -1, so the default must stay first in the list.
    EXPECT_EQ(pickerIndex(entries, std::nullopt), 0);
    EXPECT_EQ(pickerIndex(entries, QString("bluez_input.xx")), 2);
    EXPECT_EQ(pickerIndex(entries, QString("unplugged")), 0);
    EXPECT_EQ(pickerEntries(QList<AudioOutputDevice>{}).size(), 1);

    // Either flag alone is enough to open it, and it is closed when both are false.
    EXPECT_FALSE(disclosureOpen(false, false));
    EXPECT_TRUE(disclosureOpen(true, false));
    EXPECT_TRUE(disclosureOpen(false, true));
    EXPECT_TRUE(disclosureOpen(true, true));
}

TEST(LivePanelLogic, MicrophoneIsConfirmedAfterTwentyLevelsAboveATenth)
{
    MicConfirmCounter counter;
    // The threshold is strict and must be compared in float: 0.1f widened to double is slightly
    // greater than 0.1, so a double threshold would count these five levels.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(counter.onLevel(0.1f)) << "0.1 itself does not count";
    EXPECT_EQ(counter.heardUpdates, 0);
    for (int i = 0; i < 19; ++i) {
        EXPECT_FALSE(counter.onLevel(0.11f));
        counter.onLevel(0.0f); // quiet levels between do not reset the count
    }
    EXPECT_EQ(counter.heardUpdates, 19);
    EXPECT_FALSE(counter.confirmed);
    // The twentieth counted level. This call returns true because it is the one that completes the
    // confirmation; later calls return false, so a caller can react to it once.
    EXPECT_TRUE(counter.onLevel(0.9f));
    EXPECT_TRUE(counter.confirmed);
    EXPECT_FALSE(counter.onLevel(0.9f)) << "counting stops once confirmed";
    EXPECT_EQ(counter.heardUpdates, 20);

    // Clears the count and the flag together; with the flag left set, no new level would be
    // counted.
    counter.reset();
    EXPECT_EQ(counter.heardUpdates, 0);
    EXPECT_FALSE(counter.confirmed);
}
