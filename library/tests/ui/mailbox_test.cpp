/*
 * Exercises a mailbox object from logon to logoff, together with what hangs on its session: the
 * address book, the configuration watches and the Inbox monitor. A session either comes from the
 * profile dialog or is lent through SetSession, and ending the mailbox's use of it must also end
 * the address book and the watches. The watch tests change directory data and count callbacks from
 * poll threads, so they depend on locking and on the order of destruction. The Inbox tests send
 * real messages, run a pass and then list what is left in the folder.
 */
#include "library/mailbox.h"

#include "library/collection.h"
#include "library/error_text.h"
#include "library/server_flags.h"
#include "library_ui_world.h"

#include <directory/attribute_schema.h>
#include <directory/directory_store.h>
#include <edk/config_notification.h>
#include <edk/packed_section.h>
#include <mapi/mailboxes.h>
#include <mapi/memory.h>
#include <win32/time.h>
#include <win32/handles.h>
#include <win32/sync.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl::library {
namespace {

using testing::kAsmith;
using testing::kJdoe;
using vl::ui::DialogDriver;

class MailboxTest : public testing::LibraryUiTest {};

TEST_F(MailboxTest, LogonWithoutAWindowAsksNothing) {
    CMailbox mailbox;
    bool cancelled = true;
    EXPECT_FALSE(mailbox.Logon(nullptr, cancelled));
    EXPECT_EQ(mailbox.GetErrorText(),
              "An attempt to logon to a profile was made without a valid parent window.\n" +
                  SupportContactText());
    // The call is refused before the flag is written, so it still holds the value passed in.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(mailbox.GetSession(), nullptr);
}

TEST_F(MailboxTest, LogonTakesTheProfileChosenAndLogoffEndsTheSession) {
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) {
        d.Screenshot(Screenshot("profile_dialog"));
        d.Choose(vl::mfc::kProfileListId, "Test");
        d.Click(IDOK);
    });
    CMailbox mailbox;
    bool cancelled = false;
    ASSERT_TRUE(mailbox.Logon(Host(), cancelled)) << mailbox.GetErrorText();
    ASSERT_NE(mailbox.GetSession(), nullptr);
    // The address book is opened on the new session so that Logoff has something to close; the
    // last check needs it open first.
    EXPECT_TRUE(mailbox.AddressBook().Open(mailbox.GetSession()));
    mailbox.Logoff();
    EXPECT_EQ(mailbox.GetSession(), nullptr);
    EXPECT_FALSE(mailbox.AddressBook().IsOpen());
}

TEST_F(MailboxTest, CancellingTheProfileChoiceIsReportedAsCancelled) {
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) { d.Click(IDCANCEL); });
    CMailbox mailbox;
    bool cancelled = false;
    // The return value is false for a cancel as for an error, and an error text is set as well;
    // the flag is what separates them.
    EXPECT_FALSE(mailbox.Logon(Host(), cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(mailbox.GetErrorText().starts_with("Could not logon to a MAPI session.\n"));
    EXPECT_TRUE(mailbox.GetErrorText().ends_with("(80040113)")) << mailbox.GetErrorText();
}

TEST_F(MailboxTest, AFailedLogonOtherThanCancelIsNotCancelled) {
    AddFault({.operation = "MAPILogonEx", .code = static_cast<std::uint32_t>(MAPI_E_CALL_FAILED)});
    // The script is still needed, because the profile is chosen before the logon call that fails.
    // A script that stayed unused would be reported at teardown.
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) { d.Click(IDOK); });
    CMailbox mailbox;
    bool cancelled = true;
    EXPECT_FALSE(mailbox.Logon(Host(), cancelled));
    EXPECT_FALSE(cancelled);
}

// A mailbox is a collection element like a server: created from its class with the owner's
// user data, and swept when a refresh does not mark it.
TEST_F(MailboxTest, AMailboxIsAnElementThatCarriesUserData) {
    EXPECT_TRUE(RUNTIME_CLASS(CMailbox)->IsDerivedFrom(RUNTIME_CLASS(CUserData)));
    // The first class is that of the elements, the second that of the user data each element gets
    // when the collection creates it.
    CCollection mailboxes(RUNTIME_CLASS(CMailbox), RUNTIME_CLASS(CUDServerFlags));
    auto* first = static_cast<CMailbox*>(mailboxes.CreateElement());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->HasUserData());
    EXPECT_TRUE(first->GetUserData()->IsKindOf(RUNTIME_CLASS(CUDServerFlags)));
    EXPECT_EQ(first->GetSession(), nullptr);
    auto* second = static_cast<CMailbox*>(mailboxes.CreateElement());
    ASSERT_NE(second, nullptr);
    // With all marks cleared and only the second element marked, the sweep removes one element.
    // The second then moves from index 1 to index 0 and keeps its address.
    mailboxes.ClearMarks();
    second->SetMark();
    EXPECT_EQ(mailboxes.RemoveUnmarked(), 1);
    EXPECT_EQ(mailboxes.GetAt(0), second);
}

TEST_F(MailboxTest, AFailedLogonLeavesItsTextAsTheElementsError) {
    CMailbox mailbox;
    bool cancelled = false;
    EXPECT_FALSE(mailbox.Logon(nullptr, cancelled));
    CUserData copy;
    // The error text is held in the CUserData part, so a plain CUserData can take it over from a
    // mailbox.
    copy.CopyFrom(mailbox);
    EXPECT_EQ(copy.GetErrorText(), mailbox.GetErrorText());
    EXPECT_FALSE(copy.GetErrorText().empty());
}

TEST_F(MailboxTest, ALentSessionStaysTheLendersAfterTheMailboxGoes) {
    IMAPISession* session = LogOn();
    ASSERT_NE(session, nullptr);
    {
        CMailbox mailbox;
        mailbox.SetSession(session);
        // With the address book open, the mailbox has more to let go of than the session pointer
        // when the scope ends.
        ASSERT_TRUE(mailbox.AddressBook().Open(mailbox.GetSession()));
    }
    // Still logged on: the mailbox only let go of its reference.
    IAddrBook* book = nullptr;
    EXPECT_EQ(session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &book), S_OK);
    if (book)
        book->Release();
    // Logging off is left to the lender, which then gives up the reference it got from LogOn.
    session->Logoff(0, 0, 0);
    session->Release();
}

// The calls of a section callback; it outlives every object that calls it.
class SectionCalls {
public:
    // A static function fits the callback type, and the context pointer leads back to the object.
    // The values belong to the callback, which must free them on each call or they leak.
    static HRESULT Callback(LPVOID context, LPCWSTR, ULONG, LPSPropValue values) {
        MAPIFreeBuffer(values);
        auto* self = static_cast<SectionCalls*>(context);
        {
            std::lock_guard lock(self->m_mutex);
            ++self->m_count;
        }
        // The lock is already released here, so a woken waiter can take the mutex at once.
        self->m_called.notify_all();
        return S_OK;
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    bool WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        // The condition is tested under the lock before the first wait, so a call that came
        // earlier is not missed. The result is false if the count is not reached within ten
        // seconds.
        return m_called.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    // Guarded by m_mutex, since the test thread reads it while a poll thread may be adding to it.
    int m_count = 0;
};

class AdviseRegistrationTest : public testing::LibraryUiTest {
protected:
    // John's extension data: one section "VLDATA" with one string value.
    void WriteSection(const char* text) {
        SPropValue value{};
        value.ulPropTag = PROP_TAG(PT_STRING8, 0x6800);
        value.Value.lpszA = const_cast<LPSTR>(text);
        ULONG size = 0;
        LPBYTE packed = nullptr;
        ASSERT_EQ(edk::PackSection("VLDATA", 1, &value, &size, &packed), S_OK);
        // The packed data is copied before its MAPI buffer is freed; the write below uses only the
        // copy.
        directory::Bytes bytes(packed, packed + size);
        MAPIFreeBuffer(packed);
        directory::DirectorySchema().Ensure();
        World().Write([&](world::Db& db) {
            std::vector<directory::Value> values{bytes};
            directory::WriteValues(db, directory::GetObject(db, kJdoe),
                                   *directory::FindStandardAttribute(directory::kAttrExtensionData),
                                   std::move(values));
        });
    }
};

// However the mailbox lets go of its session, the watches made on it end with it: their poll
// threads are gone (a change calls nobody) and their objects freed (the sanitizer build sees a
// leak otherwise).
TEST_F(AdviseRegistrationTest, EndingTheSessionEndsTheWatchesMadeOnIt) {
    struct Case {
        const char* name;
        // The optional is passed by reference so that a case can destroy the mailbox itself. The
        // second session matters only to the case that switches sessions.
        std::function<void(std::optional<CMailbox>&, IMAPISession* other)> end;
    };
    const Case cases[] = {
        {"logoff", [](std::optional<CMailbox>& mailbox, IMAPISession*) { mailbox->Logoff(); }},
        {"destruction", [](std::optional<CMailbox>& mailbox, IMAPISession*) { mailbox.reset(); }},
        {"another session",
         [](std::optional<CMailbox>& mailbox, IMAPISession* other) { mailbox->SetSession(other); }},
    };
    // Both sessions serve all three cases. The mailbox only borrows them, so ending it in one case
    // must leave them usable for the next.
    IMAPISession* session = LogOn();
    IMAPISession* other = LogOn();
    ASSERT_NE(session, nullptr);
    ASSERT_NE(other, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Declared outside the inner scope, so it is destroyed after the mailbox. The watch holds
        // its address and must be gone first.
        SectionCalls calls;
        {
            std::optional<CMailbox> mailbox;
            mailbox.emplace();
            mailbox->SetSession(session);
            edk::ConfigNotification* advise = nullptr;
            ASSERT_EQ(edk::CreateConfigNotification(mailbox->GetSession(), 10, &advise), S_OK);
            // The first call comes during the registration.
            ASSERT_EQ(
                edk::RegisterSectionCallback(advise, "VLDATA", SectionCalls::Callback, &calls),
                S_OK);
            EXPECT_EQ(calls.Count(), 1);
            // With this entry the mailbox becomes responsible for destroying the object; the test
            // keeps no duty to free it.
            mailbox->AdviseRegistrations().push_back({"VLDATA", advise});
            // An entry without an object is passed over; an object whose name was never
            // registered is destroyed all the same.
            mailbox->AdviseRegistrations().push_back({"OTHER", nullptr});
            edk::ConfigNotification* unused = nullptr;
            ASSERT_EQ(edk::CreateConfigNotification(mailbox->GetSession(), 10, &unused), S_OK);
            mailbox->AdviseRegistrations().push_back({"UNREGISTERED", unused});
            WriteSection("watched");
            // The count rises from 1 to 2, which proves that the watch reacts to changes. Without
            // this step, the final check would also pass for a watch that never worked.
            ASSERT_TRUE(calls.WaitFor(2));
            test.end(mailbox, other);
            // After the destruction case the optional is empty, and there is no list left to look
            // at.
            if (mailbox) {
                EXPECT_TRUE(mailbox->AdviseRegistrations().empty());
            }
            // The text differs from "watched", so a running watch would see a change. It also
            // makes "watched" a change again in the next case.
            WriteSection(test.name);
            // Polls came every 10 ms: a watch still running would have called by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(calls.Count(), 2);
        }
    }
    for (IMAPISession* s : {session, other}) {
        s->Logoff(0, 0, 0);
        s->Release();
    }
}

// A pass over John's Inbox, as a program that processes its own mail would run it.
class InboxMonitorTest : public testing::LibraryUiTest {
protected:
    void SetUp() override {
        LibraryUiTest::SetUp();
        // The mails are sent before the logon, so the three messages are already there when the
        // contents table is opened.
        for (const char* subject : {"one", "two", "three"})
            ASSERT_EQ(vl::mapi::SendPlainMail({kAsmith, {kJdoe}, subject, "body"}), S_OK);
        m_session = LogOn();
        ASSERT_NE(m_session, nullptr);
        OpenInbox();
    }
    void TearDown() override {
        // The pointers are checked because a failed assertion in the setup can leave some of them
        // null. Folder, table and store are released before the session, and all of them before
        // the base class uninitializes MAPI.
        if (m_inbox)
            m_inbox->Release();
        if (m_contents)
            m_contents->Release();
        if (m_store)
            m_store->Release();
        if (m_session) {
            m_session->Logoff(0, 0, 0);
            m_session->Release();
        }
        LibraryUiTest::TearDown();
    }

    void OpenInbox() {
        IMAPITable* stores = nullptr;
        ASSERT_EQ(m_session->GetMsgStoresTable(0, &stores), S_OK);
        // The macro declares a structure with the layout of SPropTagArray and room for two tags,
        // hence the cast below. The order of the tags fixes the row layout: index 0 is the entry
        // id, index 1 the default-store flag.
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DEFAULT_STORE}};
        LPSRowSet rows = nullptr;
        ASSERT_EQ(HrQueryAllRows(stores, reinterpret_cast<LPSPropTagArray>(&columns), nullptr,
                                 nullptr, 0, &rows),
                  S_OK);
        stores->Release();
        for (ULONG i = 0; i < rows->cRows; ++i)
            if (rows->aRow[i].lpProps[1].Value.b) {
                // The id points into the row set, so the rows may be freed only after the store
                // has been opened.
                const SBinary& id = rows->aRow[i].lpProps[0].Value.bin;
                ASSERT_EQ(m_session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb),
                                                  nullptr, MDB_NO_DIALOG | MDB_WRITE, &m_store),
                          S_OK);
            }
        FreeProws(rows);
        ASSERT_NE(m_store, nullptr);
        ULONG size = 0;
        LPENTRYID inboxId = nullptr;
        // A null message class asks for the default receive folder. The returned id is allocated
        // by MAPI and is freed after the folder has been opened.
        ASSERT_EQ(m_store->GetReceiveFolder(nullptr, 0, &size, &inboxId, nullptr), S_OK);
        ULONG type = 0;
        ASSERT_EQ(m_store->OpenEntry(size, inboxId, nullptr, MAPI_MODIFY, &type,
                                     reinterpret_cast<LPUNKNOWN*>(&m_inbox)),
                  S_OK);
        MAPIFreeBuffer(inboxId);
        ASSERT_EQ(m_inbox->GetContentsTable(0, &m_contents), S_OK);
        SizedSPropTagArray(1, idFirst) = {1, {PR_ENTRYID}};
        // The table is cut down to one column, so the monitor finds the entry id at index 0 of
        // each row.
        ASSERT_EQ(m_contents->SetColumns(reinterpret_cast<LPSPropTagArray>(&idFirst), 0), S_OK);
    }

    std::vector<std::string> InboxSubjects() const {
        std::vector<std::string> subjects;
        // The messages are listed by mailbox address and folder name, not through m_contents,
        // whose position a pass has moved.
        for (const auto& message : vl::mapi::ListMailboxMessages(kJdoe, "Inbox"))
            subjects.push_back(message.subject);
        return subjects;
    }

    // The fixture owns these four references. The monitor is handed the folder and the table but
    // the fixture still releases them, so they must stay valid until ProcessInbox returns.
    IMAPISession* m_session = nullptr;
    IMsgStore* m_store = nullptr;
    IMAPIFolder* m_inbox = nullptr;
    IMAPITable* m_contents = nullptr;
};

// Counts what reaches it and rings the stop event after the first message.
class StoppingHandler : public CInboxMonitor {
public:
    bool HandleMessage(IMessage*, bool&, const std::string& messageClass, CPropertySet&) override {
        classes.push_back(messageClass);
        if (stop)
            SetEvent(stop);
        return true;
    }
    // May stay null, in which case the handler only records the message classes.
    HANDLE stop = nullptr;
    std::vector<std::string> classes;
};

TEST_F(InboxMonitorTest, AMailboxPassDeletesEveryMessageItOpened) {
    CMailbox mailbox;
    // No handler is set, so this is what a pass does by itself: all three messages are gone
    // afterwards.
    mailbox.InboxMonitor().SetInbox(m_inbox, m_contents);
    ASSERT_TRUE(mailbox.InboxMonitor().ProcessInbox()) << mailbox.InboxMonitor().GetErrorText();
    EXPECT_EQ(InboxSubjects(), std::vector<std::string>{});
}

TEST_F(InboxMonitorTest, TheStopEventEndsThePassBeforeTheNextMessage) {
    // The event is manual-reset and starts unsignaled. Once set it stays set, however often or
    // late the monitor looks at it.
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    StoppingHandler handler;
    handler.stop = stop;
    CInboxMonitor monitor;
    monitor.SetInbox(m_inbox, m_contents);
    // Handler and event are lent as plain pointers and have to outlive the pass; the event is
    // closed only at the end.
    monitor.m_handler = &handler;
    monitor.m_stopEvent = stop;
    // Being stopped counts as success. One of the three messages was handled and removed, which
    // leaves two.
    ASSERT_TRUE(monitor.ProcessInbox()) << monitor.GetErrorText();
    EXPECT_EQ(handler.classes, std::vector<std::string>{"IPM.NOTE"});
    EXPECT_EQ(InboxSubjects().size(), 2u);
    CloseHandle(stop);
}

TEST_F(InboxMonitorTest, AMonitorWithoutItsInboxFailsInsteadOfReadingNothing) {
    // SetInbox is not called. The pass must report failure, since success would look the same as
    // an empty Inbox.
    CInboxMonitor monitor;
    EXPECT_FALSE(monitor.ProcessInbox());
    EXPECT_EQ(InboxSubjects().size(), 3u);
}

}  // namespace
}  // namespace vl::library
