/*
 * Tests the tables through which messaging clients list messages, folders, stores and fixed rows.
 * Most tests save messages into the inbox, open a table on it and compare the subjects read back.
 * A table keeps its columns, restriction and position between calls, so the order of calls on one
 * table matters, and several tests depend on what an earlier call left behind. Row sets arrive as
 * raw pointers and are handed to an owner that frees them or freed by hand.
 */
#include "mapi/table_source.h"
#include "mapi_fixture.h"

namespace vl::mapi::testing {
namespace {

class Tables : public InboxTest {
protected:
    // Saves a message without recipients, replacing the class that Compose gave it. A failed
    // ASSERT leaves only this helper, so the calling test goes on.
    void Save(const char* subject, const char* messageClass = "IPM.Note") {
        Ptr<IMessage> message = Compose(m_inbox.Get(), subject, {});
        SPropValue value = Text(PR_MESSAGE_CLASS, messageClass);
        ASSERT_EQ(message->SetProps(1, &value, nullptr), S_OK);
        ASSERT_EQ(message->SaveChanges(0), S_OK);
    }

    // Gives a new table at each call, with no columns, restriction or position carried over from
    // an earlier one.
    Ptr<IMAPITable> Contents() {
        Ptr<IMAPITable> table;
        EXPECT_EQ(m_inbox->GetContentsTable(MAPI_DEFERRED_ERRORS, table.Out()), S_OK);
        return table;
    }

    // The column chosen must hold a string in each row, since its value is read without a look at
    // the tag. A null row set gives an empty list.
    static std::vector<std::string> SubjectsOf(const Rows& rows, std::size_t column = 0) {
        std::vector<std::string> subjects;
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            subjects.push_back(rows->aRow[i].lpProps[column].Value.lpszA);
        return subjects;
    }
};

TEST_F(Tables, AContentsTableOpenedOnceSeesLaterMail) {
    Save("one");
    Ptr<IMAPITable> table = Contents();
    SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT}};
    ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0), S_OK);
    LPSRowSet raw = nullptr;
    ASSERT_EQ(table->QueryRows(10, 0, &raw), S_OK);
    // The temporary owner frees the row set at the end of the statement, so raw can be filled
    // again by the next query.
    EXPECT_EQ(SubjectsOf(Rows(raw)), std::vector<std::string>{"one"});
    Save("two");
    // Read to the end before: the new row comes next.
    ASSERT_EQ(table->QueryRows(10, 0, &raw), S_OK);
    EXPECT_EQ(SubjectsOf(Rows(raw)), std::vector<std::string>{"two"});
    Save("three");
    // The position stands behind "two" by now; without going back to the start, the older rows
    // would be left out.
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    // Null columns keep those set by SetColumns, so the subject is still in column 0.
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &raw), S_OK);
    EXPECT_EQ(SubjectsOf(Rows(raw)), (std::vector<std::string>{"one", "two", "three"}));
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 3u);
}

TEST_F(Tables, TheDefaultColumnsOfAContentsTableBeginWithTheEntryId) {
    Save("first");
    Ptr<IMAPITable> table = Contents();
    LPSRowSet raw = nullptr;
    ASSERT_EQ(table->QueryRows(1, 0, &raw), S_OK);
    Rows rows(raw);
    ASSERT_EQ(rows->cRows, 1u);
    ASSERT_GT(rows->aRow[0].cValues, 1u);
    const SPropValue& entryId = rows->aRow[0].lpProps[0];
    EXPECT_EQ(entryId.ulPropTag, PR_ENTRYID);
    // The message is opened from the identifier while rows still owns its bytes, which proves that
    // the first column is a usable entry identifier and not just one with the right tag.
    Ptr<IMessage> message = OpenMessage(m_inbox.Get(), entryId.Value.bin);
    SizedSPropTagArray(1, tags) = {1, {PR_SUBJECT}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
              S_OK);
    EXPECT_STREQ(values[0].Value.lpszA, "first");
    MAPIFreeBuffer(values);
}

TEST_F(Tables, APropertyRestrictionSelectsRows) {
    Save("note", "IPM.Note");
    Save("request", "IPM.VLUFormEast");
    Save("other note", "ipm.note");
    // With "note", "request" and "other note" saved, equality with IPM.Note finds the first and
    // third even though the third was saved as "ipm.note". Inequality ignores case in the same
    // way, so it leaves "request" alone.
    struct Case {
        ULONG relop;
        const char* messageClass;
        std::vector<std::string> subjects;
    } cases[] = {
        {RELOP_EQ, "IPM.Note", {"note", "other note"}},  // strings compare without case
        {RELOP_EQ, "IPM.VLUFormEast", {"request"}},
        {RELOP_NE, "IPM.Note", {"request"}},
        {RELOP_EQ, "IPM.Missing", {}},
    };
    for (const Case& c : cases) {
        // A restriction stays on its table, so each case opens a new one.
        Ptr<IMAPITable> table = Contents();
        SPropValue value = Text(PR_MESSAGE_CLASS, c.messageClass);
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty = {c.relop, PR_MESSAGE_CLASS, &value};
        SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT}};
        LPSRowSet raw = nullptr;
        ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns),
                                 &restriction, nullptr, 0, &raw),
                  S_OK);
        EXPECT_EQ(SubjectsOf(Rows(raw)), c.subjects) << c.messageClass;
    }
}

TEST_F(Tables, ARestrictionHoldsForLaterRowsAndCanBeRemoved) {
    Save("a", "IPM.Note");
    Ptr<IMAPITable> table = Contents();
    SPropValue value = Text(PR_MESSAGE_CLASS, "IPM.Note");
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty = {RELOP_EQ, PR_MESSAGE_CLASS, &value};
    // Set while only "a" exists, yet it must also filter the two messages saved afterwards: "c"
    // matches, while the class of "b" merely contains IPM.Note and is left out.
    ASSERT_EQ(table->Restrict(&restriction, 0), S_OK);
    value.Value.lpszA = const_cast<LPSTR>("changed after the call");  // the table kept a copy
    Save("b", "REPORT.IPM.Note.NDR");
    Save("c", "IPM.Note");
    SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT}};
    LPSRowSet raw = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr,
                             nullptr, 0, &raw),
              S_OK);
    EXPECT_EQ(SubjectsOf(Rows(raw)), (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
    // The columns chosen by the query before are still in force, as null columns do not reset
    // them, and with the restriction gone "b" is back in its place.
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &raw), S_OK);
    EXPECT_EQ(SubjectsOf(Rows(raw)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Tables, SeekRowMovesFromEachBookmarkWithinTheRows) {
    for (const char* subject : {"1", "2", "3", "4"})
        Save(subject);
    Ptr<IMAPITable> table = Contents();
    SizedSPropTagArray(1, columns) = {1, {PR_SUBJECT}};
    ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0), S_OK);
    // The cases run in order on one table. Counting positions from 0 to 4, they end at 1, 3, 3, 4,
    // 0 and 4. A move past either end stops there and reports the rows really passed: 9 forward
    // from the start gives 4, and 9 back from the end gives -4.
    struct Case {
        BOOKMARK origin;
        LONG count;
        LONG sought;
        const char* next;  // the row read next, or null at the end
    } cases[] = {
        {BOOKMARK_BEGINNING, 1, 1, "2"}, {BOOKMARK_CURRENT, 2, 2, "4"},
        {BOOKMARK_END, -1, -1, "4"},     {BOOKMARK_BEGINNING, 9, 4, nullptr},
        {BOOKMARK_CURRENT, -9, -4, "1"}, {BOOKMARK_END, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Starts at a value that none of the cases expects, so a call that leaves it unset is
        // noticed.
        LONG sought = 99;
        ASSERT_EQ(table->SeekRow(c.origin, c.count, &sought), S_OK);
        EXPECT_EQ(sought, c.sought);
        LPSRowSet raw = nullptr;
        // Reads without moving on, so the next case that counts from BOOKMARK_CURRENT starts where
        // this seek ended.
        ASSERT_EQ(table->QueryRows(1, TBL_NOADVANCE, &raw), S_OK);
        Rows rows(raw);
        if (c.next) {
            ASSERT_EQ(rows->cRows, 1u);
            EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, c.next);
        } else {
            EXPECT_EQ(rows->cRows, 0u);
        }
    }
}

TEST_F(Tables, HrQueryAllRowsRefusesMoreRowsThanAllowedAndSorting) {
    for (const char* subject : {"1", "2", "3"})
        Save(subject);
    Ptr<IMAPITable> table = Contents();
    LPSRowSet raw = nullptr;
    // Three rows exceed the limit of two, and the caller gets an error with a null pointer instead
    // of a shortened list. A limit of exactly three passes, and 0, as used elsewhere, sets no
    // limit.
    EXPECT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 2, &raw),
              MAPI_E_TABLE_TOO_BIG);
    EXPECT_EQ(raw, nullptr);
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 3, &raw), S_OK);
    FreeProws(raw);
    // A single sort key is enough to be refused; the limit of 0 makes sure that the row count is
    // not the cause.
    SSortOrderSet sort = {1, 0, 0, {{PR_SUBJECT, 0}}};
    EXPECT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, &sort, 0, &raw), MAPI_E_TOO_COMPLEX);
}

TEST_F(Tables, TheHierarchyTableListsTheFoldersOfTheSubtree) {
    Ptr<IMAPIFolder> subtree = Folder(m_store.Get(), PR_IPM_SUBTREE_ENTRYID);
    // Puts one message into the inbox, so that its count of 1 can be told from the outbox's 0
    // below.
    Save("unread");
    Ptr<IMAPITable> table;
    ASSERT_EQ(subtree->GetHierarchyTable(MAPI_DEFERRED_ERRORS, table.Out()), S_OK);
    Rows rows = AllRows(table.Get(), {PR_DISPLAY_NAME, PR_CONTENT_COUNT, PR_ENTRYID});
    // The order is part of what is checked, and the lines below rely on it: row 0 is the inbox and
    // row 1 the outbox.
    EXPECT_EQ(SubjectsOf(rows),
              (std::vector<std::string>{"Inbox", "Outbox", "Sent Items", "Deleted Items"}));
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.l, 1);
    EXPECT_EQ(rows->aRow[1].lpProps[1].Value.l, 0);
    // Each row opens its folder from the subtree.
    Ptr<IMAPIFolder> outbox;
    ULONG type = 0;
    const SBinary& entryId = rows->aRow[1].lpProps[2].Value.bin;
    ASSERT_EQ(subtree->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr,
                                 MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(outbox.Out())),
              S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
}

TEST_F(Tables, TheMessageStoresTableNamesTheDefaultAndThePublicStore) {
    Ptr<IMAPITable> table;
    ASSERT_EQ(m_session->GetMsgStoresTable(0, table.Out()), S_OK);
    Rows rows = AllRows(table.Get(), {PR_DISPLAY_NAME, PR_DEFAULT_STORE, PR_MDB_PROVIDER});
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "Mailbox - John Doe");
    EXPECT_TRUE(rows->aRow[0].lpProps[1].Value.b);
    // The provider column holds a binary identifier of 16 bytes, so it is compared by content and
    // not as a string.
    EXPECT_EQ(std::memcmp(rows->aRow[0].lpProps[2].Value.bin.lpb,
                          pbExchangeProviderPrimaryUserGuid.ab, 16),
              0);
    EXPECT_FALSE(rows->aRow[1].lpProps[1].Value.b);
    EXPECT_EQ(
        std::memcmp(rows->aRow[1].lpProps[2].Value.bin.lpb, pbExchangeProviderPublicGuid.ab, 16),
        0);
}

// Needs no mailbox or session: the table is built straight from rows in memory, so this test runs
// without the fixture.
TEST(FixedRows, AnswerColumnsByIdentifierWithErrorsForMissingOnes) {
    std::size_t before = LiveBufferCount();
    Ptr<IMAPITable> table;
    // The second row has no address, and the default column is the display name alone. The query
    // below asks for both, which shows that columns outside the default can be read if a row holds
    // them.
    ASSERT_EQ(CreateTable(FixedRows({{Property::String(PR_DISPLAY_NAME, "Boss"),
                                      Property::String(PR_EMAIL_ADDRESS, "/o=Acme/cn=boss")},
                                     {Property::String(PR_DISPLAY_NAME, "Other")}},
                                    {PR_DISPLAY_NAME}),
                          "Address book", table.Out()),
              S_OK);
    SizedSPropTagArray(2, columns) = {2, {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME}};
    LPSRowSet raw = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr,
                             nullptr, 0, &raw),
              S_OK);
    Rows rows(raw);
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "/o=Acme/cn=boss");
    // A missing property keeps its place in the row: the identifier stays and the type becomes
    // PT_ERROR, so 0x3003001E turns into 0x3003000A. Columns can thus be read by index as long as
    // the tag is checked first.
    EXPECT_EQ(rows->aRow[1].lpProps[0].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMAIL_ADDRESS)));
    EXPECT_EQ(rows->aRow[1].lpProps[0].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_STREQ(rows->aRow[1].lpProps[1].Value.lpszA, "Other");
    // The rows and the table are let go before the count is taken, as buffers they still held
    // would make it differ from the one at the start.
    rows.reset();
    table.Reset();
    EXPECT_EQ(LiveBufferCount(), before);
}

}  // namespace
}  // namespace vl::mapi::testing
