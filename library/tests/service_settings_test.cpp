/*
 * Checks how ServiceSettings is turned into a section of nine property values and read back. The
 * writing tests look at the name, tags and values of the section; the reading tests start from a
 * correctly written record and shorten or spoil it. Values are recognised by position and type, so
 * their order is part of the format.
 */
#include "library/service_settings.h"

#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mapi/property_tags.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::library {
namespace {

// Has a distinct value in each text and number, so fields that changed places would show. The
// permission string has exactly 30 characters, the only length the reader accepts.
// managerAuthorizes is the one flag that is false, which makes a mix-up with a neighbouring flag
// visible.
ServiceSettings Sample() {
    ServiceSettings settings;
    settings.changePermissions = "012012012012012012012012012012";
    settings.authorizationRequired = true;
    settings.authorizerName = "Jane Roe";
    settings.authorizerAddress = "/o=Acme/ou=East/cn=Recipients/cn=jroe";
    settings.authorizerAddressType = "EX";
    settings.hideUserForm = true;
    settings.managerAuthorizes = false;
    settings.reminderDays = 365;
    settings.changeMarker = true;
    return settings;
}

// A record as a section's values arrive: the nine values of a written record, to be changed.
class Record {
public:
    // The section belongs to the local array and goes away with it, so the texts are copied and
    // the values pointed at the copies.
    Record() {
        CPropertySetArray sections;
        CPropertySet* set = AddServiceSettings(sections, Sample());
        LPSPropValue values = set->ToPropValues();
        // The full size is set before any pointer is taken. Growing the vector later could move
        // the strings and leave the earlier pointers without a target.
        m_texts.resize(set->GetValueCount());
        for (ULONG i = 0; i < set->GetValueCount(); ++i) {
            m_values.push_back(values[i]);
            if (PROP_TYPE(values[i].ulPropTag) == PT_STRING8) {
                m_texts[i] = values[i].Value.lpszA;
                m_values[i].Value.lpszA = m_texts[i].data();
            }
        }
    }
    SPropValue& operator[](std::size_t i) { return m_values[i]; }
    // Sets the type along with the text, so it can also put a string where a number or a flag
    // belongs. The identifier in the tag stays as it was.
    void SetText(std::size_t i, std::string text) {
        m_texts[i] = std::move(text);
        m_values[i].ulPropTag = CHANGE_PROP_TYPE(m_values[i].ulPropTag, PT_STRING8);
        m_values[i].Value.lpszA = m_texts[i].data();
    }
    void SetLong(std::size_t i, LONG value) {
        m_values[i].ulPropTag = CHANGE_PROP_TYPE(m_values[i].ulPropTag, PT_LONG);
        // Value is a union, so clearing it first removes what is left of an earlier text pointer
        // or number.
        m_values[i].Value = {};
        m_values[i].Value.l = value;
    }
    void SetBool(std::size_t i, USHORT value) {
        m_values[i].ulPropTag = CHANGE_PROP_TYPE(m_values[i].ulPropTag, PT_BOOLEAN);
        m_values[i].Value = {};
        m_values[i].Value.b = value;
    }
    // A count below nine shows the reader only the front of the record, as if the later values had
    // not arrived.
    std::optional<ServiceSettings> Read(ULONG count) const {
        return ReadServiceSettings(count, m_values.data());
    }
    std::optional<ServiceSettings> Read() const { return Read(ULONG(m_values.size())); }

private:
    std::vector<std::string> m_texts;
    std::vector<SPropValue> m_values;
};

TEST(ServiceSettingsWrite, IsOneSectionNamedVLDATAWithTheNineTagsInOrder) {
    CPropertySetArray sections;
    CPropertySet* set = AddServiceSettings(sections, Sample());
    ASSERT_EQ(sections.GetSize(), 1);
    EXPECT_EQ(sections.GetAt(0), set);
    EXPECT_EQ(set->m_name, "VLDATA");
    LPSPropValue values = set->ToPropValues();
    ASSERT_EQ(set->GetValueCount(), 9u);
    // A tag has the identifier in its upper half and the type in its lower half. 0x6800001E is
    // identifier 0x6800 with type 0x001E, a string; 0x000B is a boolean and 0x0003 a long.
    const ULONG tags[] = {0x6800001E, 0x6801000B, 0x6802001E, 0x6803001E, 0x6804001E,
                          0x6805000B, 0x6806000B, 0x68070003, 0x6808000B};
    for (ULONG i = 0; i < 9; ++i)
        EXPECT_EQ(values[i].ulPropTag, tags[i]) << i;
    EXPECT_STREQ(values[0].Value.lpszA, "012012012012012012012012012012");
    EXPECT_EQ(values[1].Value.b, 1);
    EXPECT_STREQ(values[3].Value.lpszA, "/o=Acme/ou=East/cn=Recipients/cn=jroe");
    EXPECT_EQ(values[6].Value.b, 0);
    EXPECT_EQ(values[7].Value.l, 365);
    EXPECT_EQ(values[8].Value.b, 1);
}

TEST(ServiceSettingsRead, AWrittenRecordComesBackThroughPackAndUnpack) {
    // Compared again at the end, to show that packing, unpacking and reading leave no MAPI buffer
    // allocated.
    std::size_t buffers = mapi::LiveBufferCount();
    CPropertySetArray sections;
    CBinaryValue packed;
    ASSERT_TRUE(AddServiceSettings(sections, Sample())->Pack(packed));
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(edk::UnpackSection(packed.GetData(), packed.GetSize(), &count, &values), S_OK);
    std::optional<ServiceSettings> read = ReadServiceSettings(count, values);
    // The values are freed before the result is compared, so the settings must hold copies of the
    // texts and not pointers into this buffer.
    MAPIFreeBuffer(values);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Sample());
    EXPECT_EQ(mapi::LiveBufferCount(), buffers);
}

TEST(ServiceSettingsRead, GoesByPositionWhateverTheIdentifiers) {
    // The administrator extension writes identifier 1 on every value.
    Record record;
    // Gives all nine values identifier 1 but leaves their types alone. Only the position can then
    // tell, for example, the three flags from each other.
    for (std::size_t i = 0; i < 9; ++i)
        record[i].ulPropTag = PROP_TAG(PROP_TYPE(record[i].ulPropTag), 1);
    std::optional<ServiceSettings> read = record.Read();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Sample());
}

// Five values, positions 0 to 4, are the least a record may have. A count of 6 adds the hide flag,
// 8 reaches the reminder of 365 and 9 the change marker; what is missing reads as false or 0.
TEST(ServiceSettingsRead, ValuesFiveToEightMayBeMissingAndCountAsZero) {
    Record record;
    struct Case {
        ULONG count;
        bool hide;
        LONG reminder;
    } cases[] = {{5, false, 0}, {6, true, 0}, {8, true, 365}, {9, true, 365}};
    for (const Case& c : cases) {
        std::optional<ServiceSettings> read = record.Read(c.count);
        ASSERT_TRUE(read) << c.count;
        EXPECT_EQ(read->authorizerAddressType, "EX");
        EXPECT_EQ(read->hideUserForm, c.hide) << c.count;
        // False in each case, whether the value is missing or present, because the sample has it
        // false.
        EXPECT_FALSE(read->managerAuthorizes);
        EXPECT_EQ(read->reminderDays, c.reminder) << c.count;
        EXPECT_EQ(read->changeMarker, c.count == 9) << c.count;
    }
}

// The tenth value has the type PT_ERROR, which would make the record invalid at any of the first
// nine positions. Here it must not even be checked.
TEST(ServiceSettingsRead, ValuesBeyondTheNinthAreLeftAlone) {
    std::vector<SPropValue> values(10);
    Record record;
    for (std::size_t i = 0; i < 9; ++i)
        values[i] = record[i];
    values[9].ulPropTag = PROP_TAG(PT_ERROR, 0x6809);
    std::optional<ServiceSettings> read = ReadServiceSettings(10, values.data());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Sample());
}

// Each case spoils one value of an otherwise good record. No conversion is tried: the text "1" is
// not accepted as a flag, nor a boolean as a number. A string tag with a null pointer counts as
// wrong too. The last four positions may be missing, but if present they must have the right type.
TEST(ServiceSettingsRead, AnyValueOfAnotherTypeThanItsPositionHoldsMakesTheRecordInvalid) {
    struct Case {
        const char* what;
        std::function<void(Record&)> spoil;
    } cases[] = {
        {"permissions as a number", [](Record& r) { r.SetLong(0, 30); }},
        {"permissions without text", [](Record& r) { r[0].Value.lpszA = nullptr; }},
        {"authorization as a string", [](Record& r) { r.SetText(1, "1"); }},
        {"authorizer name as a number", [](Record& r) { r.SetLong(2, 0); }},
        {"authorizer address as a boolean", [](Record& r) { r.SetBool(3, 1); }},
        {"address type without text", [](Record& r) { r[4].Value.lpszA = nullptr; }},
        {"hide flag as a string", [](Record& r) { r.SetText(5, "0"); }},
        {"manager flag as a number", [](Record& r) { r.SetLong(6, 1); }},
        {"reminder as a boolean", [](Record& r) { r.SetBool(7, 1); }},
        {"change marker as a string", [](Record& r) { r.SetText(8, "x"); }},
        {"change marker as an error", [](Record& r) { r[8].ulPropTag = PROP_TAG(PT_ERROR, 8); }},
    };
    for (const Case& c : cases) {
        // A new record for each case, so one spoiled value cannot hide behind another.
        Record record;
        c.spoil(record);
        EXPECT_FALSE(record.Read()) << c.what;
    }
}

TEST(ServiceSettingsRead, TooFewValuesNoArrayOrAPermissionStringNotOf30CharactersIsInvalid) {
    Record record;
    EXPECT_FALSE(record.Read(4));
    EXPECT_FALSE(record.Read(0));
    // The count promises nine values, but without an array there is nothing to read, so the
    // pointer has to be checked as well.
    EXPECT_FALSE(ReadServiceSettings(9, nullptr));
    // The lengths on both sides of 30 show that it is an exact size and not a minimum or a
    // maximum.
    for (std::size_t length : {0u, 29u, 31u}) {
        Record spoilt;
        spoilt.SetText(0, std::string(length, '1'));
        EXPECT_FALSE(spoilt.Read()) << length;
    }
    // Each character is taken as it stands; the service reads the modes from them.
    Record odd;
    odd.SetText(0, std::string(30, '9'));
    ASSERT_TRUE(odd.Read());
    EXPECT_EQ(odd.Read()->changePermissions, std::string(30, '9'));
}

}  // namespace
}  // namespace vl::library
