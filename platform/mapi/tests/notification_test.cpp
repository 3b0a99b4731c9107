/*
 * Checks that mail delivered to a store reaches a callback, and that callbacks stop after the
 * connection or the store is gone. A test registers a probe with the store, sends mail from this
 * process or another, and waits until the probe's count rises. The callback runs on a different
 * thread from the test, so the two meet in the probe under its mutex. To show that nothing was
 * notified, a test sleeps for a fixed time and then checks the count.
 */
#include "mapi/mailboxes.h"
#include "mapi_fixture.h"
#include "world/programs.h"

#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vl::mapi::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for any delivery to be seen: a delivery wakes the notification thread at once, and
// one whose wake-up was lost is seen by its look every second.
constexpr auto kPatience = 10s;
// Silence cannot be waited for, so the tests sleep this long before they check that the count has
// not moved.
constexpr auto kQuietPeriod = 800ms;

struct Probe {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    std::thread::id thread;
    std::string messageClass;
    Blob entryId;
    std::chrono::milliseconds stall{0};  // how long each callback takes
    // True from the callback's entry to its end, so a test can catch it in the middle of its
    // stall.
    bool inCallback = false;

    static LONG Callback(LPVOID context, ULONG count, LPNOTIFICATION notifications) {
        auto* probe = static_cast<Probe*>(context);
        {
            std::lock_guard lock(probe->mutex);
            probe->inCallback = true;
        }
        // Sleeps without the lock. If it were held, a test that looks at inCallback would block
        // until the callback was over and would not see it running.
        std::this_thread::sleep_for(probe->stall);
        std::lock_guard lock(probe->mutex);
        for (ULONG i = 0; i < count; ++i) {
            if (notifications[i].ulEventType != fnevNewMail)
                continue;
            const NEWMAIL_NOTIFICATION& mail = notifications[i].info.newmail;
            ++probe->calls;
            probe->thread = std::this_thread::get_id();
            // The text and the bytes are copied into the probe, because the tests read them after
            // the callback has returned. With several new-mail events, the last one stays.
            probe->messageClass = mail.lpszMessageClass;
            auto bytes = EntryIdBytes(mail.cbEntryID, mail.lpEntryID);
            probe->entryId.assign(bytes.begin(), bytes.end());
        }
        probe->inCallback = false;
        probe->called.notify_all();
        return S_OK;
    }

    bool WaitFor(int calls, std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping, so a notification that came before the wait is
        // not missed. The count is the total since the probe was made: a test that has seen one
        // mail waits for the next with 2.
        return called.wait_for(lock, patience, [&] { return this->calls >= calls; });
    }
    int Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class NewMail : public InboxTest {
protected:
    // The entry ID of the receive folder limits the notifications to that folder. The callback
    // gets a bare pointer to the probe, so the probe must stay alive as long as the connection.
    ULONG_PTR Advise(Probe& probe) {
        Ptr<IMAPIAdviseSink> sink;
        EXPECT_EQ(HrAllocAdviseSink(&Probe::Callback, &probe, sink.Out()), S_OK);
        ULONG size = 0;
        LPENTRYID raw = nullptr;
        EXPECT_EQ(m_store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr), S_OK);
        Buffer<ENTRYID> inbox(raw);
        ULONG_PTR connection = 0;
        EXPECT_EQ(m_store->Advise(size, raw, fnevNewMail, sink.Get(), &connection), S_OK);
        return connection;  // the store holds the sink from here on
    }

    static void Send(const char* subject) {
        ASSERT_EQ(SendPlainMail({kAsmith, {kJdoe}, subject, "body"}), S_OK);
    }

    std::optional<std::string> SubjectOf(const Blob& entryId) {
        SBinary binary{static_cast<ULONG>(entryId.size()), const_cast<BYTE*>(entryId.data())};
        Ptr<IMessage> message = OpenMessage(m_inbox.Get(), binary);
        if (!message)
            return std::nullopt;
        SizedSPropTagArray(1, tags) = {1, {PR_SUBJECT}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        EXPECT_EQ(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
                  S_OK);
        std::string subject = values[0].Value.lpszA;
        MAPIFreeBuffer(values);
        return subject;
    }

    // Outlives the store, so that no callback can find it gone.
    Probe m_probe;
};

TEST_F(NewMail, MailDeliveredByAnotherProcessIsNotifiedOnTheNotificationThread) {
    Advise(m_probe);
    world::SpawnRequest request;
    request.hostProgram =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mapi_send_mail";
    request.program = "C:\\TOOLS\\SENDMAIL.EXE";
    request.arguments = {kAsmith, kJdoe, "From afar"};
    request.machine = "EXSRV1";
    request.account = "ACME\\asmith";
    world::Spawned sender = world::SpawnProgram(request);
    int status = 0;
    // The sender is waited for first, so the measured time starts at the end of its process, and a
    // failed delivery is told apart from a lost notification.
    ASSERT_EQ(waitpid(sender.pid, &status, 0), sender.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto delivered = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_probe.WaitFor(1, kPatience));
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - delivered);
    std::printf("new-mail notification %lld ms after the delivering process ended\n",
                static_cast<long long>(latency.count()));
    EXPECT_NE(m_probe.thread, std::this_thread::get_id());
    EXPECT_EQ(m_probe.messageClass, "IPM.Note");
    EXPECT_EQ(SubjectOf(m_probe.entryId), "From afar");
}

TEST_F(NewMail, MailWhoseWakeUpWasLostIsStillNotified) {
    Advise(m_probe);
    Send("first");
    ASSERT_TRUE(m_probe.WaitFor(1, kPatience));
    // The thread has read the events and sleeps; this delivery's commit rings nothing, as when
    // its bell could not be touched.
    world::World::Current().Write([](world::Db& db) {
        // The mail is sent inside the write so that the record of changed tables can be dropped
        // before the commit. The thread then finds the mail at its next look, about a second later
        // at most, well within the 10 seconds of patience.
        Send("unrung");
        db.ForgetChangedTables();
    });
    ASSERT_TRUE(m_probe.WaitFor(2, kPatience));
    EXPECT_EQ(SubjectOf(m_probe.entryId), "unrung");
}

TEST_F(NewMail, OnlyDeliveriesIntoTheAdvisedFolderAreNotified) {
    ULONG_PTR connection = Advise(m_probe);
    // A message saved in the Inbox is no delivery; mail to someone else is not for this store.
    Ptr<IMessage> draft = Compose(m_inbox.Get(), "draft", {});
    ASSERT_EQ(draft->SaveChanges(0), S_OK);
    ASSERT_EQ(SendPlainMail({kJdoe, {kAsmith}, "to Alice", ""}), S_OK);
    // Sent after the two that must stay silent. The quiet period gives those time to show up, and
    // a count of 2 or more would mean that one got through.
    Send("for John");
    ASSERT_TRUE(m_probe.WaitFor(1, kPatience));
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_probe.Calls(), 1);
    EXPECT_EQ(SubjectOf(m_probe.entryId), "for John");
    ASSERT_EQ(m_store->Unadvise(connection), S_OK);
    EXPECT_EQ(m_store->Unadvise(connection), MAPI_E_NOT_FOUND);
    Send("after unadvise");
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_probe.Calls(), 1);
}

TEST_F(NewMail, NoCallbackRunsOrWillRunAfterTheStoreIsReleased) {
    Advise(m_probe);
    Send("before");
    ASSERT_TRUE(m_probe.WaitFor(1, kPatience));
    m_inbox.Reset();
    m_store.Reset();
    Send("after");
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_probe.Calls(), 1);
}

TEST_F(NewMail, ReleasingTheStoreWaitsForACallbackThatIsRunning) {
    // The callback now lasts half a second, long enough for the loop below, which looks every 10
    // ms, to find it running. The loop gives up after 1000 looks, about 10 seconds.
    m_probe.stall = 500ms;
    Advise(m_probe);
    Send("slow");
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard lock(m_probe.mutex);
            if (m_probe.inCallback)
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    m_inbox.Reset();
    m_store.Reset();
    // The callback had begun before the release; it has ended by the time the release returns.
    std::lock_guard lock(m_probe.mutex);
    EXPECT_FALSE(m_probe.inCallback);
    EXPECT_EQ(m_probe.calls, 1);
}

TEST_F(NewMail, AdviseTakesOnlyNewMailOnFoldersOfTheStore) {
    Ptr<IMAPIAdviseSink> sink;
    ASSERT_EQ(HrAllocAdviseSink(&Probe::Callback, &m_probe, sink.Out()), S_OK);
    ULONG_PTR connection = 0;
    // The mask adds another event bit to new mail, and the whole request is refused rather than
    // cut down to the part that is supported.
    EXPECT_EQ(m_store->Advise(0, nullptr, fnevNewMail | 0x4, sink.Get(), &connection),
              MAPI_E_NO_SUPPORT);
    BYTE junk[24] = {};
    EXPECT_EQ(m_store->Advise(sizeof junk, reinterpret_cast<LPENTRYID>(junk), fnevNewMail,
                              sink.Get(), &connection),
              MAPI_E_INVALID_ENTRYID);
    EXPECT_EQ(m_store->Advise(0, nullptr, fnevNewMail, nullptr, &connection),
              MAPI_E_INVALID_PARAMETER);
    // The whole store.
    ASSERT_EQ(m_store->Advise(0, nullptr, fnevNewMail, sink.Get(), &connection), S_OK);
    Send("anywhere");
    EXPECT_TRUE(m_probe.WaitFor(1, kPatience));
}

}  // namespace
}  // namespace vl::mapi::testing
