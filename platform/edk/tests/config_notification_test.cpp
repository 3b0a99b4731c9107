// The configuration notification object: callbacks for a section of the agent's extension data,
// once at registration and then only when the section's bytes change.
#include "edk_fixture.h"

#include "edk/config_notification.h"
#include "edk/packed_section.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace vl::edk::testing {
namespace {

// Watches sections of the agent's directory object through a notification object and checks when,
// on which thread and with what values its callbacks come. A test writes packed sections, creates
// the object, registers a Recorder and reads the recorded calls after waiting for a call or for
// polls. Registration calls back on the test's own thread and later changes arrive on the poll
// thread, so the recorder guards its list with a mutex. The object must be destroyed before
// anything its callbacks use goes away, which the fixture does in TearDown.
constexpr DWORD kPollMs = 10;
constexpr DWORD kWaitMs = 10000;  // a bound for a poll that is due, never reached when it runs

// A packed section of PT_STRING8 values.
Bytes Section(const char* name, const std::vector<std::string>& texts) {
    std::vector<SPropValue> values(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Numbers the properties upward from 0x6800: the second text gets tag 0x6801001E.
        values[i].ulPropTag = PROP_TAG(PT_STRING8, 0x6800 + static_cast<ULONG>(i));
        // Borrows the characters from texts, which must therefore outlive the PackSection call;
        // the const_cast is needed only because the MAPI field is not const.
        values[i].Value.lpszA = const_cast<LPSTR>(texts[i].c_str());
    }
    ULONG size = 0;
    LPBYTE raw = nullptr;
    EXPECT_EQ(PackSection(name, static_cast<ULONG>(values.size()), values.data(), &size, &raw),
              S_OK);
    Buffer<BYTE> packed(raw);
    // Copies the bytes out before packed frees the MAPI buffer.
    return Bytes(raw, raw + size);
}

// What one callback was given.
struct Call {
    std::thread::id thread;
    std::u16string section;
    std::vector<std::string> texts;  // the values, each as its string (or "?" for another type)
    bool hadArray = false;
    std::size_t buffersFreed = 0;  // by the callee's MAPIFreeBuffer of the array
};

// Records the calls; the callee frees the array, as every callee must.
class Recorder {
public:
    // Runs on the registering thread or on the poll thread. The values are turned into strings
    // before the array is freed, and the call is recorded last, so a test that sees a call knows
    // that the buffer is gone and the hook has finished.
    static HRESULT Callback(LPVOID context, LPCWSTR section, ULONG count, LPSPropValue values) {
        auto* self = static_cast<Recorder*>(context);
        // An absent section comes as a null array with a count of 0, which hadArray keeps apart
        // from an array without values.
        Call call{std::this_thread::get_id(), section, {}, values != nullptr, 0};
        for (ULONG i = 0; i < count; ++i)
            call.texts.push_back(
                PROP_TYPE(values[i].ulPropTag) == PT_STRING8 ? values[i].Value.lpszA : "?");
        std::size_t before = mapi::LiveBufferCount();
        MAPIFreeBuffer(values);
        // The drop in live buffers shows how many allocations the one free released: 1 if the
        // strings share the array's buffer, 0 for a null array.
        call.buffersFreed = before - mapi::LiveBufferCount();
        // Called without the lock, so a hook may block for long while the test thread still reads
        // the calls.
        if (self->m_onCall)
            self->m_onCall();
        {
            std::lock_guard lock(self->m_mutex);
            self->m_calls.push_back(std::move(call));
        }
        self->m_called.notify_all();
        return S_OK;
    }

    // Returns a copy, because the poll thread may append while the caller is still looking at the
    // list.
    std::vector<Call> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::size_t Count() { return Calls().size(); }
    // Returns false after kWaitMs. The predicate is tested before waiting, so calls that came
    // earlier count, and spurious wake-ups do no harm.
    bool WaitForCalls(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_called.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                 [&] { return m_calls.size() >= count; });
    }

    // Set before registration, since the callback reads it without the lock. Empty means no hook.
    std::function<void()> m_onCall;

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<Call> m_calls;
};

class Notifications : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_EQ(LogOnAsAgent(), S_OK);
    }
    void TearDown() override {
        // Comes before the base teardown, so that the poll thread is no longer running while the
        // fixture's state is taken down.
        Destroy();
        AgentTest::TearDown();
    }
    // The poll thread has ended afterwards, so that what its callbacks use may go.
    void Destroy() {
        if (m_notification)
            EXPECT_EQ(DestroyConfigNotification(m_notification), S_OK);
        // Makes a second call harmless: a test may destroy the object itself, and TearDown then
        // finds null.
        m_notification = nullptr;
    }

    void Create() {
        ASSERT_EQ(CreateConfigNotification(m_session.Get(), kPollMs, &m_notification), S_OK);
    }
    // The recorder's address is the callback context, so the recorder has to stay in place as long
    // as the object lives.
    HRESULT Register(Recorder& recorder, const char* section = "VLDATA") {
        return RegisterSectionCallback(m_notification, section, Recorder::Callback, &recorder);
    }
    // Two polls that both began after the call: the second saw every change made before it.
    void LetPollsRun() {
        ASSERT_TRUE(WaitForPoll(m_notification, kWaitMs));
        ASSERT_TRUE(WaitForPoll(m_notification, kWaitMs));
    }

    // The fixture owns the recorders: they outlive the poll thread that calls them.
    Recorder& NewRecorder() { return m_recorders.emplace_back(); }

    ConfigNotification* m_notification = nullptr;
    // A deque does not move its elements when it grows at the end, so the references handed out
    // and the context pointers stay valid; a vector would also need to move the mutex.
    std::deque<Recorder> m_recorders;
};

TEST_F(Notifications, RegistrationCallsBackAtOnceOnTheCallingThread) {
    WriteSections(kAgent, {Section("OTHER", {"x"}), Section("VLDATA", {"first", "second"})});
    Create();
    Recorder& recorder = NewRecorder();
    ASSERT_EQ(Register(recorder), S_OK);
    std::vector<Call> calls = recorder.Calls();
    // No wait comes before this check: the first call has to be over by the time Register returns.
    ASSERT_EQ(calls.size(), 1u) << "before the registration returns";
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[0].section, u"VLDATA");
    EXPECT_EQ(calls[0].texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(calls[0].buffersFreed, 1u) << "the values come in one buffer that the callee frees";
}

TEST_F(Notifications, AnAbsentSectionGivesNoValues) {
    // "VLDATA2" begins with the name asked for, so a comparison by prefix would wrongly find it.
    WriteSections(kAgent, {Section("OTHER", {"x"}), Section("VLDATA2", {"y"})});
    Create();
    Recorder& recorder = NewRecorder();
    ASSERT_EQ(Register(recorder), S_OK);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_TRUE(recorder.Calls()[0].texts.empty());
    EXPECT_FALSE(recorder.Calls()[0].hadArray);
}

TEST_F(Notifications, APollCallsBackOnlyWhenTheSectionsBytesChanged) {
    WriteSections(kAgent, {Section("VLDATA", {"one"})});
    Create();
    Recorder& recorder = NewRecorder();
    ASSERT_EQ(Register(recorder), S_OK);
    LetPollsRun();
    EXPECT_EQ(recorder.Count(), 1u) << "nothing changed";

    // The section also moves from first to second place, so this shows that its own bytes count,
    // not its position or the object's data as a whole.
    WriteSections(kAgent, {Section("OTHER", {"changed"}), Section("VLDATA", {"one"})});
    LetPollsRun();
    EXPECT_EQ(recorder.Count(), 1u) << "the same bytes written again, another section changed";

    WriteSections(kAgent, {Section("VLDATA", {"two"})});
    // Waits for the call itself instead of counting polls, as it comes some time after the write.
    ASSERT_TRUE(recorder.WaitForCalls(2));
    Call changed = recorder.Calls()[1];
    EXPECT_NE(changed.thread, std::this_thread::get_id()) << "from the poll thread";
    EXPECT_EQ(changed.texts, std::vector<std::string>{"two"});
    EXPECT_EQ(changed.buffersFreed, 1u);

    // Going from present to absent counts as one change, and staying absent as none.
    WriteSections(kAgent, {});
    ASSERT_TRUE(recorder.WaitForCalls(3));
    EXPECT_TRUE(recorder.Calls()[2].texts.empty()) << "the section went away";
    LetPollsRun();
    EXPECT_EQ(recorder.Count(), 3u) << "still absent";

    // The same bytes as before the removal still bring a call, since the comparison is with the
    // last state seen, which was absence.
    WriteSections(kAgent, {Section("VLDATA", {"two"})});
    ASSERT_TRUE(recorder.WaitForCalls(4));
    EXPECT_EQ(recorder.Calls()[3].texts, std::vector<std::string>{"two"}) << "back again";
}

TEST_F(Notifications, AChangeOfTheDirectoryBringsThePollForward) {
    WriteSections(kAgent, {Section("VLDATA", {"one"})});
    // Without the directory's ring nothing would be polled within the test's patience.
    constexpr DWORD kHour = 3600000;
    // At one hour, 3600000 ms, the interval cannot be what triggers a poll within the 10 seconds
    // that WaitForCalls allows.
    ASSERT_EQ(CreateConfigNotification(m_session.Get(), kHour, &m_notification), S_OK);
    Recorder& recorder = NewRecorder();
    ASSERT_EQ(Register(recorder), S_OK);
    // Two writes in a row: the first leaves the watched section as it was, the second changes it.
    // Exactly one further call must result, whether they are seen in one poll or in two.
    WriteSections(kAgent, {Section("OTHER", {"x"}), Section("VLDATA", {"one"})});
    WriteSections(kAgent, {Section("VLDATA", {"two"})});
    ASSERT_TRUE(recorder.WaitForCalls(2));
    std::vector<Call> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 2u) << "the early poll after the other section's change calls nobody";
    EXPECT_NE(calls[1].thread, std::this_thread::get_id()) << "still from the poll thread";
    EXPECT_EQ(calls[1].texts, std::vector<std::string>{"two"});
}

TEST_F(Notifications, SectionsAreToldApartByTheirExactName) {
    // The lower-case section is written first, so a comparison that ignores case would give
    // "lower" to the wrong recorder.
    WriteSections(kAgent, {Section("vldata", {"lower"}), Section("VLDATA", {"upper"})});
    Create();
    Recorder& upper = NewRecorder();
    Recorder& lower = NewRecorder();
    ASSERT_EQ(Register(upper), S_OK);
    ASSERT_EQ(Register(lower, "vldata"), S_OK);
    EXPECT_EQ(upper.Calls()[0].texts, std::vector<std::string>{"upper"});
    EXPECT_EQ(lower.Calls()[0].texts, std::vector<std::string>{"lower"});
    // One section takes one registration; a second is refused even for the same callback and
    // context.
    EXPECT_EQ(Register(upper), MAPI_E_COLLISION);
}

TEST_F(Notifications, AnUnregisteredSectionIsCalledNoMore) {
    WriteSections(kAgent, {Section("VLDATA", {"a"}), Section("OTHER", {"b"})});
    Create();
    Recorder& watched = NewRecorder();
    Recorder& dropped = NewRecorder();
    ASSERT_EQ(Register(watched), S_OK);
    ASSERT_EQ(Register(dropped, "OTHER"), S_OK);
    ASSERT_EQ(UnregisterSectionCallback(m_notification, "OTHER"), S_OK);
    // The second attempt finds nothing, which shows that the first really removed the entry.
    EXPECT_EQ(UnregisterSectionCallback(m_notification, "OTHER"), MAPI_E_NOT_FOUND);

    WriteSections(kAgent, {Section("VLDATA", {"a2"}), Section("OTHER", {"b2"})});
    // The watched section changed in the same write, so its call proves that a poll saw the new
    // data; without it a count of 1 for the dropped section would prove little.
    ASSERT_TRUE(watched.WaitForCalls(2));
    LetPollsRun();
    // The one call is that of the registration itself.
    EXPECT_EQ(dropped.Count(), 1u);
    EXPECT_EQ(watched.Count(), 2u);
}

// Damaged data is treated like an absent section: registration still succeeds and the callback
// gets a null array.
TEST_F(Notifications, ASectionThatCannotBeReadGivesNoValues) {
    Bytes broken = Section("VLDATA", {"x"});
    broken[14] = 0x11;  // the signature
    WriteSections(kAgent, {broken});
    Create();
    Recorder& recorder = NewRecorder();
    ASSERT_EQ(Register(recorder), S_OK);
    EXPECT_TRUE(recorder.Calls()[0].texts.empty());
    EXPECT_FALSE(recorder.Calls()[0].hadArray);
}

// The poll thread is held inside a callback while another thread destroys the object. The hook
// sets finished as its last step, so a destroy that returned early would find it still false.
TEST_F(Notifications, DestroyReturnsOnceThePollThreadHasEnded) {
    WriteSections(kAgent, {Section("VLDATA", {"a"})});
    Create();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    const std::thread::id self = std::this_thread::get_id();
    Recorder& recorder = NewRecorder();
    recorder.m_onCall = [&] {
        if (std::this_thread::get_id() == self)
            return;  // the call during registration
        // A promise can be set once only; this holds because a single change is written and the
        // registration call returned above.
        entered.set_value();
        released.wait();
        // A destroy that did not wait would be back long before this.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    };
    ASSERT_EQ(Register(recorder), S_OK);
    WriteSections(kAgent, {Section("VLDATA", {"b"})});
    entered.get_future().wait();  // the poll thread is inside the callback

    // Runs on its own thread, because destroy blocks until the callback ends and this thread has
    // to release it.
    auto destroyed = std::async(std::launch::async, [&] {
        HRESULT hr = DestroyConfigNotification(m_notification);
        // Reads the flag right after destroy returns, before the test thread can alter the
        // picture.
        return std::pair{hr, finished.load()};
    });
    release.set_value();
    // Waiting here also keeps the promises and the flag, which the hook uses by reference, alive
    // until the poll thread has ended.
    auto [hr, wasFinished] = destroyed.get();
    // Cleared only after the other thread is done with it, and so that TearDown does not destroy
    // the object again.
    m_notification = nullptr;
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(wasFinished);
}

// Destroying waits for the poll thread, so from inside one of its callbacks it would wait for
// itself. The call is refused instead and the object stays valid, which is why the test thread can
// still destroy it.
TEST_F(Notifications, ThePollThreadCannotDestroyItsOwnObject) {
    WriteSections(kAgent, {Section("VLDATA", {"a"})});
    Create();
    std::promise<HRESULT> result;
    const std::thread::id self = std::this_thread::get_id();
    Recorder& recorder = NewRecorder();
    recorder.m_onCall = [&] {
        // The registration call is skipped, because a destroy from the test thread would be a
        // valid one.
        if (std::this_thread::get_id() != self)
            result.set_value(DestroyConfigNotification(m_notification));
    };
    ASSERT_EQ(Register(recorder), S_OK);
    WriteSections(kAgent, {Section("VLDATA", {"b"})});
    EXPECT_EQ(result.get_future().get(), MAPI_E_CALL_FAILED);
    Destroy();  // before the promise goes
}

TEST_F(Notifications, CreationAndRegistrationRefuseBadArguments) {
    // A pointer that is not null, so that the check below shows the output being cleared on
    // failure.
    ConfigNotification* notification = reinterpret_cast<ConfigNotification*>(this);
    EXPECT_EQ(CreateConfigNotification(nullptr, kPollMs, &notification), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(notification, nullptr);
    // An interval of zero is refused.
    EXPECT_EQ(CreateConfigNotification(m_session.Get(), 0, &notification),
              MAPI_E_INVALID_PARAMETER);
    AddFault("CreateConfigNotification", 0x80040115);
    EXPECT_EQ(CreateConfigNotification(m_session.Get(), kPollMs, &notification),
              static_cast<HRESULT>(0x80040115));
    EXPECT_EQ(notification, nullptr);
    // Without this the rule would also make the regular Create below fail.
    ClearFaults();

    Create();
    Recorder& recorder = NewRecorder();
    EXPECT_EQ(RegisterSectionCallback(m_notification, "", Recorder::Callback, &recorder),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(RegisterSectionCallback(m_notification, "VLDATA", nullptr, &recorder),
              MAPI_E_INVALID_PARAMETER);
    AddFault("RegisterSectionCallback", 0x80040115);
    EXPECT_EQ(Register(recorder), static_cast<HRESULT>(0x80040115));
    // Covers all three refusals: no callback is made before the arguments and the fault rule have
    // been checked.
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(DestroyConfigNotification(nullptr), MAPI_E_INVALID_PARAMETER);
}

TEST_F(Notifications, TheAgentsObjectMustExist) {
    // SetUp has already logged on, so the session is valid and only the directory object is
    // missing when the notification is created.
    ASSERT_EQ(RemoveMailboxAgent("EXSRV1", kEast, kAgentPath), S_OK);
    ConfigNotification* notification = nullptr;
    EXPECT_EQ(CreateConfigNotification(m_session.Get(), kPollMs, &notification), MAPI_E_NOT_FOUND);
    EXPECT_EQ(notification, nullptr);
}

}  // namespace
}  // namespace vl::edk::testing
