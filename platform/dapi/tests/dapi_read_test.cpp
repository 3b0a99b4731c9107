/*
 * Checks what DAPIRead returns for the fixture's organization, using a session on EXSRV1 with East
 * as its container that is opened before each test. Results arrive as two entries, names and
 * values, matched by index; further values of an attribute hang off its first one. Tests flatten
 * these with Attributes and look things up by name, so the EntryPtrs have to stay alive while the
 * flattened pointers are in use. Some tests first change the directory through World() or
 * DirectoryBuilder and then check that the open session sees the change.
 */
#include "dapi_fixture.h"

namespace vl::dapi::testing {
namespace {

using namespace vl::directory;

class Reading : public DapiTest {
protected:
    void SetUp() override {
        DapiTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the body, so no test runs without
        // a session.
        ASSERT_FALSE(Start());
    }
    // Matches the exact spelling. The result points into the given vector and is null when the
    // attribute is absent.
    const ReadAttribute* Find(const std::vector<ReadAttribute>& attributes,
                              const std::string& name) {
        for (const auto& attribute : attributes)
            if (attribute.name == name)
                return &attribute;
        return nullptr;
    }
};

TEST_F(Reading, AllAttributesComeAsParallelNamesAndValues) {
    EntryPtr values;
    EntryPtr names;
    ASSERT_FALSE(Read(kJdoe, values, names));
    EXPECT_EQ(values->ulEvalTag, VALUE_ARRAY);
    auto attributes = Attributes(*values, *names);
    struct Case {
        const char* name;
        const char* value;
    };
    // Several of these were never set as such in the fixture: Home-MDB follows from the mailbox's
    // server EXSRV1 and site East, and Directory Name from the alias.
    const Case cases[] = {
        {"Obj-Class", "Mailbox"},
        {"Directory Name", "jdoe"},
        {"Obj-Dist-Name", kJdoe},
        {"Display Name", "User jdoe"},
        {"City", "Springfield"},
        {"Phone number", "555"},
        {"Manager", kBoss},
        {"Home-MDB",
         "/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1"
         "/cn=Microsoft Private MDB"},
        {"Assoc-NT-Account", "ACME\\jdoe"},
    };
    for (const Case& c : cases) {
        const ReadAttribute* attribute = Find(attributes, c.name);
        // Fatal, because the lines below dereference the attribute and its first value.
        ASSERT_TRUE(attribute) << c.name;
        ASSERT_EQ(attribute->values.size(), 1u) << c.name;
        const ATT_VALUE* value = attribute->values[0];
        EXPECT_EQ(value->DapiType, DAPI_STRING8);
        EXPECT_STREQ(value->Value.pszA, c.value);
        EXPECT_EQ(value->size, std::strlen(c.value)) << "sizes leave out the terminator";
        EXPECT_EQ(value->pNextValue, nullptr);
    }
    EXPECT_FALSE(Find(attributes, "Direct reports")) << "jdoe has no reports";
    // Chaining is for values; each name stands alone in its slot.
    for (ULONG i = 0; i < names->unAttributes; ++i)
        EXPECT_EQ(names->rgEntryValues[i].pNextValue, nullptr);
}

// The fixture sets managerDn on the three mailboxes and never writes reports on boss, so this list
// is derived from the other side of the link. It keeps the order in which the mailboxes were
// created.
TEST_F(Reading, AMultiValuedAttributeIsOneValueChainedThroughNextValue) {
    EntryPtr values;
    EntryPtr names;
    ASSERT_FALSE(Read(kBoss, values, names));
    auto attributes = Attributes(*values, *names);
    const ReadAttribute* reports = Find(attributes, "Direct reports");
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->values.size(), 3u);
    EXPECT_EQ(TextOf(reports->values[0]), kJdoe);
    EXPECT_EQ(TextOf(reports->values[1]), kAsmith);
    EXPECT_EQ(TextOf(reports->values[2]), "/o=Acme/ou=East/cn=Recipients/cn=bwong");
    EXPECT_EQ(reports->values[2]->pNextValue, nullptr);
}

TEST_F(Reading, BinaryValuesKeepTheirBytes) {
    // Written straight to the store as bytes, with an empty value in the middle to show that a
    // zero-length value keeps its place in the chain and doesn't end it.
    World().Write([&](Db& db) {
        WriteValues(db, GetObject(db, kJdoe), *FindStandardAttribute(kAttrExtensionData),
                    {Bytes{0x0A, 0xFF}, Bytes{}, Bytes{1, 2, 3}});
    });
    EntryPtr values;
    EntryPtr names;
    ASSERT_FALSE(Read(kJdoe, values, names));
    auto attributes = Attributes(*values, *names);
    const ReadAttribute* data = Find(attributes, "Extension-Data");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->values.size(), 3u);
    EXPECT_EQ(data->values[0]->DapiType, DAPI_BINARY);
    ASSERT_EQ(data->values[0]->size, 2u);
    // The size of 2 is checked fatally first, so index 1 is within the value.
    EXPECT_EQ(data->values[0]->Value.lpBinary[1], 0xFF);
    EXPECT_EQ(data->values[1]->size, 0u);
    EXPECT_EQ(data->values[2]->size, 3u);
}

TEST_F(Reading, AMissingObjectGivesNotFoundAndNoEntries) {
    EntryPtr values;
    EntryPtr names;
    EventPtr event = Read("/o=Acme/ou=East/cn=Recipients/cn=nobody", values, names);
    EXPECT_EQ(CodeOf(event), 0xC000009Fu);
    EXPECT_EQ(SubstOf(event, 0), "/o=Acme/ou=East/cn=Recipients/cn=nobody");
    EXPECT_EQ(event->pNextEvent, nullptr);
    // Read resets both pointers to what the call left in them, so this shows that a failed read
    // hands out nothing.
    EXPECT_FALSE(values);
    EXPECT_FALSE(names);
}

TEST_F(Reading, NamesAreFoundRelativeToTheSessionContainerAndWithoutRegardToCase) {
    EntryPtr values;
    EntryPtr names;
    // The container /o=Acme/ou=East is put in front, which gives kJdoe apart from the case.
    EXPECT_FALSE(Read("/cn=Recipients/cn=JDOE", values, names));
    EXPECT_FALSE(Read("/O=ACME/OU=EAST/CN=RECIPIENTS/CN=JDOE", values, names));
    // The second value of a full read is the directory name, in its stored spelling "jdoe"
    // although the request was in capitals.
    EXPECT_EQ(TextOf(&values->rgEntryValues[1]), "jdoe");
}

TEST_F(Reading, AnAttributeListChoosesAndOrdersTheAttributes) {
    AttributeList list;
    // "pager number" is in lower case and has no value on jdoe; the checks below cover the
    // returned spelling and the empty slot.
    list.Add("Home-MDB", {}).Add("pager number", {}).Add("Display Name", {});
    EntryPtr values;
    EntryPtr names;
    // With flags 0 an attribute without a value keeps its slot, marked DAPI_NO_VALUE, so the
    // result lines up with the request: three asked, three returned.
    ASSERT_FALSE(Read(kJdoe, values, names, list.Names(), 0));
    ASSERT_EQ(values->unAttributes, 3u);
    EXPECT_STREQ(names->rgEntryValues[1].Value.pszA, "Pager number");
    EXPECT_EQ(values->rgEntryValues[1].DapiType, DAPI_NO_VALUE);
    EXPECT_EQ(TextOf(&values->rgEntryValues[2]), "User jdoe");

    // The same list with DAPI_READ_DEFINED_ATTRIBUTES drops the pager number, so positions no
    // longer match the request and have to be found through the names.
    ASSERT_FALSE(Read(kJdoe, values, names, list.Names(), DAPI_READ_DEFINED_ATTRIBUTES));
    EXPECT_EQ(values->unAttributes, 2u) << "only attributes with values";

    AttributeList unknown;
    unknown.Add("Shoe size", {});
    EventPtr event = Read(kJdoe, values, names, unknown.Names());
    EXPECT_EQ(CodeOf(event), kUnknownAttribute);
    EXPECT_EQ(SubstOf(event, 0), "Shoe size");
}

TEST_F(Reading, CustomAttributesAreListedUnderTheirCurrentDisplayName) {
    World().Write([&](Db& db) {
        // The value belongs to attribute number 3, not to its label, which is why it survives the
        // renaming below.
        WriteValues(db, GetObject(db, kJdoe), CustomAttribute(3), {std::string("4711")});
    });
    EXPECT_EQ(ReadTexts(kJdoe, "Custom Attribute 3"), (std::vector<std::string>{"4711"}));
    DirectoryBuilder("Acme").RenameCustomAttribute("East", 3, "Cost Center");
    EXPECT_EQ(ReadTexts(kJdoe, "Cost Center"), (std::vector<std::string>{"4711"}));
    EXPECT_TRUE(ReadTexts(kJdoe, "Custom Attribute 3").empty());
    // The schema entry itself is read like any object.
    EXPECT_EQ(ReadTexts("/o=Acme/ou=East/cn=Microsoft DMD/cn=Extension-Attribute-3",
                        "Admin-Display-Name"),
              (std::vector<std::string>{"Cost Center"}));
}

TEST_F(Reading, TheCallChecksItsArguments) {
    PDAPI_ENTRY values = nullptr;
    PDAPI_ENTRY names = nullptr;
    // Calls DAPIRead directly because the Read helper can't leave out an output pointer.
    EventPtr noName(DAPIRead(m_session, 0, "", nullptr, &values, &names));
    EXPECT_EQ(CodeOf(noName), kInvalidParameter);
    EventPtr noOutput(DAPIRead(m_session, 0, kJdoe, nullptr, nullptr, &names));
    EXPECT_EQ(CodeOf(noOutput), kInvalidParameter);
    EXPECT_EQ(names, nullptr);
}

TEST_F(Reading, AFaultRuleFailsTheRead) {
    // The rule is keyed by the name of the call, and its code reaches the caller unchanged as the
    // event's error.
    AddFault("DAPIRead", 0xC0000005);
    EntryPtr values;
    EntryPtr names;
    EXPECT_EQ(CodeOf(Read(kJdoe, values, names)), 0xC0000005u);
}

}  // namespace
}  // namespace vl::dapi::testing
