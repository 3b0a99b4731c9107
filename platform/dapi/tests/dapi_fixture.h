// A small organization for the directory's tests: sites East and West with a server each, a
// manager with three reports, a custom recipient, and helpers to call DAPI with owned results.
#pragma once

#include "dapi/dapi.h"
#include "dapi/dapi_allocations.h"
#include "directory/directory_builder.h"
#include "directory/directory_error.h"
#include "directory/directory_store.h"
#include "directory/distinguished_name.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::dapi::testing {

// SetUp creates the mailboxes behind these names from the aliases jdoe, asmith and boss, so an
// alias changed there has to change here too. kEast is also the default container of Start, which
// makes "/cn=Recipients/cn=jdoe" another way to write kJdoe.
inline constexpr const char* kEast = "/o=Acme/ou=East";
inline constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
inline constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";
inline constexpr const char* kBoss = "/o=Acme/ou=East/cn=Recipients/cn=boss";

// Results come from DAPI's own allocator and must go back through DAPIFreeMemory, not delete. One
// call on the top pointer releases a whole result, and unique_ptr doesn't call the deleter for
// null.
struct FreeWithDapi {
    void operator()(void* memory) const { DAPIFreeMemory(memory); }
};
using EventPtr = std::unique_ptr<DAPI_EVENT, FreeWithDapi>;
using EntryPtr = std::unique_ptr<DAPI_ENTRY, FreeWithDapi>;
using SiteInfoPtr = std::unique_ptr<DAPI_SITE_INFO, FreeWithDapi>;

// DAPI calls return a null event on success, so 0 here means the call succeeded.
inline std::uint32_t CodeOf(const EventPtr& event) {
    return event ? event->dwDAPIError : 0;
}
// An empty result can mean no event, too few substitutions or an empty substitution; a test that
// has to tell these apart must look at unSubst.
inline std::string SubstOf(const EventPtr& event, UINT i) {
    return event && i < event->unSubst ? event->rgpszSubst[i] : "";
}

// Names and values built the way callers pass them to DAPIWrite and as attribute lists.
class AttributeList {
public:
    // Adding may move the stored strings, and with them the text that earlier results of Names and
    // Values point to. Call those two after the last Add. An empty value list still takes a
    // position, which is how attribute lists for reading are built.
    AttributeList& Add(std::string name, std::vector<std::string> values) {
        m_names.push_back(std::move(name));
        m_values.push_back(std::move(values));
        return *this;
    }
    // The returned entry points into this object. It holds until the next Names or Add and must
    // not outlive the list.
    PDAPI_ENTRY Names() {
        m_nameValues.assign(m_names.size(), ATT_VALUE{});
        for (std::size_t i = 0; i < m_names.size(); ++i)
            Fill(m_nameValues[i], m_names[i]);
        m_namesEntry = {static_cast<ULONG>(m_names.size()), VALUE_ARRAY, m_nameValues.data()};
        return &m_namesEntry;
    }
    // The first value of each attribute sits in the m_leading array and further ones hang off it
    // as separately allocated nodes. For {"0aff", "01", "02"} the array slot holds "0aff" and
    // links to "01", which links to "02", whose next pointer stays null.
    PDAPI_ENTRY Values() {
        // Starting from fresh slots drops the links of an earlier call, whose nodes are freed by
        // the clear that follows.
        m_leading.assign(m_values.size(), ATT_VALUE{});
        m_chained.clear();
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // The slot stays blank instead of being left out, so that index i still means the same
            // attribute in names and values.
            if (m_values[i].empty())
                continue;
            Fill(m_leading[i], m_values[i][0]);
            ATT_VALUE* last = &m_leading[i];
            for (std::size_t v = 1; v < m_values[i].size(); ++v) {
                m_chained.push_back(std::make_unique<ATT_VALUE>());
                Fill(*m_chained.back(), m_values[i][v]);
                last->pNextValue = m_chained.back().get();
                last = m_chained.back().get();
            }
        }
        m_valuesEntry = {static_cast<ULONG>(m_values.size()), VALUE_ARRAY, m_leading.data()};
        return &m_valuesEntry;
    }

private:
    // Stores a pointer to the string's buffer, not a copy; the size leaves out the terminator.
    // Binary attributes are passed as hexadecimal text through this same string type.
    static void Fill(ATT_VALUE& value, std::string& text) {
        value.DapiType = DAPI_STRING8;
        value.Value.pszA = text.data();
        value.size = static_cast<UINT>(text.size());
    }

    // m_names and m_values run in parallel: the same index is the same attribute.
    std::vector<std::string> m_names;
    std::vector<std::vector<std::string>> m_values;
    std::vector<ATT_VALUE> m_nameValues;
    std::vector<ATT_VALUE> m_leading;
    // Held by pointer so that nodes keep their address while the vector grows; the chain links
    // depend on it.
    std::vector<std::unique_ptr<ATT_VALUE>> m_chained;
    DAPI_ENTRY m_namesEntry{};
    DAPI_ENTRY m_valuesEntry{};
};

// One attribute of a DAPIRead result, with its values in chain order.
struct ReadAttribute {
    std::string name;
    // Borrowed from the entry that DAPIRead returned, so the EntryPtr must outlive them. The name
    // is a copy.
    std::vector<const ATT_VALUE*> values;
};

inline std::vector<ReadAttribute> Attributes(const DAPI_ENTRY& values, const DAPI_ENTRY& names) {
    // A mismatch is reported without stopping, hence the loop below checks both counts.
    EXPECT_EQ(values.unAttributes, names.unAttributes);
    std::vector<ReadAttribute> attributes;
    for (ULONG i = 0; i < names.unAttributes && i < values.unAttributes; ++i) {
        ReadAttribute attribute{names.rgEntryValues[i].Value.pszA, {}};
        // The head is added even when its type is DAPI_NO_VALUE, so an attribute listed without a
        // value still has one element here.
        for (const ATT_VALUE* v = &values.rgEntryValues[i]; v; v = v->pNextValue)
            attribute.values.push_back(v);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// Gives an empty string for null and for other types such as DAPI_BINARY, so binary values need to
// be checked directly.
inline std::string TextOf(const ATT_VALUE* value) {
    return value && value->DapiType == DAPI_STRING8 ? value->Value.pszA : "";
}

class DapiTest : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East").Site("West").Server("EXSRV1", "East").Server("EXSRV2", "West");
        m_organization->Workstation("ADMIN1");
        RunAs("ADMIN1");
        m_organization->Mailbox({.site = "East",
                                 .alias = "boss",
                                 .displayName = "Barbara Boss",
                                 .givenName = "Barbara",
                                 .surname = "Boss",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\boss"});
        // The order matters to tests that compare the "Direct reports" of boss, which come back as
        // jdoe, asmith, bwong.
        for (const char* alias : {"jdoe", "asmith", "bwong"}) {
            m_organization->Mailbox(
                {.site = "East",
                 .alias = alias,
                 .displayName = std::string("User ") + alias,
                 .server = "EXSRV1",
                 .ntAccount = std::string("ACME\\") + alias,
                 .managerDn = kBoss,
                 .attributes = {{"City", "Springfield"}, {"Phone number", "555"}}});
        }
        m_organization->CustomRecipient({.site = "East",
                                         .alias = "partner",
                                         .displayName = "Partner Inc",
                                         .emailAddress = "SMTP:info@partner.example"});
        // Taken last, so that the count in TearDown compares only what happened after the
        // organization was built.
        m_baseline = LiveAllocations();
    }
    // The locals of the test body are gone by now, so their owners have already freed their
    // results. A session left open is ended before the counts are compared.
    void TearDown() override {
        if (m_session)
            DAPIEnd(&m_session);
        // Every test frees what it was handed; the fixture's owners make sure of it.
        EXPECT_EQ(LiveAllocations(), m_baseline);
        OrganizationTest::TearDown();
    }

    // Returns null on success, so tests write ASSERT_FALSE(Start()). Either name may be null,
    // which leaves the choice of server or container to DAPIStart.
    EventPtr Start(const char* server = "EXSRV1", const char* container = kEast) {
        DAPI_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.dwFlags = 0x00800020;
        parms.pszDSAName = server;
        parms.pszContainer = container;
        return EventPtr(DAPIStart(&m_session, &parms));
    }

    // Reads all attributes; the entries are owned by the caller's pointers.
    EventPtr Read(const char* dn, EntryPtr& values, EntryPtr& names, PDAPI_ENTRY list = nullptr,
                  DWORD flags = DAPI_READ_DEFINED_ATTRIBUTES) {
        // DAPIRead needs raw output pointers. The resets run after failed calls too, so a test
        // that reuses its EntryPtrs loses the earlier results and sees null when nothing came
        // back.
        PDAPI_ENTRY v = nullptr;
        PDAPI_ENTRY n = nullptr;
        EventPtr event(DAPIRead(m_session, flags, dn, list, &v, &n));
        values.reset(v);
        names.reset(n);
        return event;
    }

    // The values of one attribute as text, read through DAPI; empty when the attribute is absent.
    std::vector<std::string> ReadTexts(const char* dn, const std::string& attribute) {
        EntryPtr values;
        EntryPtr names;
        EventPtr event = Read(dn, values, names);
        EXPECT_FALSE(event) << CodeOf(event);
        std::vector<std::string> texts;
        // The expectation above doesn't end the function, so a failed read has to be caught here
        // before the entries are dereferenced.
        if (!values)
            return texts;
        for (const auto& read : Attributes(*values, *names))
            if (read.name == attribute)
                for (const ATT_VALUE* value : read.values)
                    texts.push_back(TextOf(value));
        return texts;
    }

    EventPtr Write(AttributeList& list,
                   DWORD flags = DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES) {
        return EventPtr(
            DAPIWrite(m_session, flags, list.Names(), list.Values(), nullptr, nullptr, nullptr));
    }

    // Hides the base function of the same name, hence the qualified call. A null machine becomes
    // an empty optional, because a std::string can't be built from null.
    static void AddFault(const char* operation, std::uint32_t code, const char* machine = nullptr) {
        OrganizationTest::AddFault(
            {.operation = operation,
             .code = code,
             .machine = machine ? std::optional<std::string>(machine) : std::nullopt});
    }

    // Set by Start and nulled by DAPIEnd; TearDown ends the session when it is still non-null.
    DAPI_HANDLE m_session = nullptr;
    std::size_t m_baseline = 0;
};

}  // namespace vl::dapi::testing
