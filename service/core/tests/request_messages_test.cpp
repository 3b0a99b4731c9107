// The request property set: reading the list values and a request as the user form sends it.
#include "service/request_messages.h"

#include "mailbox_agent_world.h"

#include <testing/request_sender.h>
#include <world/text.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::service::testing {
namespace {

using request_sender::SendTestRequest;

// Checks how the list values of a request are split, how a site is found in a directory name, and
// that a sent request can be read back from the agent's Inbox. The parsing tests call the helper
// functions directly with tables of values. The last test logs ReadingAgent on, opens its folders
// and runs one Inbox pass; the agent copies each message into m_reads, and the test compares that
// copy with the properties it sent.
TEST(RequestMessagesTest, ListValuesShowTheirDisplayTextAndName) {
    struct Case {
        const char* value;
        const char* display;
        const char* managerDn;
    } cases[] = {
        {"1;/o=Acme/ou=East/cn=Recipients/cn=boss;Barbara Boss", "Barbara Boss",
         "/o=Acme/ou=East/cn=Recipients/cn=boss"},
        {"2;/o=A/cn=a;/o=A/cn=b;Anna; Ben", "Anna; Ben", "/o=A/cn=a"},  // two DNs, ";" in the text
        {"", "", ""},                                                   // manager removed
        {"no separator", "", "no separator"},
        {"x;/o=A/cn=a;rest", "/o=A/cn=a;rest", "/o=A/cn=a"},  // not a number counts as 0
        {"3;/o=A/cn=a;text", "", "/o=A/cn=a"},                // fewer fields than the count
        {"1;/o=A/cn=a", "", "/o=A/cn=a"},
        {"0;", "", ""},
    };
    for (const Case& c : cases) {
        // The leading count says how many names to skip before the text. With
        // "2;/o=A/cn=a;/o=A/cn=b;Anna; Ben" two names are passed over and all the rest is text, so
        // its own semicolon stays.
        EXPECT_EQ(ListDisplayText(c.value), c.display) << c.value;
        // The manager is the first field after the count, whatever the count is. A value without a
        // semicolon is taken whole as the name.
        EXPECT_EQ(ManagerDn(c.value), c.managerDn) << c.value;
    }
}

TEST(RequestMessagesTest, DirectReportsDisplayTextKeepsItsOwnSeparators) {
    EXPECT_EQ(ListDisplayText("2;/o=A/cn=a;/o=A/cn=b;Anna Smith; Ben Wong"),
              "Anna Smith; Ben Wong");
}

TEST(RequestMessagesTest, SiteOfADirectoryNameIsFoundInAnyLetterCase) {
    struct Case {
        const char* dn;
        const char* site;
    } cases[] = {
        {"/o=Acme/ou=East/cn=Recipients/cn=jdoe", "East"},
        {"/O=ACME/OU=West/CN=RECIPIENTS/CN=JDOE", "West"},  // the site keeps its own case
        {"/o=Acme/ou=East", "East"},
        {"/o=Acme/cn=Recipients/cn=jdoe", ""},
        {"", ""},
    };
    // A name without an "ou=" part, or an empty one, gives an empty site.
    for (const Case& c : cases)
        EXPECT_EQ(SiteOfDn(c.dn), c.site) << c.dn;
}

TEST(RequestMessagesTest, PropertySetHasFortyOneStringTagsInIdentifierOrder) {
    RequestProperties properties;
    ResetRequestProperties(properties);
    for (ULONG k = 0; k < kRequestPropertyCount; ++k) {
        // The identifier is in the upper 16 bits of a tag, so each step adds 0x10000. For k = 40
        // the tag is 0x6828001E.
        EXPECT_EQ(properties[k].tag, 0x6800001Eu + k * 0x10000u);
        EXPECT_FALSE(properties[k].present);
    }
    EXPECT_EQ(properties[SlotProperty(0)].tag, PR_NEW_VALUE_BASE);
    // Slot numbers are not positions in the set: slot 27 has identifier 0x6820, which is position
    // 32. An index must therefore come from SlotProperty.
    EXPECT_EQ(properties[SlotProperty(27)].tag, 0x6820001Eu);
    EXPECT_EQ(properties[SlotProperty(28)].tag, PR_NEW_MANAGER);
    EXPECT_EQ(properties[SlotProperty(29)].tag, PR_NEW_DIRECT_REPORTS);
    EXPECT_EQ(PR_FORM_LANGUAGE, 0x6826001Eu);
    EXPECT_EQ(PR_REQUESTER_GIVEN_NAME, 0x6821001Eu);
    EXPECT_EQ(PR_AUTHORIZER_COMMENTS, 0x6823001Eu);
}

// An agent that reads every message's class, sender and request properties.
class ReadingAgent : public CMailboxAgent {
public:
    // Logs off while this class is still whole; once the base destructor runs, virtual calls no
    // longer reach OnMessage here.
    ~ReadingAgent() override { Logoff(); }

    struct Read {
        std::string messageClass;
        FormProperty sender;
        RequestProperties properties;
    };
    std::vector<Read> m_reads;

protected:
    bool OnMessage(LPMESSAGE message, bool&) override {
        Read read;
        EXPECT_TRUE(GetMessageClass(message, read.messageClass)) << GetErrorText();
        // The tag must be set beforehand, since it tells GetMessageProperties what to look for.
        read.sender = {PR_SENDER_EMAIL_ADDRESS, {}, false};
        EXPECT_TRUE(GetMessageProperties(message, &read.sender, 1)) << GetErrorText();
        ResetRequestProperties(read.properties);
        EXPECT_TRUE(GetMessageProperties(message, read.properties.data(), kRequestPropertyCount))
            << GetErrorText();
        // The delete flag is left as the caller set it, and the test expects the message to be
        // gone afterwards.
        m_reads.push_back(std::move(read));
        return true;
    }
};

class RequestMessageWorld : public AgentWorld {};

TEST_F(RequestMessageWorld, TestRequestArrivesWithItsClassSenderAndOnlyItsProperties) {
    RequestProperties properties = RequestFrom("John Doe", kJdoeDn, "John", "Doe", "GERMAN");
    SetRequestProperty(properties, SlotProperty(1), "Springfield");
    SetRequestProperty(properties, SlotProperty(2), "");  // cleared
    SetRequestProperty(properties, kNewManager, std::string("1;") + kBwongDn + ";Ben Wong");
    ASSERT_EQ(SendTestRequest({"WKS1", "ACME\\jdoe", kJdoeDn, kServer, kAgentDn, kSite, "",
                               "Request", properties}),
              S_OK);

    ReadingAgent agent;
    ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile)) << agent.GetErrorText();
    ASSERT_TRUE(agent.OpenFolders()) << agent.GetErrorText();
    ASSERT_TRUE(agent.ProcessInbox()) << agent.GetErrorText();
    // Stops the test here if the count is wrong, because the next line takes the first element.
    ASSERT_EQ(agent.m_reads.size(), 1u);
    const auto& read = agent.m_reads[0];
    EXPECT_EQ(read.messageClass, "IPM.VLUFormEast");
    EXPECT_TRUE(read.sender.present);
    EXPECT_TRUE(world::EqualsNoCase(read.sender.value, kJdoeDn)) << read.sender.value;
    // Runs over the whole set, so a property that was not sent must also be absent on arrival.
    for (ULONG k = 0; k < kRequestPropertyCount; ++k) {
        EXPECT_EQ(read.properties[k].present, properties[k].present) << k;
        EXPECT_EQ(read.properties[k].value, properties[k].value) << k;
    }
    EXPECT_TRUE(Subjects(kAgentDn, "Inbox").empty()) << "the agent deletes what it read";
}

}  // namespace
}  // namespace vl::service::testing
