/*
 * Checks how a directory event becomes a message: the text of its code is looked up, the markers
 * %1, %2 and so on are replaced by the event's strings, and the code follows in hexadecimal in
 * parentheses. Codes that the directory library lacks are looked up in the system's table, and a
 * default text stands in when neither has one. Most tests build their event by hand with the Event
 * class; the last one takes an event from the directory API itself.
 */
#include "library/error_text.h"

#include "library_world.h"

#include <dapi/dapi.h>
#include <dapi/dapi_allocations.h>
#include <win32/errors.h>
#include <world/identity.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vl::library {
namespace {

constexpr DWORD kObjectMissing = 0xC000009F;
constexpr DWORD kClassMismatch = 0xC00000B1;

// An event with its substitution strings kept alive beside it.
class Event {
public:
    Event(DWORD code, std::vector<std::string> substitutions)
        : m_strings(std::move(substitutions)) {
        m_event.dwDAPIError = code;
        // The event only points into m_strings, so those strings must stay unchanged while it is
        // in use. The second condition keeps the loop inside the fixed array, however many strings
        // are given.
        for (std::size_t i = 0; i < m_strings.size() && i < DAPI_MAX_SUBST; ++i)
            m_event.rgpszSubst[i] = m_strings[i].data();
        m_event.unSubst = static_cast<UINT>(m_strings.size());
        m_event.uiEventType = 1;
    }
    DAPI_EVENT& Get() { return m_event; }

private:
    std::vector<std::string> m_strings;
    DAPI_EVENT m_event{};
};

class DapiErrorTexts : public testing::LibraryWorld {};

TEST_F(DapiErrorTexts, FillTheSubstitutionStringsAndKeepTheMessageLineBreak) {
    Event event(kObjectMissing, {"/o=Acme/ou=East/cn=Recipients/cn=nobody"});
    EXPECT_EQ(DapiErrorText(event.Get()),
              "The directory object /o=Acme/ou=East/cn=Recipients/cn=nobody does not exist.\r\n"
              " (c000009f)");
}

TEST_F(DapiErrorTexts, WithoutSubstitutionStringsLeaveTheMarkersAsTheyStand) {
    Event event(kObjectMissing, {});
    EXPECT_EQ(DapiErrorText(event.Get()), "The directory object %1 does not exist.\r\n (c000009f)");
}

TEST_F(DapiErrorTexts, ReplaceAMarkerThatAnEarlierSubstitutionBroughtIn) {
    // The markers are replaced one after another. %1 becomes "%2", and the pass for %2 then
    // replaces both that one and the marker of the message, so "mailbox" appears twice.
    Event event(kClassMismatch, {"%2", "mailbox", "/o=Acme/ou=East/cn=x"});
    EXPECT_EQ(DapiErrorText(event.Get()),
              "The object class mailbox does not match the class mailbox of the directory object "
              "/o=Acme/ou=East/cn=x.\r\n (c00000b1)");
}

TEST_F(DapiErrorTexts, UseOnlyTheStringsTheEventCounts) {
    Event event(kClassMismatch, {"one", "two", "three"});
    // Lowers the count while all three strings stay in the array; %2 and %3 must remain as
    // markers.
    event.Get().unSubst = 1;
    EXPECT_EQ(DapiErrorText(event.Get()),
              "The object class one does not match the class %2 of the directory object %3.\r\n"
              " (c00000b1)");
}

TEST_F(DapiErrorTexts, NeverReadBeyondTheSubstitutionArray) {
    Event event(kClassMismatch, {"one", "two", "three"});
    // A count far beyond the array: reading must stop at the array's end, and the slots after the
    // third string are null.
    event.Get().unSubst = 200;
    EXPECT_EQ(DapiErrorText(event.Get()),
              "The object class one does not match the class two of the directory object three."
              "\r\n (c00000b1)");
}

TEST_F(DapiErrorTexts, FallBackToTheSystemTableForCodesTheLibraryLacks) {
    Event event(ERROR_ACCESS_DENIED, {});
    EXPECT_EQ(DapiErrorText(event.Get()), "Access is denied.\r\n (5)");
}

TEST_F(DapiErrorTexts, GiveTheDefaultForACodeNoTableHas) {
    Event event(0xC0000001, {"ignored"});
    EXPECT_EQ(DapiErrorText(event.Get()), "An unknown error occurred. (c0000001)");
}

TEST_F(DapiErrorTexts, GiveTheDefaultOnAMachineWithoutTheDirectoryLibrary) {
    // The code has a text on the default machine, so the default message here comes from the
    // change of machine alone.
    world::ScopedIdentity onWorkstation("WKS1", "ACME\\jdoe");
    Event event(kObjectMissing, {"/o=Acme"});
    EXPECT_EQ(DapiErrorText(event.Get()), "An unknown error occurred. (c000009f)");
}

TEST_F(DapiErrorTexts, DescribeTheEventsTheDirectoryAPIReturns) {
    DAPI_HANDLE session = nullptr;
    DAPI_PARMS parms{};
    // A signature that DAPIStart rejects, which makes it return an event to describe.
    parms.dwDAPISignature = 0x12345678;
    struct FreeWithDapi {
        void operator()(DAPI_EVENT* event) const { DAPIFreeMemory(event); }
    };
    // The directory API allocated the event, so it goes back through DAPIFreeMemory and not
    // through delete.
    std::unique_ptr<DAPI_EVENT, FreeWithDapi> event(DAPIStart(&session, &parms));
    ASSERT_TRUE(event);
    std::string text = DapiErrorText(*event);
    EXPECT_TRUE(text.starts_with("An invalid parameter was passed to DAPIStart: ")) << text;
    EXPECT_TRUE(text.ends_with(".\r\n (c00000a5)")) << text;
    // No percent sign is left, so each marker of the message found its string.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

}  // namespace
}  // namespace vl::library
