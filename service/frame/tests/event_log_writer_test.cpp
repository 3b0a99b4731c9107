/*
 * Checks what a service's event reports leave in the Application log of EXSRV1, by logging through
 * a CNtService object and reading the entries back. No dispatcher or service entry runs here:
 * LogEvent hands its texts to the object's EventLogWriter on the calling thread. Faults laid on
 * RegisterEventSource in the fixture's world make the registration fail once, or count how often
 * it is called.
 */
#include "frame/event_log_writer.h"

#include "frame/nt_service.h"
#include "frame_world.h"

#include <win32/errors.h>
#include <win32/eventlog.h>
#include <world/faults.h>

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vl::service::testing::FrameWorld;

class Logger : public vl::service::CNtService {
public:
    // The name doubles as the event source, so the entries read back must carry it.
    Logger() : CNtService("KSVELLORA") {}
    bool Initialize() override { return true; }
    void Run() override {}
    void OnStop() override {}
    void OnShutdown() override {}
    void Cleanup() override {}
};

using EventLogWriting = FrameWorld;

TEST_F(EventLogWriting, TextsAreReportedAsSingleLinesAndOnlyTheFilledOnesCount) {
    struct Case {
        const char* description;
        std::string text1, text2, text3;
        std::vector<std::string> strings;
    } cases[] = {
        {"three empty texts", "", "", "", {}},
        {"an error text of two lines",
         "Could not read the file.\nAccess is denied. (5)",
         "",
         "",
         {"Could not read the file.  Access is denied. (5)"}},
        {"a blank line and a line feed at the end",
         "first\n\nsecond\n",
         "",
         "",
         {"first    second  "}},
        {"three texts", "one", "two\nlines", "three", {"one", "two  lines", "three"}},
        {"inserts are kept as they stand", "50 %1 of %2", "", "", {"50 %1 of %2"}},
    };
    // The cases share one object: the first registers the source and the others reuse its handle.
    Logger service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        auto before = vl::win32::ReadEventLog("EXSRV1");
        service.LogEvent(EVENTLOG_WARNING_TYPE, 102, c.text1, c.text2, c.text3);
        // Reading on from the last record seen before the call leaves just this case's entry.
        auto entries = vl::win32::ReadEventLog("EXSRV1", before.empty() ? 0 : before.back().record);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].source, "KSVELLORA");
        EXPECT_EQ(entries[0].eventId, 102u);
        EXPECT_EQ(entries[0].type, EVENTLOG_WARNING_TYPE);
        EXPECT_EQ(entries[0].category, 0);
        EXPECT_TRUE(entries[0].data.empty());
        // Three empty texts give a count of 0 and so no strings. Two adjacent line feeds give four
        // blanks, and one at the end leaves two trailing blanks.
        EXPECT_EQ(entries[0].strings, c.strings);
    }
}

TEST_F(EventLogWriting, AnEventIsLostWhileTheSourceCannotBeRegisteredAndTheNextOneTriesAgain) {
    // The first registration uses the fault up. The handle stays null, so event 100 registers
    // again and event 104 finds the handle kept.
    AddFault("RegisterEventSource", ERROR_ACCESS_DENIED, vl::world::FaultWhen::Count, 1);
    Logger service;
    service.LogEvent(EVENTLOG_ERROR_TYPE, 101, "lost");
    EXPECT_TRUE(vl::win32::ReadEventLog("EXSRV1").empty());
    service.LogEvent(EVENTLOG_INFORMATION_TYPE, 100);
    service.LogEvent(EVENTLOG_INFORMATION_TYPE, 104);
    auto entries = vl::win32::ReadEventLog("EXSRV1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].eventId, 100u);
    EXPECT_EQ(entries[1].eventId, 104u);
}

TEST_F(EventLogWriting, ThreadsLoggingTheFirstEventsAtOnceRegisterTheSourceOnceAndKeepTheirTexts) {
    // A rule that never fails counts the registrations.
    AddFault("RegisterEventSource", ERROR_ACCESS_DENIED, vl::world::FaultWhen::Nth, 1000000);
    constexpr int kThreads = 8;
    constexpr int kEventsPerThread = 10;
    // A text of two lines, and the single line it is logged as.
    auto textOf = [](int thread, int event, const char* lineBreak = "\n") {
        // The run of 200 letters, 'a' for thread 0 to 'h' for thread 7, would show up a text mixed
        // with another thread's.
        return "Thread " + std::to_string(thread) + " failed." + lineBreak +
               std::string(200, static_cast<char>('a' + thread)) + " (" + std::to_string(event) +
               ")";
    };
    {
        Logger service;
        // Holds the threads back until all eight have arrived, so that their first events compete
        // for the unregistered source.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int e = 0; e < kEventsPerThread; ++e)
                    service.LogEvent(EVENTLOG_WARNING_TYPE, 102, textOf(t, e));
            });
        // The threads use the service by reference and must end before the block destroys it.
        for (auto& thread : threads)
            thread.join();
    }
    auto rules = vl::world::World::Current().Write(
        [](vl::world::Db& db) { return vl::world::ListFaultRules(db); });
    ASSERT_EQ(rules.size(), 1u);
    // 80 events but one registration: the writer tests and sets its handle under one lock.
    EXPECT_EQ(rules[0].calls, 1);

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int e = 0; e < kEventsPerThread; ++e)
            expected.insert(textOf(t, e, "  "));
    std::set<std::string> logged;
    for (const auto& entry : vl::win32::ReadEventLog("EXSRV1")) {
        ASSERT_EQ(entry.strings.size(), 1u);
        logged.insert(entry.strings[0]);
    }
    EXPECT_EQ(logged, expected);
}

}  // namespace
