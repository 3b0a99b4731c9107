/*
 * Checks the mailbox functions that work from names and ids instead of open MAPI objects, using
 * the organization set up by MapiTest. Mail sent with SendPlainMail is followed from the folder
 * list to the message list, and the id found there leads to the full message and its properties.
 * Failure takes three forms here: lookups by name throw MapiFailure, sending returns a MAPI error
 * code, and an unknown message id gives an empty result. The formatting of single properties is
 * checked separately on values built in place.
 */
#include "mapi/mailboxes.h"
#include "mapi_fixture.h"

namespace vl::mapi::testing {
namespace {

class Mailboxes : public MapiTest {};

TEST_F(Mailboxes, AMailboxIsNamedByItsDnOrItsAccount) {
    struct Case {
        const char* name;
        std::optional<std::string> dn;
    } cases[] = {
        {kJdoe, kJdoe},
        {"/O=ACME/OU=EAST/CN=RECIPIENTS/CN=JDOE", kJdoe},  // as the directory spells it
        {"ACME\\asmith", kAsmith},
        {"bwong", kBwong},
        {"nobody", std::nullopt},
        {kPartner, std::nullopt},  // a recipient without a mailbox
    };
    for (const Case& c : cases) {
        // An empty dn marks a name that must be refused with an exception.
        if (c.dn) {
            EXPECT_EQ(MailboxDnOf(c.name), *c.dn) << c.name;
        } else {
            EXPECT_THROW(MailboxDnOf(c.name), MapiFailure) << c.name;
        }
    }
}

TEST_F(Mailboxes, PlainMailIsListedAndShownInTheRecipientsMailbox) {
    ASSERT_EQ(SendPlainMail({kJdoe, {kAsmith, kBwong}, "Lunch", "At noon."}), S_OK);
    auto folders = ListMailboxFolders(kAsmith);
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].name, "Inbox");
    EXPECT_EQ(folders[0].messages, 1);
    EXPECT_EQ(folders[0].unread, 1);
    // The folder is listed as "Inbox" but asked for as "inbox": the lookup ignores case.
    auto inbox = ListMailboxMessages(kAsmith, "inbox");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].subject, "Lunch");
    EXPECT_EQ(inbox[0].senderName, "John Doe");
    EXPECT_EQ(inbox[0].senderAddress, kJdoe);
    EXPECT_FALSE(inbox[0].read);
    auto detail = ShowMessage(inbox[0].id);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->recipients.size(), 2u);
    // Without this flag a message lacking PR_BODY would pass, as the loop would check nothing.
    bool body = false;
    for (const Property& property : detail->properties)
        if (property.tag == PR_BODY) {
            body = true;
            EXPECT_EQ(DescribeProperty(property), "PR_BODY (0x1000001E) = \"At noon.\"");
        }
    EXPECT_TRUE(body);
    // The sender keeps a copy in Sent Items.
    EXPECT_EQ(ListMailboxMessages(kJdoe, "Sent Items").size(), 1u);
    EXPECT_FALSE(ShowMessage(inbox[0].id + 1000));
    EXPECT_THROW(ListMailboxMessages(kAsmith, "Archive"), MapiFailure);
}

TEST_F(Mailboxes, PlainMailFromAnUnknownSenderFails) {
    EXPECT_EQ(SendPlainMail({"/o=Acme/ou=East/cn=Recipients/cn=ghost", {kJdoe}, "x", ""}),
              MAPI_E_NOT_FOUND);
    // The recipient is valid, so this shows that a refused sender leaves nothing delivered.
    EXPECT_TRUE(ListMailboxMessages(kJdoe, "Inbox").empty());
}

TEST(DescribeProperty, ShowsTheNameTheTagAndTheValue) {
    // A tag is the property id in the high 16 bits and the type in the low 16: 0x0037 with 0x001E
    // gives 0x0037001E. An error keeps the id but takes type 0x000A, so PR_BODY becomes 0x1000000A
    // and is shown without a name.
    struct Case {
        Property property;
        const char* text;
    } cases[] = {
        {Property::String(PR_SUBJECT, "Hi"), "PR_SUBJECT (0x0037001E) = \"Hi\""},
        {Property::Bool(PR_DELETE_AFTER_SUBMIT, true),
         "PR_DELETE_AFTER_SUBMIT (0x0E01000B) = TRUE"},
        {Property::Long(PR_IMPORTANCE, 2), "PR_IMPORTANCE (0x00170003) = 2"},
        {Property::Binary(PROP_TAG(PT_BINARY, 0x6900), {0x0A, 0xFF}), "(0x69000102) = 0aff"},
        {Property::Error(PR_BODY, MAPI_E_NOT_FOUND), "(0x1000000A) = error 0x8004010F"},
        {Property::Time(PR_CLIENT_SUBMIT_TIME, 116444736000000000ULL),
         "PR_CLIENT_SUBMIT_TIME (0x00390040) = 1970-01-01 00:00:00 UTC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeProperty(c.property), c.text);
}

}  // namespace
}  // namespace vl::mapi::testing
