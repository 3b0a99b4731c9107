// The fault rules of the table, property, recipient and advise-sink operations: a rule fails
// the call with its code only for the mailbox (or account) it matches.
#include "mapi/advise.h"
#include "mapi/mailboxes.h"
#include "mapi/table.h"
#include "mapi_fixture.h"
#include "world/faults.h"

#include <functional>

namespace vl::mapi::testing {
namespace {

// Each test makes its tables and messages first, then writes a rule into the shared world, so that
// the rule meets the call under test and not the preparation. AddRule replaces whatever rule was
// there, which leaves one rule in force at a time, and ClearRules lets a test show that the same
// object still works after a failure. Besides the result code, the tests look at what a failed
// call leaves behind: the output pointer, the draft's contents and the error record.
constexpr HRESULT kCode = MAPI_E_NETWORK_ERROR;

class FaultRules : public InboxTest {
protected:
    // Clears and adds within one write, so a test can call this again and again without piling up
    // rules. An empty match hits every subject. With Nth and n = 2, the first call passes and the
    // second fails.
    void AddRule(const char* operation, std::optional<std::string> match,
                 world::FaultWhen when = world::FaultWhen::Always, int n = 1) {
        World().Write([&](world::Db& db) {
            world::ClearFaultRules(db);
            // The rule holds its code as an unsigned 32-bit number, and the cast keeps the bits of
            // the negative HRESULT.
            world::AddFaultRule(db, {0, std::nullopt, operation, std::move(match), when, n,
                                     static_cast<std::uint32_t>(kCode)});
        });
    }
    void ClearRules() {
        World().Write([](world::Db& db) { world::ClearFaultRules(db); });
    }

    // John's Inbox with one message in it.
    void SaveOne(const char* subject) {
        // A failed ASSERT returns from this helper only, so the calling test goes on after it.
        Ptr<IMessage> message = Compose(m_inbox.Get(), subject, {});
        ASSERT_EQ(message->SaveChanges(0), S_OK);
    }
};

// HrAllocAdviseSink needs a callback to build a sink around; the sink is released at once and
// never registered for events.
LONG IgnoreNotifications(LPVOID, ULONG, LPNOTIFICATION) {
    return S_OK;
}

TEST_F(FaultRules, EachOperationFailsForTheMailboxItsRuleMatches) {
    SaveOne("one");
    Ptr<IMAPITable> contents;
    ASSERT_EQ(m_inbox->GetContentsTable(0, contents.Out()), S_OK);
    Ptr<IMessage> draft = Compose(m_inbox.Get(), "draft", {});
    ASSERT_TRUE(draft);
    std::vector<SPropValue> recipient = {Text(PR_DISPLAY_NAME, "Alice Smith"),
                                         Number(PR_RECIPIENT_TYPE, MAPI_TO),
                                         Text(PR_ADDRTYPE, "EX"), Text(PR_EMAIL_ADDRESS, kAsmith)};
    // The list holds a bare pointer into recipient, so the vector must stay alive and unresized
    // through all the calls of the loop.
    ADRLIST list{1, {{0, static_cast<ULONG>(recipient.size()), recipient.data()}}};

    // Mailbox operations are matched by mailbox address, but HrAllocAdviseSink takes no mailbox
    // object, so its rule names the account instead.
    struct Case {
        const char* operation;
        const char* subject;  // what the call's rules match
        const char* other;    // a subject of someone else
        std::function<HRESULT()> call;
    } cases[] = {
        {"GetContentsTable", kJdoe, kAsmith,
         [&] {
             Ptr<IMAPITable> table;
             return m_inbox->GetContentsTable(0, table.Out());
         }},
        {"GetHierarchyTable", kJdoe, kAsmith,
         [&] {
             Ptr<IMAPITable> table;
             return m_inbox->GetHierarchyTable(0, table.Out());
         }},
        {"SeekRow", kJdoe, kAsmith,
         [&] { return contents->SeekRow(BOOKMARK_BEGINNING, 0, nullptr); }},
        {"QueryRows", kJdoe, kAsmith,
         [&] {
             LPSRowSet raw = nullptr;
             // TBL_NOADVANCE keeps the cursor in place, so every repetition of the call starts
             // from the same row.
             HRESULT hr = contents->QueryRows(10, TBL_NOADVANCE, &raw);
             // The wrapper owns the rows and frees them as the lambda returns, which is why the
             // result is kept in hr first.
             Rows rows(raw);
             return hr;
         }},
        {"HrQueryAllRows", kJdoe, kAsmith,
         [&] {
             LPSRowSet raw = nullptr;
             // The null arguments leave columns, restriction and sort order alone, and the 0 sets
             // no limit on the rows.
             HRESULT hr = HrQueryAllRows(contents.Get(), nullptr, nullptr, nullptr, 0, &raw);
             Rows rows(raw);
             return hr;
         }},
        {"GetPropList", kJdoe, kAsmith,
         [&] {
             LPSPropTagArray raw = nullptr;
             HRESULT hr = draft->GetPropList(0, &raw);
             Buffer<SPropTagArray> tags(raw);
             return hr;
         }},
        {"GetProps", kJdoe, kAsmith,
         [&] {
             ULONG count = 0;
             LPSPropValue raw = nullptr;
             HRESULT hr = draft->GetProps(nullptr, 0, &count, &raw);
             Buffer<SPropValue> values(raw);
             return hr;
         }},
        {"SetProps", kJdoe, kAsmith,
         [&] {
             SPropValue subject = Text(PR_SUBJECT, "changed");
             return draft->SetProps(1, &subject, nullptr);
         }},
        {"ModifyRecipients", kJdoe, kAsmith, [&] { return draft->ModifyRecipients(0, &list); }},
        {"HrAllocAdviseSink", "ACME\\jdoe", "ACME\\asmith",
         [&] {
             Ptr<IMAPIAdviseSink> sink;
             HRESULT hr = HrAllocAdviseSink(IgnoreNotifications, nullptr, sink.Out());
             EXPECT_EQ(sink.Get() != nullptr, hr == S_OK) << "a sink only on success";
             return hr;
         }},
    };
    // Expects pass, fail, fail, pass for each operation. The last call shows that two failures did
    // not spoil the shared table or draft, and it leaves no rule behind for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        AddRule(c.operation, c.other);
        EXPECT_EQ(c.call(), S_OK) << "a rule for someone else";
        AddRule(c.operation, c.subject);
        EXPECT_EQ(c.call(), kCode);
        AddRule(c.operation, std::nullopt);
        EXPECT_EQ(c.call(), kCode) << "a rule without a match";
        ClearRules();
        EXPECT_EQ(c.call(), S_OK);
    }
}

TEST_F(FaultRules, AFailedChangeLeavesTheMessageAsItWas) {
    Ptr<IMessage> draft = Compose(m_inbox.Get(), "before", {{"Alice Smith", kAsmith}});
    ASSERT_TRUE(draft);
    AddRule("SetProps", kJdoe);
    SPropValue subject = Text(PR_SUBJECT, "after");
    EXPECT_EQ(draft->SetProps(1, &subject, nullptr), kCode);
    AddRule("ModifyRecipients", kJdoe);
    EXPECT_EQ(draft->ModifyRecipients(0, nullptr), MAPI_E_INVALID_PARAMETER)
        << "arguments are checked first";
    std::vector<SPropValue> recipient = {Text(PR_DISPLAY_NAME, "Bob Wong"),
                                         Number(PR_RECIPIENT_TYPE, MAPI_TO),
                                         Text(PR_ADDRTYPE, "EX"), Text(PR_EMAIL_ADDRESS, kBwong)};
    // Flags of 0 ask to replace the whole list, so a change applied in spite of the failure would
    // drop Alice or add Bob.
    ADRLIST list{1, {{0, static_cast<ULONG>(recipient.size()), recipient.data()}}};
    EXPECT_EQ(draft->ModifyRecipients(0, &list), kCode) << "replacing the recipients";
    ClearRules();
    // Sending makes the draft's state visible: Alice gets the old subject and Bob gets nothing.
    // The rules go first so that they cannot disturb the sending.
    ASSERT_EQ(draft->SubmitMessage(0), S_OK);
    auto mail = ListMailboxMessages(kAsmith, "Inbox");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].subject, "before");
    EXPECT_TRUE(ListMailboxMessages(kBwong, "Inbox").empty());
}

TEST_F(FaultRules, TheFailingObjectNamesTheRuleInItsErrorRecord) {
    SaveOne("one");
    Ptr<IMAPITable> contents;
    ASSERT_EQ(m_inbox->GetContentsTable(0, contents.Out()), S_OK);
    Ptr<IMessage> message = FirstMessage(m_inbox.Get());
    ASSERT_TRUE(message);
    AddRule("SeekRow", kJdoe);
    ASSERT_EQ(contents->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), kCode);
    LPMAPIERROR raw = nullptr;
    // The record is looked up by the result that the failed call returned, on the object that
    // failed.
    ASSERT_EQ(contents->GetLastError(kCode, 0, &raw), S_OK);
    Buffer<MAPIERROR> tableError(raw);
    ASSERT_TRUE(tableError);
    EXPECT_STREQ(tableError->lpszError, "SeekRow failed as a fault rule of the world says.");

    AddRule("GetPropList", kJdoe);
    LPSPropTagArray tags = nullptr;
    ASSERT_EQ(message->GetPropList(0, &tags), kCode);
    EXPECT_EQ(tags, nullptr);
    // The first record already belongs to tableError, so raw can be reused without losing a
    // buffer.
    raw = nullptr;
    ASSERT_EQ(message->GetLastError(kCode, 0, &raw), S_OK);
    Buffer<MAPIERROR> messageError(raw);
    ASSERT_TRUE(messageError);
    EXPECT_STREQ(messageError->lpszError, "GetPropList failed as a fault rule of the world says.");
}

TEST_F(FaultRules, AReadThatFailsInsideHrQueryAllRowsHandsOutNoRows) {
    for (const char* subject : {"one", "two", "three"})
        SaveOne(subject);
    Ptr<IMAPITable> contents;
    ASSERT_EQ(m_inbox->GetContentsTable(0, contents.Out()), S_OK);
    // The first read brings the rows, the second (which would find the end) fails; the rows
    // already read are freed (the fixture counts the buffers).
    AddRule("QueryRows", kJdoe, world::FaultWhen::Nth, 2);
    // Starts with a pointer that is not null, so the check below proves that HrQueryAllRows itself
    // clears the output on failure.
    LPSRowSet raw = reinterpret_cast<LPSRowSet>(&contents);
    EXPECT_EQ(HrQueryAllRows(contents.Get(), nullptr, nullptr, nullptr, 0, &raw), kCode);
    EXPECT_EQ(raw, nullptr);
    // A rule on SeekRow fails the whole read, since it starts from the beginning.
    AddRule("SeekRow", kJdoe);
    raw = nullptr;
    EXPECT_EQ(HrQueryAllRows(contents.Get(), nullptr, nullptr, nullptr, 0, &raw), kCode);
    EXPECT_EQ(raw, nullptr);
    ClearRules();
    // The earlier failures left the cursor at different places, yet all three rows come back
    // because the read starts at the beginning.
    ASSERT_EQ(HrQueryAllRows(contents.Get(), nullptr, nullptr, nullptr, 0, &raw), S_OK);
    Rows rows(raw);
    EXPECT_EQ(rows->cRows, 3u);
}

}  // namespace
}  // namespace vl::mapi::testing
