/*
 * Checks what DAPIWrite changes and what it refuses, mostly by writing through a session on East
 * and reading the result back through DAPI. A write is a list of names with a parallel list of
 * values, in which the class and the directory name select the object and the rest are changes.
 * The tests rely on replace semantics: a written attribute ends up with just the given values, and
 * others stay as they were. Manager links and custom attribute names also affect other objects or
 * later calls, so those tests read both sides.
 */
#include "dapi_fixture.h"

namespace vl::dapi::testing {
namespace {

using namespace vl::directory;

class Writing : public DapiTest {
protected:
    void SetUp() override {
        DapiTest::SetUp();
        ASSERT_FALSE(Start());
    }
    // The shape the service writes: class, object name, then the changed attributes.
    EventPtr WriteMailbox(const char* dn,
                          std::vector<std::pair<std::string, std::vector<std::string>>> pairs,
                          const char* objectClass = "Mailbox") {
        // DAPIWrite gets pointers into this list, which lives until Write has returned. The pairs
        // keep their order after the two leading attributes.
        AttributeList list;
        list.Add("Obj-Class", {objectClass}).Add("Directory Name", {dn});
        for (auto& [name, values] : pairs)
            list.Add(name, values);
        return Write(list);
    }
    using Strings = std::vector<std::string>;
};

TEST_F(Writing, EachWrittenAttributeGetsExactlyTheValuesGiven) {
    // Pager number had no value before and City had "Springfield", so this covers both adding and
    // replacing. "city" in lower case reaches the same attribute.
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"Pager number", {"555-0199"}}, {"city", {"Shelbyville"}}}));
    EXPECT_EQ(ReadTexts(kJdoe, "Pager number"), Strings{"555-0199"});
    EXPECT_EQ(ReadTexts(kJdoe, "City"), Strings{"Shelbyville"});
    EXPECT_EQ(ReadTexts(kJdoe, "Phone number"), Strings{"555"}) << "not written, not changed";
}

TEST_F(Writing, ARewrittenExtensionDataLeavesNoStaleValue) {
    const char* agent = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
    // Created in the store directly, since DAPIWrite is used here to update objects that already
    // exist.
    World().Write([&](Db& db) { CreateObject(db, agent, "Mailbox-Agent"); });
    auto writeData = [&](Strings sections) {
        AttributeList list;
        // The class is given as "Object-Class" here and as "Obj-Class" in the other tests; both
        // names are accepted.
        list.Add("Object-Class", {"Mailbox-Agent"})
            .Add("Directory Name", {agent})
            .Add("Extension-Data", std::move(sections))
            .Add("Computer-Name", {"EXSRV1"});
        return Write(list);
    };
    ASSERT_FALSE(writeData({"0aff", "01", "02"}));
    // One value after three: appending would leave four, and overwriting by position would leave
    // "01" and "02" behind.
    ASSERT_FALSE(writeData({"0aff"}));
    auto values = World().Read([&](Db& db) {
        return ReadValues(db, GetObject(db, agent), *FindStandardAttribute(kAttrExtensionData));
    });
    ASSERT_EQ(values.size(), 1u);
    // The text "0aff" is stored as the two bytes 0x0A and 0xFF.
    EXPECT_EQ(std::get<Bytes>(values[0]), (Bytes{0x0A, 0xFF}));
}

TEST_F(Writing, TildeDelClearsAnAttribute) {
    // "~DEL" as the value removes the attribute instead of storing that text.
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"City", {"~DEL"}}, {"Manager", {"~DEL"}}}));
    EXPECT_TRUE(ReadTexts(kJdoe, "City").empty());
    EXPECT_TRUE(ReadTexts(kJdoe, "Manager").empty());
    // Clearing jdoe's manager also takes jdoe off the reports of boss, which leaves two of three.
    EXPECT_EQ(ReadTexts(kBoss, "Direct reports").size(), 2u);
}

TEST_F(Writing, RefusalsHaveTheirOwnCodesAndChangeNothing) {
    struct Case {
        const char* what;
        const char* objectClass;
        const char* dn;
        std::string name;
        Strings values;
        std::uint32_t code;
        const char* firstSubst;
    };
    // Each row breaks one rule, and firstSubst is the name or value at fault. For two cities that
    // is "B", the value beyond the single one that City can hold.
    const Case cases[] = {
        {"wrong class", "Mailbox-Agent", kJdoe, "City", {"X"}, kClassMismatch, "Mailbox-Agent"},
        {"unknown manager",
         "Mailbox",
         kJdoe,
         "Manager",
         {"/o=Acme/ou=East/cn=Recipients/cn=nobody"},
         kManagerNotFound,
         "/o=Acme/ou=East/cn=Recipients/cn=nobody"},
        {"reports",
         "Mailbox",
         kBoss,
         "Direct reports",
         {kJdoe},
         kReadOnlyAttribute,
         "Direct reports"},
        {"unknown attribute", "Mailbox", kJdoe, "Shoe size", {"9"}, kUnknownAttribute, "Shoe size"},
        {"two cities", "Mailbox", kJdoe, "City", {"A", "B"}, kInvalidValue, "B"},
        {"missing object",
         "Mailbox",
         "/o=Acme/ou=East/cn=Recipients/cn=nobody",
         "City",
         {"X"},
         kObjectNotFound,
         "/o=Acme/ou=East/cn=Recipients/cn=nobody"},
    };
    for (const Case& c : cases) {
        // A missing object has no City to compare, and ReadTexts would report its failed read as a
        // test failure.
        bool exists = c.code != kObjectNotFound;
        Strings cityBefore = exists ? ReadTexts(c.dn, "City") : Strings{};
        // City comes first, so a refusal of the later attribute must undo it.
        EventPtr event =
            WriteMailbox(c.dn, {{"City", {"Changed"}}, {c.name, c.values}}, c.objectClass);
        EXPECT_EQ(CodeOf(event), c.code) << c.what;
        EXPECT_EQ(SubstOf(event, 0), c.firstSubst) << c.what;
        if (exists) {
            // For jdoe this has to be "Springfield" again; boss was created without a City, so
            // there it must still be empty.
            EXPECT_EQ(ReadTexts(c.dn, "City"), cityBefore) << c.what;
        }
    }
}

TEST_F(Writing, BinaryValuesMustBeHexadecimalText) {
    World().Write([&](Db& db) {
        CreateObject(db, "/o=Acme/ou=East/cn=Recipients/cn=agent", "Mailbox-Agent");
    });
    AttributeList list;
    list.Add("Obj-Class", {"Mailbox-Agent"})
        .Add("Directory Name", {"/o=Acme/ou=East/cn=Recipients/cn=agent"})
        .Add("Extension-Data", {"0g"});
    EventPtr event = Write(list);
    EXPECT_EQ(CodeOf(event), kInvalidValue);
    // The attribute's name is the second substitution here, at index 1.
    EXPECT_EQ(SubstOf(event, 1), "Extension-Data");
}

TEST_F(Writing, TheObjectMustBeNamed) {
    AttributeList list;
    // The class alone doesn't select an object; without "Directory Name" the write has no target.
    list.Add("Obj-Class", {"Mailbox"}).Add("City", {"X"});
    EXPECT_EQ(CodeOf(Write(list)), kNoObjectName);
}

TEST_F(Writing, OnlyUpdatesOfExistingObjectsAreWritten) {
    AttributeList list;
    list.Add("Obj-Class", {"Mailbox"}).Add("Directory Name", {kJdoe}).Add("City", {"X"});
    // Flags 0 lack DAPI_WRITE_UPDATE, and the call is refused although the list itself is valid.
    EXPECT_EQ(CodeOf(Write(list, 0)), kInvalidParameter);
    AttributeList uneven;
    uneven.Add("Directory Name", {kJdoe});
    PDAPI_ENTRY names = list.Names();
    // Three names against one value: entries with different counts can't be matched by index and
    // are refused.
    EXPECT_EQ(CodeOf(EventPtr(DAPIWrite(m_session, DAPI_WRITE_UPDATE, names, uneven.Values(),
                                        nullptr, nullptr, nullptr))),
              kInvalidParameter);
}

TEST_F(Writing, ARelativeDirectoryNameIsBelowTheSessionContainer) {
    // The session container is put in front, so this is the object that kJdoe names in full.
    ASSERT_FALSE(WriteMailbox("/cn=Recipients/cn=jdoe", {{"Title", {"Clerk"}}}));
    EXPECT_EQ(ReadTexts(kJdoe, "Title"), Strings{"Clerk"});
}

TEST_F(Writing, ManagerWritesMoveTheReportsBackLink) {
    // The manager is given in capitals but reads back in the stored spelling kAsmith.
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"Manager", {"/O=ACME/OU=EAST/CN=RECIPIENTS/CN=ASMITH"}}}));
    EXPECT_EQ(ReadTexts(kJdoe, "Manager"), Strings{kAsmith});
    // One write on jdoe changes two other objects: asmith gains the report and boss loses it, with
    // the remaining two still in order.
    EXPECT_EQ(ReadTexts(kAsmith, "Direct reports"), Strings{kJdoe});
    EXPECT_EQ(ReadTexts(kBoss, "Direct reports"),
              (Strings{kAsmith, "/o=Acme/ou=East/cn=Recipients/cn=bwong"}));
}

TEST_F(Writing, CustomAttributesAreWrittenUnderTheirCurrentDisplayName) {
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"Custom Attribute 7", {"A-7"}}}));
    DirectoryBuilder("Acme").RenameCustomAttribute("East", 7, "Badge");
    EXPECT_EQ(ReadTexts(kJdoe, "Badge"), Strings{"A-7"});
    // After the renaming the old label is an unknown attribute, not an alias for the new one.
    EXPECT_EQ(CodeOf(WriteMailbox(kJdoe, {{"Custom Attribute 7", {"B-7"}}})), kUnknownAttribute);
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"Badge", {"B-7"}}}));
    EXPECT_EQ(ReadTexts(kJdoe, "Badge"), Strings{"B-7"});
}

TEST_F(Writing, RenamingACustomAttributeIsAWriteOfItsSchemaEntry) {
    AttributeList list;
    list.Add("Obj-Class", {"Attribute-Schema"})
        .Add("Directory Name", {"/cn=Microsoft DMD/cn=Extension-Attribute-2"})
        .Add("Admin-Display-Name", {"Region"});
    ASSERT_FALSE(Write(list));
    // The new name can be written at once, in the same session.
    ASSERT_FALSE(WriteMailbox(kJdoe, {{"Region", {"North"}}}));
    EXPECT_EQ(ReadTexts(kJdoe, "Region"), Strings{"North"});
}

TEST_F(Writing, TheOptionalOutputsAreCleared) {
    AttributeList list;
    list.Add("Obj-Class", {"Mailbox"}).Add("Directory Name", {kJdoe}).Add("City", {"X"});
    // The outputs start with values other than zero and null, so the checks below prove that the
    // call sets them. The pointers made from 1 are never dereferenced.
    ULONG usn = 7;
    LPSTR account = reinterpret_cast<LPSTR>(1);
    LPSTR password = reinterpret_cast<LPSTR>(1);
    // Called directly because the Write helper passes null for these three outputs.
    EventPtr event(DAPIWrite(m_session, DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES,
                             list.Names(), list.Values(), &usn, &account, &password));
    EXPECT_FALSE(event);
    EXPECT_EQ(usn, 0u);
    EXPECT_EQ(account, nullptr);
    EXPECT_EQ(password, nullptr);
}

}  // namespace
}  // namespace vl::dapi::testing
