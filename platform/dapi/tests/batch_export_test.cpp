/*
 * Runs BatchExport against a small directory and checks the exact sequence of callbacks it makes.
 * Both callbacks append to one Seen record, passed through the context pointer, so events and rows
 * can be compared in a single list. The fixture adds a second server and fixes the three exported
 * attributes; Export fills the parameters, and the tests vary the container, the point at which to
 * stop and who frees the events.
 */
#include "dapi_fixture.h"

namespace vl::dapi::testing {
namespace {

using namespace vl::directory;

// What the callbacks saw, in order: "E:<code>" for events, "R<row>:<values>" for entries.
struct Seen {
    std::vector<std::string> calls;
    // Rows count from 0, so -1 matches none and the export runs to its end.
    int stopAtRow = -1;
    bool freeEvents = false;
};

// The header arrives through this callback too, as row 0 with the attribute names for values. A
// value that is not an 8-bit string is recorded as "-".
BOOL OnEntry(ULONG row, LPVOID context, PDAPI_ENTRY entry) {
    auto* seen = static_cast<Seen*>(context);
    std::string text = "R" + std::to_string(row) + ":";
    for (ULONG i = 0; i < entry->unAttributes; ++i) {
        const ATT_VALUE& value = entry->rgEntryValues[i];
        text += (i ? "|" : "") +
                (value.DapiType == DAPI_STRING8 ? std::string(value.Value.pszA) : std::string("-"));
    }
    seen->calls.push_back(text);
    return static_cast<int>(row) == seen->stopAtRow ? FALSE : TRUE;
}

BOOL OnEvent(LPVOID context, PDAPI_EVENT event) {
    auto* seen = static_cast<Seen*>(context);
    char code[16];
    std::snprintf(code, sizeof code, "E:%08X", event->dwDAPIError);
    seen->calls.push_back(code);
    // The event must be read before this point, as it is gone afterwards.
    if (seen->freeEvents)
        DAPIFreeMemory(event);
    return TRUE;
}

class Exporting : public DapiTest {
protected:
    // The base set-up has to run first, as it prepares the world that the builder adds to.
    void SetUp() override {
        DapiTest::SetUp();
        directory::DirectoryBuilder("Acme").Server("East", "EXSRV3");
        m_names.Add("Obj-Class", {}).Add("Directory Name", {}).Add("Obj-Dist-Name", {});
    }
    DWORD Export(Seen& seen, const char* parent = "/cn=Configuration/cn=Servers",
                 const char* base = kEast) {
        BEXPORT_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.dwFlags = 0x00000E21;
        parms.pszDSAName = "EXSRV1";
        parms.pszBasePoint = base;
        parms.pszParent = parent;
        // The explicit "\0" and the literal's own terminator give the two zeros that end a list of
        // strings.
        parms.pszClasses = "Computer\0";
        parms.pAttributes = m_names.Names();
        parms.pvContext = &seen;
        parms.pfnExportCallback = OnEntry;
        parms.pfnErrorCallback = OnEvent;
        return BatchExport(&parms);
    }
    AttributeList m_names;
};

const std::string kServers = "/o=Acme/ou=East/cn=Configuration/cn=Servers";

TEST_F(Exporting, ServersComeAsRowsBetweenTheInformationalEvents) {
    Seen seen;
    EXPECT_EQ(Export(seen), 0u);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{
                              "E:40000026",
                              "E:80000027",
                              "R0:Obj-Class|Directory Name|Obj-Dist-Name",
                              "R1:Computer|EXSRV1|" + kServers + "/cn=EXSRV1",
                              "R2:Computer|EXSRV3|" + kServers + "/cn=EXSRV3",
                              "E:40000029",
                          }));
}

// Six calls are two opening events, the header, two servers and the closing event; another row
// would make seven.
TEST_F(Exporting, OnlyTheListedClassesDirectlyInTheContainerAreExported) {
    World().Write([&](Db& db) { CreateObject(db, kServers + "/cn=Notes", "Container"); });
    Seen seen;
    Export(seen);
    EXPECT_EQ(seen.calls.size(), 6u) << "neither the container nor the stores below the servers";
}

TEST_F(Exporting, AMissingContainerIsAnErrorBeforeAnyRow) {
    Seen seen;
    EXPECT_EQ(Export(seen, "/cn=Configuration/cn=Nowhere"), 1u);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"E:C00000A0"});
    // Seen only ever appends, so the first run's event must be cleared before the second.
    seen.calls.clear();
    EXPECT_EQ(Export(seen, "/cn=Configuration/cn=Servers", "/o=Acme/ou=North"), 1u);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"E:C00000A0"});
}

TEST_F(Exporting, ACallbackThatAnswersStopEndsTheExport) {
    Seen seen;
    seen.stopAtRow = 1;
    EXPECT_EQ(Export(seen), 0u);
    // Two events, the header and row 1; no closing event follows a stop, and the stop does not
    // count as an error.
    ASSERT_EQ(seen.calls.size(), 4u);
    EXPECT_EQ(seen.calls.back().substr(0, 3), "R1:");
}

TEST_F(Exporting, EventsAndEntriesLentToCallbacksAreFreedWhicheverSideFreesThem) {
    Seen seen;
    seen.freeEvents = true;
    Export(seen);
    EXPECT_EQ(seen.calls.size(), 6u);
    // The fixture's tear-down checks that nothing is left allocated.
}

// The injected code reaches the error callback unchanged, and nothing else is reported.
TEST_F(Exporting, AFaultRuleFailsTheExport) {
    AddFault("BatchExport", 0xC0000123);
    Seen seen;
    EXPECT_EQ(Export(seen), 1u);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"E:C0000123"});
}

}  // namespace
}  // namespace vl::dapi::testing
