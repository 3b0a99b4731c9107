/*
 * Takes messages of an Inbox through their life: composed in memory, given properties and
 * recipients, saved, reopened, listed, marked and deleted. A composed message keeps its changes to
 * itself until SaveChanges, so tests of what the store holds save first and then read through a
 * second object or the folder's table. Calls that succeed in part answer with a warning or a list
 * of problems, and the tests check both the result code and the details.
 */
#include "mapi/mailboxes.h"
#include "mapi_fixture.h"

#include <string>

namespace vl::mapi::testing {
namespace {

class MessageProperties : public InboxTest {
protected:
    // A saved message of the Inbox, opened again from the store.
    Ptr<IMessage> SavedAndReopened(IMessage* message) {
        // Reading from a fresh object shows what the store kept, not what the saved object still
        // holds in memory. FirstMessage is given no subject to look for, so the callers save a
        // single message.
        EXPECT_EQ(message->SaveChanges(0), S_OK);
        return FirstMessage(m_inbox.Get());
    }
};

TEST_F(MessageProperties, AMissingPropertyComesBackAsAnErrorValueWithTheWarning) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Hello", {});
    // Compose sets the subject but neither of the other two, so one tag succeeds and two fail.
    SizedSPropTagArray(3, tags) = {3, {PR_SUBJECT, PR_BODY, PR_MESSAGE_CLASS}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw),
              MAPI_W_ERRORS_RETURNED);
    Buffer<SPropValue> values(raw);
    // The values keep the number and order of the tags asked for. A failed one keeps its property
    // ID, but its type becomes PT_ERROR and its value the error code, so a caller must check the
    // tag before reading the value.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values.get()[0].ulPropTag, PR_SUBJECT);
    EXPECT_STREQ(values.get()[0].Value.lpszA, "Hello");
    EXPECT_EQ(values.get()[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)));
    EXPECT_EQ(values.get()[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(values.get()[2].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_MESSAGE_CLASS)));
    // All present: no warning.
    SizedSPropTagArray(1, present) = {1, {PR_SUBJECT}};
    ASSERT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&present), 0, &count, &raw),
              S_OK);
    MAPIFreeBuffer(raw);
}

TEST_F(MessageProperties, StringsKeepTheTypeTheyWereWrittenWith) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Narrow", {});
    std::u16string wide = u"Gr\u00fc\u00dfe";
    SPropValue value{};
    value.ulPropTag = PROP_TAG(PT_UNICODE, 0x6826);
    value.Value.lpszW = wide.data();
    ASSERT_EQ(message->SetProps(1, &value, nullptr), S_OK);
    Ptr<IMessage> reopened = SavedAndReopened(message.Get());
    LPSPropTagArray rawList = nullptr;
    ASSERT_EQ(reopened->GetPropList(0, &rawList), S_OK);
    Buffer<SPropTagArray> list(rawList);
    // Both widths of 0x6826 are looked for, because the ID alone would not show that a wide string
    // had been turned into an 8-bit one on its way through the store.
    std::vector<ULONG> tags(list->aulPropTag, list->aulPropTag + list->cValues);
    EXPECT_NE(std::find(tags.begin(), tags.end(), PROP_TAG(PT_UNICODE, 0x6826)), tags.end());
    EXPECT_EQ(std::find(tags.begin(), tags.end(), PROP_TAG(PT_STRING8, 0x6826)), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), PR_SUBJECT), tags.end());
    // Read back with its list, it is the wide text it was.
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(reopened->GetProps(list.get(), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    const SPropValue* read = Find(values.get(), count, PROP_TAG(PT_UNICODE, 0x6826));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::u16string(read->Value.lpszW), wide);
}

TEST_F(MessageProperties, ARewriteWithTheOtherWidthReplacesTheProperty) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "First", {});
    std::u16string wide = u"Second";
    SPropValue value{};
    // This has the property ID of PR_SUBJECT but another type, so the whole tags differ. The loop
    // below compares IDs alone: if properties were kept by whole tag, it would count two subjects.
    value.ulPropTag = PROP_TAG(PT_UNICODE, PROP_ID(PR_SUBJECT));
    value.Value.lpszW = wide.data();
    ASSERT_EQ(message->SetProps(1, &value, nullptr), S_OK);
    LPSPropTagArray rawList = nullptr;
    ASSERT_EQ(message->GetPropList(0, &rawList), S_OK);
    Buffer<SPropTagArray> list(rawList);
    int subjects = 0;
    for (ULONG i = 0; i < list->cValues; ++i)
        if (PROP_ID(list->aulPropTag[i]) == PROP_ID(PR_SUBJECT))
            ++subjects;
    EXPECT_EQ(subjects, 1);
    // Asked for as an 8-bit string it is given as one.
    SizedSPropTagArray(1, tags) = {1, {PR_SUBJECT}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    EXPECT_STREQ(values.get()[0].Value.lpszA, "Second");
}

TEST_F(MessageProperties, AVeryLargeValueComesBackAsNotEnoughMemory) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Big", {});
    // At 102400 characters the value is more than GetProps hands back in its array. Setting and
    // saving it still succeed; the error appears on reading.
    std::string body(100 * 1024, 'x');
    SPropValue value = Text(PR_BODY, body.c_str());
    ASSERT_EQ(message->SetProps(1, &value, nullptr), S_OK);
    Ptr<IMessage> reopened = SavedAndReopened(message.Get());
    // The first pass names the tags, the second passes null to ask for the whole list. In both,
    // the large body must not keep the small subject from coming back.
    for (bool wholeList : {false, true}) {
        SizedSPropTagArray(2, tags) = {2, {PR_BODY, PR_SUBJECT}};
        ULONG count = 0;
        LPSPropValue raw = nullptr;
        ASSERT_EQ(reopened->GetProps(wholeList ? nullptr : reinterpret_cast<LPSPropTagArray>(&tags),
                                     0, &count, &raw),
                  MAPI_W_ERRORS_RETURNED);
        Buffer<SPropValue> values(raw);
        const SPropValue* body = Find(values.get(), count, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Value.err, MAPI_E_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(TextIn(values.get(), count, PR_SUBJECT), "Big");
    }
}

TEST_F(MessageProperties, ComputedPropertiesCannotBeSetOrDeleted) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Computed", {});
    BYTE bytes[] = {1, 2};
    SPropValue values[2] = {Text(PR_BODY, "text"), {}};
    // The entry ID sits at index 1, behind a body that can be set, so the single problem reported
    // must carry index 1. The call as a whole still answers S_OK: a caller that passes no problem
    // array would not learn of the refusal.
    values[1].ulPropTag = PR_ENTRYID;
    values[1].Value.bin = {2, bytes};
    LPSPropProblemArray raw = nullptr;
    ASSERT_EQ(message->SetProps(2, values, &raw), S_OK);
    Buffer<SPropProblemArray> problems(raw);
    ASSERT_TRUE(problems);
    ASSERT_EQ(problems->cProblem, 1u);
    EXPECT_EQ(problems->aProblem[0].ulIndex, 1u);
    EXPECT_EQ(problems->aProblem[0].scode, MAPI_E_COMPUTED);
    SizedSPropTagArray(2, doomed) = {2, {PR_BODY, PR_MESSAGE_FLAGS}};
    ASSERT_EQ(message->DeleteProps(reinterpret_cast<LPSPropTagArray>(&doomed), &raw), S_OK);
    problems.reset(raw);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems->aProblem[0].ulPropTag, PR_MESSAGE_FLAGS);
    // The deletion succeeds in part too: the flags were refused, yet the body next to them is
    // gone, and asking for it gives the warning.
    SizedSPropTagArray(1, body) = {1, {PR_BODY}};
    ULONG count = 0;
    LPSPropValue read = nullptr;
    EXPECT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&body), 0, &count, &read),
              MAPI_W_ERRORS_RETURNED);
    MAPIFreeBuffer(read);
}

TEST_F(MessageProperties, ChangesReachTheStoreOnlyWhenSaved) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Draft", {});
    EXPECT_TRUE(Subjects(m_inbox.Get()).empty());
    // The message is changed and saved again after this, so it is kept open for writing. The last
    // save, after which the object is no longer used, passes 0.
    ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    EXPECT_EQ(Subjects(m_inbox.Get()), std::vector<std::string>{"Draft"});
    SPropValue subject = Text(PR_SUBJECT, "Changed");
    ASSERT_EQ(message->SetProps(1, &subject, nullptr), S_OK);
    EXPECT_EQ(Subjects(m_inbox.Get()), std::vector<std::string>{"Draft"});
    ASSERT_EQ(message->SaveChanges(0), S_OK);
    EXPECT_EQ(Subjects(m_inbox.Get()), std::vector<std::string>{"Changed"});
}

TEST_F(MessageProperties, ACreatedMessageReleasedUnsavedLeavesNothing) {
    { Ptr<IMessage> message = Compose(m_inbox.Get(), "Never", {{"Alice", kAsmith}}); }
    EXPECT_TRUE(Subjects(m_inbox.Get()).empty());
}

TEST_F(MessageProperties, RecipientsAreAddedAndListedWithRowIds) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "To two", {{"Alice", kAsmith}});
    // Bob is given no address, so his row in the table must show PR_EMAIL_ADDRESS as an error
    // value while the row itself is kept.
    SPropValue second[] = {Text(PR_DISPLAY_NAME, "Bob"), Number(PR_RECIPIENT_TYPE, MAPI_TO)};
    // An ADRLIST ends in an array of entries, so its storage is sized for the one entry used here.
    // The vector owns that storage and the properties are a local array, so ModifyRecipients must
    // not free either.
    std::vector<BYTE> list(CbNewADRLIST(1));
    auto* adrList = reinterpret_cast<LPADRLIST>(list.data());
    adrList->cEntries = 1;
    adrList->aEntries[0] = {0, 2, second};
    ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, adrList), S_OK);
    Ptr<IMAPITable> table;
    ASSERT_EQ(message->GetRecipientTable(0, table.Out()), S_OK);
    Rows rows = AllRows(table.Get(), {PR_ROWID, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS});
    ASSERT_EQ(rows->cRows, 2u);
    // Row IDs start at 0 and follow the order of adding: Alice, given to Compose, is 0 and Bob is
    // 1.
    EXPECT_EQ(rows->aRow[0].lpProps[0].Value.l, 0);
    EXPECT_STREQ(rows->aRow[0].lpProps[1].Value.lpszA, "Alice");
    EXPECT_STREQ(rows->aRow[0].lpProps[2].Value.lpszA, kAsmith);
    EXPECT_EQ(rows->aRow[1].lpProps[0].Value.l, 1);
    EXPECT_STREQ(rows->aRow[1].lpProps[1].Value.lpszA, "Bob");
    EXPECT_EQ(rows->aRow[1].lpProps[2].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMAIL_ADDRESS)));
    // Without MODRECIP_ADD the list replaces the recipients.
    ASSERT_EQ(message->ModifyRecipients(0, adrList), S_OK);
    ASSERT_EQ(message->GetRecipientTable(0, table.Out()), S_OK);
    rows = AllRows(table.Get(), {PR_DISPLAY_NAME});
    ASSERT_EQ(rows->cRows, 1u);
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "Bob");
}

TEST_F(MessageProperties, GetLastErrorDescribesTheObjectsLastFailure) {
    Ptr<IMessage> message = Compose(m_inbox.Get(), "Nobody", {});
    HRESULT hr = message->SubmitMessage(0);
    ASSERT_EQ(hr, MAPI_E_NO_RECIPIENTS);
    LPMAPIERROR raw = nullptr;
    ASSERT_EQ(message->GetLastError(hr, 0, &raw), S_OK);
    Buffer<MAPIERROR> error(raw);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ulVersion, MAPI_ERROR_VERSION);
    EXPECT_STREQ(error->lpszComponent, "Message store");
    EXPECT_STREQ(error->lpszError, "The message has no recipients.");
    // A record is only for the failure it describes.
    EXPECT_EQ(message->GetLastError(E_FAIL, 0, &raw), S_OK);
    // S_OK comes with a null record here, so a caller must test the pointer and not the result
    // code alone.
    EXPECT_EQ(raw, nullptr);
    // Folders and tables keep theirs too.
    Ptr<IMessage> created;
    hr = m_inbox->CreateMessage(nullptr, 0x4000, created.Out());
    ASSERT_EQ(hr, MAPI_E_UNKNOWN_FLAGS);
    ASSERT_EQ(m_inbox->GetLastError(hr, 0, &raw), S_OK);
    error.reset(raw);
    EXPECT_TRUE(error);
    Ptr<IMAPITable> table;
    ASSERT_EQ(m_inbox->GetContentsTable(0, table.Out()), S_OK);
    // No bookmark 77 was made on this table, so the seek fails and gives the table a failure of
    // its own to describe.
    hr = table->SeekRow(77, 0, nullptr);
    ASSERT_EQ(hr, MAPI_E_INVALID_BOOKMARK);
    ASSERT_EQ(table->GetLastError(hr, 0, &raw), S_OK);
    error.reset(raw);
    EXPECT_TRUE(error);
    EXPECT_EQ(table->GetLastError(hr, MAPI_UNICODE, &raw), MAPI_E_BAD_CHARWIDTH);
}

TEST_F(MessageProperties, DeleteMessagesRemovesThemForGood) {
    for (const char* subject : {"keep", "drop"})
        ASSERT_EQ(Compose(m_inbox.Get(), subject, {})->SaveChanges(0), S_OK);
    Ptr<IMAPITable> table;
    ASSERT_EQ(m_inbox->GetContentsTable(0, table.Out()), S_OK);
    // The rows come in the order in which the messages were saved, so index 1 is the one to drop.
    Rows rows = AllRows(table.Get(), {PR_ENTRYID, PR_SUBJECT});
    ASSERT_EQ(rows->cRows, 2u);
    // Opened before the deletion, to have an object whose message vanishes while it is held.
    Ptr<IMessage> open = OpenMessage(m_inbox.Get(), rows->aRow[1].lpProps[0].Value.bin);
    BYTE junk[8] = {};
    SBinary entries[2] = {rows->aRow[1].lpProps[0].Value.bin, {sizeof junk, junk}};
    ENTRYLIST list = {2, entries};
    // The entry that is no message of the folder is passed over.
    EXPECT_EQ(m_inbox->DeleteMessages(&list, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
    EXPECT_EQ(Subjects(m_inbox.Get()), std::vector<std::string>{"keep"});
    // The wastebasket is checked as well, because a message that was merely moved there would also
    // be missing from the Inbox.
    Ptr<IMAPIFolder> deleted = Folder(m_store.Get(), PR_IPM_WASTEBASKET_ENTRYID);
    EXPECT_TRUE(Subjects(deleted.Get()).empty());
    // An object still open on it finds it gone.
    EXPECT_EQ(open->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    EXPECT_EQ(open->SetReadFlag(GENERATE_RECEIPT_ONLY), MAPI_E_OBJECT_DELETED);
}

TEST_F(MessageProperties, AnInboxPassReadsMarksAndDeletesEachMessage) {
    for (const char* subject : {"first", "second", "third"})
        ASSERT_EQ(SendPlainMail({kAsmith, {kJdoe}, subject, ""}), S_OK);
    Ptr<IMAPITable> table;
    ASSERT_EQ(m_inbox->GetContentsTable(MAPI_DEFERRED_ERRORS, table.Out()), S_OK);
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    LPSRowSet raw = nullptr;
    // No tags are given, so the rows come with the table's own columns, and the loop reads column
    // 0 as the entry ID.
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &raw), S_OK);
    Rows rows(raw);
    std::vector<std::string> seen;
    // The rows were all fetched beforehand, so deleting messages inside the loop does not shift
    // the ones still to be visited.
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SBinary& entryId = rows->aRow[i].lpProps[0].Value.bin;
        Ptr<IMessage> message = OpenMessage(m_inbox.Get(), entryId);
        SizedSPropTagArray(2, tags) = {2, {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        ASSERT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
                  S_OK);
        seen.push_back(values[0].Value.lpszA);
        EXPECT_STREQ(values[1].Value.lpszA, kAsmith);
        MAPIFreeBuffer(values);
        EXPECT_EQ(message->SetReadFlag(GENERATE_RECEIPT_ONLY), S_OK);
        // ENTRYLIST takes a pointer to a non-const SBinary, so the structure is copied. The bytes
        // it points to still belong to the row set, which must outlive the call.
        SBinary entry = entryId;
        ENTRYLIST list = {1, &entry};
        EXPECT_EQ(m_inbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));
    // The same table object is read again after the deletions and must be empty, so it follows the
    // folder and is no picture taken when it was opened.
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &raw), S_OK);
    EXPECT_EQ(Rows(raw)->cRows, 0u);
}

TEST_F(MessageProperties, OpenEntryOffersTheAskedInterfaceOrRefuses) {
    ULONG type = 0;
    LPUNKNOWN object = nullptr;
    // With no entry ID the store opens a folder. IMAPIContainer is a base interface of
    // IMAPIFolder, so the folder can offer it, while the request for IMessage below is refused and
    // must clear the pointer left from this first call.
    ASSERT_EQ(m_store->OpenEntry(0, nullptr, &IID_IMAPIContainer, 0, &type, &object), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    object->Release();
    EXPECT_EQ(m_store->OpenEntry(0, nullptr, &IID_IMessage, 0, &type, &object),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(object, nullptr);
    BYTE junk[] = {0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(m_store->OpenEntry(sizeof junk, reinterpret_cast<LPENTRYID>(junk), nullptr, 0, &type,
                                 &object),
              MAPI_E_INVALID_ENTRYID);
}

}  // namespace
}  // namespace vl::mapi::testing
