// The sink slots of a form: numbering, the full table, refused connections and notifications.
#include "forms/view_advise_sinks.h"

#include <com/ref_counted.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::forms {
namespace {

// Exercises the sink table with sinks that write each notification as "name event" into a log
// shared by the sinks of a test. The log shows who was told and in what order, while the reference
// count shows when the table takes a reference and when it gives one back. Each test creates its
// sinks with new and holds one reference of its own, so a count of 1 means that the table holds
// none.
class RecordingSink : public com::RefCounted<IMAPIViewAdviseSink> {
public:
    explicit RecordingSink(std::vector<std::string>& log, std::string name)
        : m_log(log), m_name(std::move(name)) {}
    HRESULT OnShutdown() override { return Record("shutdown"); }
    HRESULT OnNewMessage() override { return Record("new"); }
    HRESULT OnSubmitted() override { return Record("submitted"); }
    // Release returns the count that remains, so this pair reads the count without changing it. A
    // sink just created gives 1.
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    HRESULT Record(const char* what) {
        m_log.push_back(m_name + " " + what);
        return S_OK;
    }
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(ViewAdviseSinks, ConnectionsAreTheLowestFreeSlotPlusOneUpToFortyEight) {
    std::vector<std::string> log;
    auto* sink = new RecordingSink(log, "a");
    {
        // The inner block ends the table's life before the last count is read.
        ViewAdviseSinks sinks;
        for (ULONG_PTR expected = 1; expected <= 48; ++expected) {
            ULONG_PTR connection = 0;
            ASSERT_EQ(sinks.Advise(sink, &connection), S_OK);
            EXPECT_EQ(connection, expected);
        }
        ULONG_PTR connection = 0;
        // The table is full at 48, so one more is refused and takes no reference: 48 slots and the
        // test's own make 49.
        EXPECT_EQ(sinks.Advise(sink, &connection), E_FAIL);
        EXPECT_EQ(sink->References(), 49u);
        EXPECT_EQ(sinks.Unadvise(3), S_OK);
        EXPECT_EQ(sink->References(), 48u);
        // Connection 3 was just freed and is the lowest free one, so it is handed out again.
        ASSERT_EQ(sinks.Advise(sink, &connection), S_OK);
        EXPECT_EQ(connection, 3u);
    }
    // The slots' references go with the table.
    EXPECT_EQ(sink->References(), 1u);
    sink->Release();
}

TEST(ViewAdviseSinks, UnadviseRefusesConnectionsOutsideTheTableOrNotInUse) {
    std::vector<std::string> log;
    auto* sink = new RecordingSink(log, "a");
    ViewAdviseSinks sinks;
    ULONG_PTR connection = 0;
    ASSERT_EQ(sinks.Advise(sink, &connection), S_OK);
    // 0 and 49 lie just outside the range 1 to 48, 2 and 48 lie inside but are free, and -1
    // becomes the largest unsigned value.
    for (ULONG_PTR refused :
         {ULONG_PTR{0}, ULONG_PTR{2}, ULONG_PTR{48}, ULONG_PTR{49}, static_cast<ULONG_PTR>(-1)})
        EXPECT_EQ(sinks.Unadvise(refused), E_INVALIDARG) << refused;
    EXPECT_EQ(sinks.Unadvise(1), S_OK);
    EXPECT_EQ(sinks.Unadvise(1), E_INVALIDARG);
    EXPECT_EQ(sink->References(), 1u);
    EXPECT_EQ(sinks.Advise(nullptr, &connection), E_INVALIDARG);
    EXPECT_EQ(sinks.Advise(sink, nullptr), E_INVALIDARG);
    sink->Release();
}

TEST(ViewAdviseSinks, NotificationsReachTheSinksInUseInSlotOrder) {
    std::vector<std::string> log;
    auto* a = new RecordingSink(log, "a");
    auto* b = new RecordingSink(log, "b");
    ViewAdviseSinks sinks;
    ULONG_PTR connection = 0;
    sinks.Advise(a, &connection);
    sinks.Advise(b, &connection);
    // Sink a now holds connections 1 and 3 and b holds 2. Dropping 1 leaves b ahead of a, which
    // the expected log relies on.
    sinks.Advise(a, &connection);
    sinks.Unadvise(1);
    sinks.NotifyNewMessage();
    sinks.NotifySubmitted();
    sinks.NotifyShutdown();
    EXPECT_EQ(log, (std::vector<std::string>{"b new", "a new", "b submitted", "a submitted",
                                             "b shutdown", "a shutdown"}));
    a->Release();
    b->Release();
}

}  // namespace
}  // namespace vl::forms
