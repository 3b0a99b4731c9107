/*
 * Drives the service's configuration callback with hand-built settings records and checks what it
 * stores and logs. A test describes a record as a list of typed values; Deliver turns it into a
 * MAPI property array and passes it to the service, and GetSettings and the event log of EXSRV1
 * then show the outcome. The fixture counts live MAPI buffers, so its order matters: MAPI is
 * initialised before the count is taken, and the service is destroyed before the count is
 * compared.
 */
#include "service/request_service.h"

#include "service_world.h"

#include <library/service_settings.h>
#include <mapi/mapi.h>
#include <mapi/memory.h>
#include <win32/eventlog.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vl;
using namespace vl::service::testing;

// One value of a record as the kit unpacks it.
struct Value {
    // The MAPI property type decides which member Deliver reads: text for PT_STRING8, number for
    // the others.
    ULONG type;
    std::string text;
    LONG number = 0;
};

Value Text(std::string text) {
    return {PT_STRING8, std::move(text)};
}
Value Flag(bool on) {
    return {PT_BOOLEAN, {}, on ? 1 : 0};
}
// A flag as a writer may store it: 16 bits, any value but 0 meaning TRUE.
Value StoredFlag(unsigned short stored) {
    return {PT_BOOLEAN, {}, stored};
}
Value Long(LONG number) {
    return {PT_LONG, {}, number};
}

// A valid permissions text has exactly 30 characters, one digit each; 29 and 31 are refused below.
// The two texts differ so that a test can tell a new record from the start settings.
const std::string kOnes(30, '1');
const std::string kTwos(30, '2');

// A valid record of nine values whose order carries the meaning: permissions at 0, authorization
// required at 1, authorizer name, address and address type at 2 to 4, hide form at 5, manager
// authorizes at 6, reminder days at 7, change marker at 8. The tests below replace values by these
// positions.
std::vector<Value> FullRecord(const std::string& permissions) {
    return {Text(permissions), Flag(true), Text("Barbara Boss"),
            Text(kBossDn),     Text("EX"), Flag(true),
            Flag(true),        Long(30),   Flag(true)};
}

class SettingsRecord : public ServiceWorld {
protected:
    void SetUp() override {
        ServiceWorld::SetUp();
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        m_buffers = mapi::LiveBufferCount();
    }
    void TearDown() override {
        // The service may still own the last array it was given, so it has to go before the
        // buffers are counted and before MAPI is shut down.
        m_service.reset();
        EXPECT_EQ(mapi::LiveBufferCount(), m_buffers) << "the service frees every value array";
        MAPIUninitialize();
        ServiceWorld::TearDown();
    }

    // Hands the record to the service as the kit's callback does (its context is the agent), in one
    // MAPI allocation that the service owns from then on; nullopt hands no array at all.
    void Deliver(const std::optional<std::vector<Value>>& record, ULONG count) {
        LPSPropValue values = nullptr;
        if (record) {
            // Room for one element more than the record has keeps the size above zero even for an
            // empty record.
            ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue) * (record->size() + 1),
                                         reinterpret_cast<LPVOID*>(&values)),
                      S_OK);
            for (std::size_t i = 0; i < record->size(); ++i) {
                const Value& value = (*record)[i];
                // The property id follows from the position: the reminder days at 7 get id 0x6807,
                // and with PT_LONG (3) the tag 0x68070003.
                values[i].ulPropTag = PROP_TAG(value.type, 0x6800 + static_cast<ULONG>(i));
                if (value.type == PT_STRING8) {
                    LPVOID text = nullptr;
                    // MAPIAllocateMore ties the text to the array, so freeing the array frees its
                    // texts too. The extra byte holds the terminating zero.
                    ASSERT_EQ(
                        MAPIAllocateMore(static_cast<ULONG>(value.text.size() + 1), values, &text),
                        S_OK);
                    std::memcpy(text, value.text.c_str(), value.text.size() + 1);
                    values[i].Value.lpszA = static_cast<LPSTR>(text);
                } else if (value.type == PT_BOOLEAN) {
                    values[i].Value.b = static_cast<unsigned short>(value.number);
                } else {
                    values[i].Value.l = value.number;
                }
            }
        }
        // The result is S_OK for refused records as well; a refusal shows only in the event log
        // and in the unchanged settings.
        EXPECT_EQ(
            service::CMailboxAgent::ConfigurationCallback(
                static_cast<service::CMailboxAgent*>(m_service.get()), nullptr, count, values),
            S_OK);
    }
    void Deliver(const std::vector<Value>& record) {
        Deliver(record, static_cast<ULONG>(record.size()));
    }

    static std::vector<DWORD> EventIds() {
        std::vector<DWORD> ids;
        for (const auto& entry : win32::ReadEventLog(kServer))
            ids.push_back(entry.eventId);
        return ids;
    }

    // Created with the fixture object, thus before SetUp runs, and used for every record of one
    // test.
    std::unique_ptr<service::CRequestService> m_service =
        std::make_unique<service::CRequestService>();
    std::size_t m_buffers = 0;
};

TEST_F(SettingsRecord, TheServiceStartsWithEveryPropertyOpenToAllAndNoAuthorization) {
    library::ServiceSettings settings = m_service->GetSettings();
    EXPECT_EQ(settings.changePermissions, kOnes);
    EXPECT_FALSE(settings.authorizationRequired);
    EXPECT_TRUE(settings.authorizerName.empty());
    EXPECT_FALSE(settings.hideUserForm);
    EXPECT_EQ(settings.reminderDays, 0);
}

TEST_F(SettingsRecord, AValidRecordIsStoredValueByValue) {
    Deliver(FullRecord(kTwos));
    library::ServiceSettings settings = m_service->GetSettings();
    EXPECT_EQ(settings.changePermissions, kTwos);
    EXPECT_TRUE(settings.authorizationRequired);
    EXPECT_EQ(settings.authorizerName, "Barbara Boss");
    EXPECT_EQ(settings.authorizerAddress, kBossDn);
    EXPECT_EQ(settings.authorizerAddressType, "EX");
    EXPECT_TRUE(settings.hideUserForm);
    EXPECT_TRUE(settings.managerAuthorizes);
    EXPECT_EQ(settings.reminderDays, 30);
    EXPECT_TRUE(settings.changeMarker);
    // While the service initialises, a record is only stored.
    EXPECT_TRUE(EventIds().empty());
}

// The values catch narrower readings of a flag: 2 fails a comparison with TRUE, and 0x0100 becomes
// 0 when cut to its low byte.
TEST_F(SettingsRecord, EveryFlagReadsAsTrueForAnyStoredValueButZero) {
    struct Case {
        unsigned short stored;
        bool on;
    } cases[] = {{0, false}, {1, true}, {2, true}, {0x0100, true}, {0xFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<Value> record = FullRecord(kOnes);
        // These are the positions of the four flags in FullRecord; the other five values stay
        // valid.
        for (std::size_t position : {1, 5, 6, 8})
            record[position] = StoredFlag(c.stored);
        Deliver(record);
        library::ServiceSettings settings = m_service->GetSettings();
        EXPECT_EQ(settings.authorizationRequired, c.on);
        EXPECT_EQ(settings.hideUserForm, c.on);
        EXPECT_EQ(settings.managerAuthorizes, c.on);
        EXPECT_EQ(settings.changeMarker, c.on);
    }
    // Needed because the service keeps its settings when it refuses a record: after the case of 1
    // the flags are already on, so a refused 2 or 0x0100 would still read as TRUE.
    EXPECT_TRUE(EventIds().empty());
}

TEST_F(SettingsRecord, ARecordOfFiveValuesLeavesTheLaterOnesZero) {
    // Fills the later fields first, such as 30 reminder days, so that the zeros below must come
    // from the shorter record and not from the start settings.
    Deliver(FullRecord(kTwos));
    Deliver({Text(kOnes), Flag(false), Text("Ben Wong"), Text(kBwongDn), Text("EX")});
    library::ServiceSettings settings = m_service->GetSettings();
    EXPECT_EQ(settings.changePermissions, kOnes);
    EXPECT_EQ(settings.authorizerName, "Ben Wong");
    EXPECT_FALSE(settings.hideUserForm);
    EXPECT_FALSE(settings.managerAuthorizes);
    EXPECT_EQ(settings.reminderDays, 0);
    EXPECT_FALSE(settings.changeMarker);
    EXPECT_TRUE(EventIds().empty());
}

TEST_F(SettingsRecord, AnInvalidRecordIsReportedWithEvent103AndKeepsTheStoredSettings) {
    // A valid record in itself; its first four values make a case one short of the five accepted
    // above.
    std::vector<Value> wrongType = FullRecord(kTwos);
    struct Case {
        const char* description;
        std::optional<std::vector<Value>> record;
        ULONG count;
    } cases[] = {
        {"no section: no values", std::nullopt, 0},
        {"four values", std::vector<Value>(wrongType.begin(), wrongType.begin() + 4), 4},
        {"29 change digits", FullRecord(std::string(29, '2')), 9},
        {"31 change digits", FullRecord(std::string(31, '2')), 9},
        {"change digits that are a number",
         [] {
             // As in the cases after it, one value of a valid record is swapped for another type,
             // so only that position can cause the refusal.
             auto record = FullRecord(kTwos);
             record[0] = Long(2);
             return record;
         }(),
         9},
        {"an authorizer name that is a flag",
         [] {
             auto record = FullRecord(kTwos);
             record[2] = Flag(true);
             return record;
         }(),
         9},
        {"an address type that is a number",
         [] {
             auto record = FullRecord(kTwos);
             record[4] = Long(0);
             return record;
         }(),
         9},
        {"a reminder interval that is a string",
         [] {
             auto record = FullRecord(kTwos);
             // The type counts, not the content: a text that reads as a number is still refused.
             record[7] = Text("30");
             return record;
         }(),
         9},
        {"a hide flag that is a string",
         [] {
             auto record = FullRecord(kTwos);
             record[5] = Text("1");
             return record;
         }(),
         9},
    };
    // These settings differ from those the service starts with, so a refusal that reset them would
    // be noticed.
    Deliver(FullRecord(kTwos));
    const library::ServiceSettings stored = m_service->GetSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        auto before = win32::ReadEventLog(kServer);
        Deliver(c.record, c.count);
        // Reads only what was logged after the last entry seen before the delivery, or from the
        // start when the log was empty, so each case must add exactly one event.
        auto entries = win32::ReadEventLog(kServer, before.empty() ? 0 : before.back().record);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].eventId, 103u);
        EXPECT_EQ(entries[0].type, EVENTLOG_ERROR_TYPE);
        EXPECT_EQ(entries[0].strings,
                  std::vector<std::string>{
                      "Invalid extension data was retrieved from the Vellora Mailbox Agent.  "
                      "Please reinstall the software.  The Vellora service will now shutdown."});
        EXPECT_EQ(m_service->GetSettings(), stored);
    }
}

}  // namespace
