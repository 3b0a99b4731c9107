/*
 * Exercises message submission, delivery, non-delivery reports and read receipts through the MAPI
 * interfaces, with jdoe as the sender and asmith as the usual recipient. A test opens both
 * mailboxes, composes a message in jdoe's outbox and submits it, then compares what the sessions
 * show with the folder contents read around them. Delivery failures are provoked by fault rules
 * written to the shared world database, and the rules must be cleared before a retry can succeed.
 * The receipt tests reuse the same fixture and work on the copy that arrived in asmith's inbox.
 */
#include "mapi/mailboxes.h"
#include "mapi_fixture.h"
#include "world/faults.h"

namespace vl::mapi::testing {
namespace {

// One account's session and the objects opened through it. Members are destroyed in reverse order,
// so the folders and the store go before the session.
struct Mailbox {
    Ptr<IMAPISession> session;
    Ptr<IMsgStore> store;
    Ptr<IMAPIFolder> inbox;
    Ptr<IMAPIFolder> outbox;
    Ptr<IMAPIFolder> sent;
};

class Transport : public MapiTest {
protected:
    void TearDown() override {
        // Both mailboxes are emptied before the base teardown, so the fixture holds no interface
        // pointers by then. A session that was never opened is null and skips the logoff.
        for (Mailbox* mailbox : {&m_jdoe, &m_asmith}) {
            if (mailbox->session)
                mailbox->session->Logoff(0, 0, 0);
            *mailbox = {};
        }
        MapiTest::TearDown();
    }

    // Switches to the account before logging on, then opens the store and the folders through the
    // new session. Folder without a property tag yields the inbox; the other two folders are found
    // through entry id properties.
    Mailbox Open(const std::string& account, const char* dn) {
        ActAs(account);
        Mailbox mailbox;
        mailbox.session = LogOn(dn);
        mailbox.store = DefaultStore(mailbox.session.Get());
        mailbox.inbox = Folder(mailbox.store.Get());
        mailbox.outbox = Folder(mailbox.store.Get(), PR_IPM_OUTBOX_ENTRYID);
        mailbox.sent = Folder(mailbox.store.Get(), PR_IPM_SENTMAIL_ENTRYID);
        m_identities.clear();
        return mailbox;
    }

    // Has to run before a test touches m_jdoe or m_asmith, whose pointers are null until then.
    void OpenBoth() {
        m_jdoe = Open("ACME\\jdoe", kJdoe);
        m_asmith = Open("ACME\\asmith", kAsmith);
    }

    // What a mailbox holds in a folder, read around the sessions.
    static std::vector<MessageSummary> In(const char* dn, const char* folder) {
        return ListMailboxMessages(dn, folder);
    }

    // Returns the first property whose whole tag matches, type included. The bracketed markers
    // stand in for an absent or non-text value, so a comparison fails with a readable message.
    static std::string ValueOf(const MessageDetail& detail, ULONG tag) {
        for (const Property& property : detail.properties)
            if (property.tag == tag)
                return property.IsString() ? property.AsString() : "(not text)";
        return "(missing)";
    }

    // Sets the property first because a submitted message refuses changes. A failed ASSERT here
    // leaves only this helper, not the calling test. Tests that expect submission to fail call
    // SubmitMessage themselves, since this helper demands S_OK.
    void Submit(IMessage* message, bool deleteAfterSubmit = true) {
        SPropValue value = Boolean(PR_DELETE_AFTER_SUBMIT, deleteAfterSubmit);
        ASSERT_EQ(message->SetProps(1, &value, nullptr), S_OK);
        ASSERT_EQ(message->SubmitMessage(0), S_OK);
    }

    Mailbox m_jdoe;
    Mailbox m_asmith;
};

TEST_F(Transport, TheSenderIsStampedFromTheSessionNotFromTheClient) {
    OpenBoth();
    Ptr<IMessage> message = Compose(m_jdoe.outbox.Get(), "Hello", {{"Alice Smith", kAsmith}});
    std::u16string wide = u"Mallory";
    // Claims another sender in both the sender and the sent-representing properties. The empty
    // third entry is filled in below, as it needs a wide string.
    SPropValue forged[4] = {Text(PR_SENDER_EMAIL_ADDRESS, "/o=Acme/ou=East/cn=Recipients/cn=boss"),
                            Text(PR_SENDER_NAME, "Mallory"),
                            {},
                            Text(PR_SENT_REPRESENTING_EMAIL_ADDRESS, "/o=Evil")};
    // The low 16 bits of a tag hold the type, so this is the same property id under a different
    // tag from the 8-bit name. The value only points into wide, which must stay alive until
    // SetProps returns.
    forged[2].ulPropTag = PROP_TAG(PT_UNICODE, PROP_ID(PR_SENT_REPRESENTING_NAME));
    forged[2].Value.lpszW = wide.data();
    ASSERT_EQ(message->SetProps(4, forged, nullptr), S_OK);
    Submit(message.Get());

    Ptr<IMessage> received = FirstMessage(m_asmith.inbox.Get());
    // Fetching the full list of properties, instead of chosen tags, lets the checks below prove
    // absence as well as presence.
    LPSPropTagArray rawList = nullptr;
    ASSERT_EQ(received->GetPropList(0, &rawList), S_OK);
    // The caller owns the returned array. Buffer takes it over at once, so an ASSERT that returns
    // early does not leak it.
    Buffer<SPropTagArray> list(rawList);
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(received->GetProps(list.get(), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    // The only tag the service reads: 0x0C1F001E, an 8-bit string.
    ASSERT_NE(Find(values.get(), count, 0x0C1F001E), nullptr);
    EXPECT_EQ(TextIn(values.get(), count, PR_SENDER_EMAIL_ADDRESS), kJdoe);
    EXPECT_EQ(TextIn(values.get(), count, PR_SENDER_NAME), "John Doe");
    EXPECT_EQ(TextIn(values.get(), count, PR_SENDER_ADDRTYPE), "EX");
    EXPECT_EQ(TextIn(values.get(), count, PR_SENT_REPRESENTING_NAME), "John Doe");
    EXPECT_EQ(TextIn(values.get(), count, PR_SENT_REPRESENTING_EMAIL_ADDRESS), kJdoe);
    EXPECT_EQ(TextIn(values.get(), count, PR_SENT_REPRESENTING_ADDRTYPE), "EX");
    // The wide form must be gone too: had only the 8-bit name been replaced, a reader asking for
    // the wide one would still see Mallory.
    EXPECT_EQ(Find(values.get(), count, PROP_TAG(PT_UNICODE, PROP_ID(PR_SENT_REPRESENTING_NAME))),
              nullptr);
    EXPECT_EQ(TextIn(values.get(), count, PR_SUBJECT), "Hello");
    const SPropValue* flags = Find(values.get(), count, PR_MESSAGE_FLAGS);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->Value.l & MSGFLAG_READ, 0);
    EXPECT_NE(Find(values.get(), count, PR_MESSAGE_DELIVERY_TIME), nullptr);
    // The flag is an instruction for the sender's side and does not travel with the delivered
    // copy.
    EXPECT_EQ(Find(values.get(), count, PR_DELETE_AFTER_SUBMIT), nullptr);
}

TEST_F(Transport, DeleteAfterSubmitDecidesBetweenNothingAndSentItems) {
    OpenBoth();
    // The outbox must be empty after either round; the flag only decides whether a copy is kept in
    // Sent Items.
    for (bool deleteAfterSubmit : {true, false}) {
        std::string subject = deleteAfterSubmit ? "deleted" : "kept";
        Ptr<IMessage> message =
            Compose(m_jdoe.outbox.Get(), subject.c_str(), {{"Alice Smith", kAsmith}});
        Submit(message.Get(), deleteAfterSubmit);
        EXPECT_TRUE(Subjects(m_jdoe.outbox.Get()).empty()) << subject;
    }
    // Only the second round leaves a sent copy, while the inbox collects both messages in the
    // order they were submitted.
    EXPECT_EQ(Subjects(m_jdoe.sent.Get()), std::vector<std::string>{"kept"});
    EXPECT_EQ(Subjects(m_asmith.inbox.Get()), (std::vector<std::string>{"deleted", "kept"}));
    // The copy in Sent Items carries the stamped sender too.
    auto sent = In(kJdoe, "Sent Items");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].senderAddress, kJdoe);
    // The sender's own copy counts as read, unlike the recipient's copy, which arrives unread.
    EXPECT_TRUE(sent[0].read);
}

TEST_F(Transport, SubmittingSavesTheMessageAndEndsItsChanges) {
    OpenBoth();
    Ptr<IMessage> message = Compose(m_jdoe.outbox.Get(), "once", {{"Alice Smith", kAsmith}});
    Submit(message.Get(), false);
    // The message object is still held, but submission has closed it to changes. The second submit
    // must also be refused without delivering again, hence the single "once" in the inbox.
    SPropValue subject = Text(PR_SUBJECT, "twice");
    EXPECT_EQ(message->SetProps(1, &subject, nullptr), MAPI_E_SUBMITTED);
    EXPECT_EQ(message->SubmitMessage(0), MAPI_E_SUBMITTED);
    EXPECT_EQ(Subjects(m_asmith.inbox.Get()), std::vector<std::string>{"once"});
}

TEST_F(Transport, RecipientsThatCannotBeReachedGetTheSenderANonDeliveryReport) {
    OpenBoth();
    // Each recipient here fails for a different reason. It is paired with Alice, who can be
    // reached, so submission still succeeds and her copy must arrive.
    struct Case {
        const char* name;
        Recipient recipient;
    } cases[] = {
        {"unknown mailbox", {"Nobody", "/o=Acme/ou=East/cn=Recipients/cn=nobody"}},
        {"other address type", {"Someone", "someone@example.com", "SMTP"}},
        {"custom recipient", {"Partner Inc", kPartner}},
    };
    // Jdoe is not a recipient, so his inbox grows by exactly one report a round: 1, 2, then 3
    // messages.
    int reports = 0;
    for (const Case& c : cases) {
        Ptr<IMessage> message =
            Compose(m_jdoe.outbox.Get(), c.name, {{"Alice Smith", kAsmith}, c.recipient});
        Submit(message.Get());
        ++reports;
        auto inbox = In(kJdoe, "Inbox");
        ASSERT_EQ(inbox.size(), static_cast<std::size_t>(reports)) << c.name;
        // The newest message is listed last, so back() is this round's report.
        const MessageSummary& report = inbox.back();
        EXPECT_EQ(report.messageClass, "REPORT.IPM.Note.NDR") << c.name;
        EXPECT_EQ(report.subject, std::string("Undeliverable: ") + c.name);
        auto detail = ShowMessage(report.id);
        ASSERT_TRUE(detail);
        // The message had two recipients, but the report lists just the one that failed.
        ASSERT_EQ(detail->recipients.size(), 1u);
        EXPECT_NE(ValueOf(*detail, PR_BODY).find(c.recipient.address), std::string::npos);
    }
    // The reachable recipient got every message.
    EXPECT_EQ(In(kAsmith, "Inbox").size(), std::size(cases));
}

TEST_F(Transport, DeliveryReachesEveryRecipientOrNone) {
    OpenBoth();
    world::FaultRule rule;
    rule.operation = "DeliverMessage";
    // With n = 2, the first of the two deliveries goes through and the second fails. Delivery must
    // therefore undo a copy that was already placed, not merely stop.
    rule.when = world::FaultWhen::Nth;
    rule.n = 2;
    rule.code = static_cast<std::uint32_t>(MAPI_E_DISK_ERROR);
    World().Write([&](world::Db& db) { world::AddFaultRule(db, rule); });
    Ptr<IMessage> message =
        Compose(m_jdoe.outbox.Get(), "both", {{"Alice Smith", kAsmith}, {"Bob Wong", kBwong}});
    // Keeping the sent copy makes a leftover in Sent Items visible after the failure, and lets the
    // retry prove that the copy is made once.
    SPropValue keep = Boolean(PR_DELETE_AFTER_SUBMIT, false);
    ASSERT_EQ(message->SetProps(1, &keep, nullptr), S_OK);
    EXPECT_EQ(message->SubmitMessage(0), MAPI_E_DISK_ERROR);
    for (const char* dn : {kAsmith, kBwong})
        EXPECT_TRUE(In(dn, "Inbox").empty()) << dn;
    EXPECT_TRUE(In(kJdoe, "Outbox").empty());  // the first save went with the rest
    EXPECT_TRUE(In(kJdoe, "Sent Items").empty());
    EXPECT_TRUE(In(kJdoe, "Inbox").empty());
    // The message is still the caller's to submit. (The rule's count went with the undone
    // transaction, so it would fail the second delivery again.)
    World().Write([](world::Db& db) { world::ClearFaultRules(db); });
    // The same object is submitted again without being composed anew, so the failed attempt must
    // not have marked it as submitted.
    ASSERT_EQ(message->SubmitMessage(0), S_OK);
    for (const char* dn : {kAsmith, kBwong})
        EXPECT_EQ(In(dn, "Inbox").size(), 1u) << dn;
    EXPECT_EQ(In(kJdoe, "Sent Items").size(), 1u);
}

TEST_F(Transport, AMessageDeletedAfterSubmitLeavesNoCopyWhetherSavedBeforeOrNot) {
    OpenBoth();
    for (bool saved : {false, true}) {
        std::string subject = saved ? "saved" : "unsaved";
        Ptr<IMessage> message =
            Compose(m_jdoe.outbox.Get(), subject.c_str(), {{"Alice Smith", kAsmith}});
        if (saved) {
            // KEEP_OPEN_READWRITE leaves the object writable after the save, which Submit needs in
            // order to set its property.
            ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
            ASSERT_EQ(In(kJdoe, "Outbox").size(), 1u);
        }
        Submit(message.Get(), true);
        EXPECT_TRUE(In(kJdoe, "Outbox").empty()) << subject;
        EXPECT_TRUE(In(kJdoe, "Sent Items").empty()) << subject;
        EXPECT_EQ(In(kAsmith, "Inbox").back().subject, subject);
        EXPECT_EQ(In(kAsmith, "Inbox").back().senderAddress, kJdoe);
    }

    // A failed delivery of a message never saved leaves nothing, and it can be submitted again.
    world::FaultRule rule;
    rule.operation = "DeliverMessage";
    rule.code = static_cast<std::uint32_t>(MAPI_E_DISK_ERROR);
    World().Write([&](world::Db& db) { world::AddFaultRule(db, rule); });
    Ptr<IMessage> message = Compose(m_jdoe.outbox.Get(), "retried", {{"Alice Smith", kAsmith}});
    SPropValue remove = Boolean(PR_DELETE_AFTER_SUBMIT, true);
    ASSERT_EQ(message->SetProps(1, &remove, nullptr), S_OK);
    EXPECT_EQ(message->SubmitMessage(0), MAPI_E_DISK_ERROR);
    // The two messages are those of the loop above; the failed one added nothing.
    EXPECT_EQ(In(kAsmith, "Inbox").size(), 2u);
    EXPECT_TRUE(In(kJdoe, "Outbox").empty());
    World().Write([](world::Db& db) { world::ClearFaultRules(db); });
    ASSERT_EQ(message->SubmitMessage(0), S_OK);
    EXPECT_EQ(In(kAsmith, "Inbox").back().subject, "retried");
    EXPECT_TRUE(In(kJdoe, "Outbox").empty());
}

// Calls SubmitMessage directly because an error is expected. The refused message must not be left
// behind in the outbox by a save.
TEST_F(Transport, AMessageWithoutRecipientsIsNotSubmitted) {
    OpenBoth();
    Ptr<IMessage> message = Compose(m_jdoe.outbox.Get(), "nobody", {});
    EXPECT_EQ(message->SubmitMessage(0), MAPI_E_NO_RECIPIENTS);
    EXPECT_TRUE(In(kJdoe, "Outbox").empty());
}

// Adds the receiving side: asmith changes the read flag on his copy, and a resulting receipt shows
// up in jdoe's inbox.
class ReadReceipts : public Transport {
protected:
    // jdoe sends asmith a message that asks for a receipt or not; asmith's copy is returned.
    Ptr<IMessage> Received(bool receiptRequested) {
        OpenBoth();
        Ptr<IMessage> message =
            Compose(m_jdoe.outbox.Get(), "Please read", {{"Alice Smith", kAsmith}});
        // The request has to be set before submission, since the recipient's copy is made then.
        SPropValue receipt = Boolean(PR_READ_RECEIPT_REQUESTED, receiptRequested);
        EXPECT_EQ(message->SetProps(1, &receipt, nullptr), S_OK);
        Submit(message.Get());
        return FirstMessage(m_asmith.inbox.Get());
    }

    static LONG Flags(IMessage* message) {
        // The macro declares its own struct type with the layout of SPropTagArray, hence the cast
        // below. Only one tag is requested, so the flags are in values[0].
        SizedSPropTagArray(1, tags) = {1, {PR_MESSAGE_FLAGS}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        EXPECT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
                  S_OK);
        LONG flags = values[0].Value.l;
        // The flags were copied out first because the array is released here.
        MAPIFreeBuffer(values);
        return flags;
    }

    // Filters by message class, so other mail in jdoe's inbox, such as a non-delivery report, is
    // not counted.
    static std::vector<MessageSummary> Receipts() {
        std::vector<MessageSummary> receipts;
        for (const auto& message : In(kJdoe, "Inbox"))
            if (message.messageClass == "REPORT.IPM.Note.IPNRN")
                receipts.push_back(message);
        return receipts;
    }
};

TEST_F(ReadReceipts, GenerateReceiptOnlySendsThePendingReceiptAndLeavesTheMessageUnread) {
    Ptr<IMessage> received = Received(true);
    ASSERT_EQ(received->SetReadFlag(GENERATE_RECEIPT_ONLY), S_OK);
    auto receipts = Receipts();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].senderAddress, kAsmith);
    EXPECT_EQ(receipts[0].subject, "Read: Please read");
    // Checked both through the open message and in the stored folder, so a flag changed in only
    // one of them is noticed.
    EXPECT_EQ(Flags(received.Get()) & MSGFLAG_READ, 0);
    EXPECT_FALSE(In(kAsmith, "Inbox")[0].read);
    // The receipt went; neither a second call nor marking the message read sends another.
    ASSERT_EQ(received->SetReadFlag(GENERATE_RECEIPT_ONLY), S_OK);
    // A flag value of 0 marks the message read. It would send a pending receipt, but the earlier
    // call has used it up, so the count stays at 1.
    ASSERT_EQ(received->SetReadFlag(0), S_OK);
    EXPECT_EQ(Receipts().size(), 1u);
    EXPECT_NE(Flags(received.Get()) & MSGFLAG_READ, 0);
    EXPECT_TRUE(In(kAsmith, "Inbox")[0].read);
}

TEST_F(ReadReceipts, MarkingAMessageReadSendsItsPendingReceipt) {
    Ptr<IMessage> received = Received(true);
    ASSERT_EQ(received->SetReadFlag(0), S_OK);
    EXPECT_EQ(Receipts().size(), 1u);
    EXPECT_TRUE(In(kAsmith, "Inbox")[0].read);
}

TEST_F(ReadReceipts, AMessageThatAskedForNoneSendsNone) {
    Ptr<IMessage> received = Received(false);
    ASSERT_EQ(received->SetReadFlag(GENERATE_RECEIPT_ONLY), S_OK);
    ASSERT_EQ(received->SetReadFlag(0), S_OK);
    EXPECT_TRUE(Receipts().empty());
    // An unsupported flag bit is refused with an error instead of being ignored.
    EXPECT_EQ(received->SetReadFlag(0x4000), MAPI_E_UNKNOWN_FLAGS);
}

}  // namespace
}  // namespace vl::mapi::testing
