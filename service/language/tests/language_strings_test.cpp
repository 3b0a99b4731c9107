/*
 * These tests pin CLanguageStrings, a table of 74 texts reached by index, each with the section
 * and key under which a language file can override it. A new table holds the English defaults.
 * ReadIni lays the values of a file over whatever the table holds at that moment, keeps the old
 * text where the file gives none, and lists those entries in the missing report. The fixture tests
 * write such files and read them through an application object, whose profile file name must be
 * the same after the call as before it.
 */
#include "language/language_strings.h"

#include "language_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vl::language::testing::kProductFolder;
using LanguageStringsTest = vl::language::testing::LanguageWorldTest;

// The position in kDefaults is the entry index. An entry inserted in the middle would shift the
// bare numbers used below, such as 5 for SendButton, 15 for Heading, 29 for Commit and 49 for
// CustomAttribute1.
struct DefaultCase {
    const char* section;
    const char* key;
    const char* text;
};

// The texts are part of the file format that every program shares, typos and all.
constexpr DefaultCase kDefaults[] = {
    {"FORM", "UserFormDisplay", "Request For Property Changes"},
    {"FORM", "AuthorizationFormDisplay", "Authorize changes for %s"},
    {"FORM", "MessageBody",
     "There is no text version of this form. Please contact your Administrator."},
    {"FORM", "OKButton", "OK"},
    {"FORM", "CancelButton", "Cancel"},
    {"FORM", "SendButton", "Send"},
    {"FORM", "HelpButton", "Help"},
    {"FORM", "RejectAllButton", "Reject All"},
    {"FORM", "GeneralTab", "General"},
    {"FORM", "PhoneTab", "Phone Numbers"},
    {"FORM", "CustomTab", "Custom"},
    {"FORM", "WorkingMessage", "Working..."},
    {"REPLY MESSAGE", "SubjectReceived", "Request for changes received"},
    {"REPLY MESSAGE", "SubjectProcessed", "Request for changes processed"},
    {"REPLY MESSAGE", "SubjectNotProcessed", "Request for changes not processed"},
    {"REPLY MESSAGE", "Heading", "Dear %s,"},
    {"REPLY MESSAGE", "AuthorizationPending",
     "A form has been sent to verify your changes. You will be notified by e-mail when these "
     "changes have been processed."},
    {"REPLY MESSAGE", "AuthorizationProcessed",
     "Your request for changes has been processed by %a."},
    {"REPLY MESSAGE", "AuthorizationError",
     "A verification form could not be sent to %a. Please contact your administrator"},
    {"REPLY MESSAGE", "Rejected", "The following changes have been rejected:"},
    {"REPLY MESSAGE", "Accepted", "The following changes have been accepted:"},
    {"REPLY MESSAGE", "Found", "The following changes have been found:"},
    {"REPLY MESSAGE", "Modified", "The following changes have been modified:"},
    {"REPLY MESSAGE", "Comments", "The following comments were entered:"},
    {"REPLY MESSAGE", "NoneAccepted", "No changes were accepted at this time."},
    {"REPLY MESSAGE", "NoneFound", "No changes were found."},
    {"REPLY MESSAGE", "AdministratorContact",
     "Please contact your Administrator if you are experiencing a problem with this service."},
    {"REPLY MESSAGE", "ChangeNotAllowed", "(Property not allowed to be changed)"},
    {"REPLY MESSAGE", "ChangeRejected", "(Change was rejected by %a)"},
    {"REPLY MESSAGE", "Commit", "The changes were committed successfully."},
    {"REPLY MESSAGE", "CommitError",
     "The changes could not be committed. Please contact your Administrator."},
    {"FORM", "Address", "Address"},
    {"FORM", "City", "City"},
    {"FORM", "State", "State/Province"},
    {"FORM", "ZipCode", "Zip/Postal Code"},
    {"FORM", "Country", "Country"},
    {"FORM", "Title", "Title"},
    {"FORM", "Company", "Company"},
    {"FORM", "Department", "Department"},
    {"FORM", "Office", "Office"},
    {"FORM", "Assistant", "Assistant"},
    {"FORM", "BusinessPhone", "Business"},
    {"FORM", "BusinessPhone2", "Business2"},
    {"FORM", "FaxNumber", "Fax"},
    {"FORM", "AssistantPhone", "Assistant"},
    {"FORM", "HomePhone", "Home"},
    {"FORM", "HomePhone2", "Home2"},
    {"FORM", "MobileNumber", "Mobile"},
    {"FORM", "PagerNumber", "Pager"},
    {"FORM", "CustomAttribute1", "Custom 1"},
    {"FORM", "CustomAttribute2", "Custom 2"},
    {"FORM", "CustomAttribute3", "Custom 3"},
    {"FORM", "CustomAttribute4", "Custom 4"},
    {"FORM", "CustomAttribute5", "Custom 5"},
    {"FORM", "CustomAttribute6", "Custom 6"},
    {"FORM", "CustomAttribute7", "Custom 7"},
    {"FORM", "CustomAttribute8", "Custom 8"},
    {"FORM", "CustomAttribute9", "Custom 9"},
    {"FORM", "CustomAttribute10", "Custom 10"},
    {"FORM", "SendingMessage", "Sending Form..."},
    {"FORM", "FormSent", "Form sent successfully."},
    {"FORM", "CommentsButton", "Comments..."},
    {"FORM", "AcceptHeading", "Accept"},
    {"FORM", "PropertyHeading", "Property"},
    {"FORM", "ValueHeading", "Value"},
    {"FORM", "CommentsText", "The following comments will be sent back to the user"},
    {"FORM", "Manager", "Manager"},
    {"FORM", "DirectReports", "Direct Reports"},
    {"FORM", "OrganizationTab", "Organization"},
    {"FORM", "DifferentManager", "Choose a different manager."},
    {"FORM", "DifferentReportingPerson", "Choose a different reporting person."},
    {"FORM", "AmbiguousName", "Ambiguous name found. Do you want to resolve it now ?"},
    {"FORM", "UnresolvedName", "Name you specified could not be resolved."},
    {"FORM", "ClearButton", "Clear"},
};

TEST(LanguageStrings, StartsWithTheEnglishDefaultsSectionsAndKeysOfEveryEntry) {
    // Ties the list to kCount, so that the loops up to kCount cannot read past its end.
    static_assert(std::size(kDefaults) == CLanguageStrings::kCount);
    CLanguageStrings strings;
    // 12 is the index of ENGLISH in the language set, which fits the default texts.
    EXPECT_EQ(strings.GetLanguageIndex(), 12);
    EXPECT_EQ(strings.GetMissingReport(), "");
    for (int i = 0; i < CLanguageStrings::kCount; ++i) {
        // Adds the index to the message of whichever of the three checks fails.
        SCOPED_TRACE(i);
        EXPECT_EQ(strings.GetSection(i), kDefaults[i].section);
        EXPECT_EQ(strings.GetKey(i), kDefaults[i].key);
        EXPECT_EQ(strings.GetText(i), kDefaults[i].text);
    }
}

TEST(LanguageStrings, ReplyMessageSectionHoldsExactlyEntries12To30) {
    CLanguageStrings strings;
    // The FORM entries lie on both sides of this block, at 0 to 11 and 31 to 73, so the order of
    // the table is not the order of the sections in a file.
    for (int i = 0; i < CLanguageStrings::kCount; ++i)
        EXPECT_EQ(strings.GetSection(i), i >= 12 && i <= 30 ? "REPLY MESSAGE" : "FORM") << i;
}

TEST(LanguageStrings, IndexesOutsideTheTableGiveEmptyTextsAndChangeNothing) {
    CLanguageStrings strings;
    // 74 equals kCount and is the first index past the end.
    for (int index : {-1, 74, 1000}) {
        EXPECT_EQ(strings.GetText(index), "") << index;
        EXPECT_EQ(strings.GetSection(index), "") << index;
        EXPECT_EQ(strings.GetKey(index), "") << index;
        // The write has to be dropped without a trace; the first and the last entry are checked
        // after the loop.
        strings.SetText(index, "x");
    }
    EXPECT_EQ(strings.GetText(0), "Request For Property Changes");
    EXPECT_EQ(strings.GetText(73), "Clear");
}

TEST(LanguageStrings, CopyFromTakesIndexTextsAndReport) {
    CLanguageStrings source;
    source.SetLanguageIndex(18);
    source.SetText(5, "Senden");
    CLanguageStrings copy;
    // The source still has the default for entry 6. Getting "Help" back shows that the copy takes
    // over every text, not just those that were changed in the source.
    copy.SetText(6, "changed before the copy");
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetLanguageIndex(), 18);
    EXPECT_EQ(copy.GetText(5), "Senden");
    EXPECT_EQ(copy.GetText(6), "Help");
    EXPECT_EQ(copy.GetKey(5), "SendButton");
    // A later change to the source must not reach the copy.
    source.SetText(5, "later");
    EXPECT_EQ(copy.GetText(5), "Senden");
}

TEST_F(LanguageStringsTest, MissingFileReturnsFalseAndLeavesTheTableAsItWas) {
    CLanguageStrings strings;
    // A text and an index that differ from the defaults are set first, since a table that was
    // reset to its defaults would otherwise look untouched.
    strings.SetText(5, "Senden");
    strings.SetLanguageIndex(18);
    EXPECT_FALSE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    EXPECT_EQ(strings.GetText(5), "Senden");
    EXPECT_EQ(strings.GetText(6), "Help");
    EXPECT_EQ(strings.GetLanguageIndex(), 18);
    EXPECT_EQ(strings.GetMissingReport(), "");
    EXPECT_EQ(App().m_pszProfileName, nullptr);
}

TEST_F(LanguageStringsTest, FolderOfTheFileNameIsNoFile) {
    // The name exists but belongs to a folder, so finding the name is not enough for ReadIni to
    // report a file.
    ASSERT_TRUE(CreateDirectory(InProduct("GERMAN.INI").c_str(), nullptr));
    CLanguageStrings strings;
    EXPECT_FALSE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    EXPECT_EQ(strings.GetText(5), "Send");
}

TEST_F(LanguageStringsTest, CompleteFileReplacesEveryTextWithAnEmptyReport) {
    // Each value holds its own key, such as "GERMAN:SendButton" for entry 5, so a text stored
    // under the wrong index would show.
    PutFile(InProduct("GERMAN.INI"), CompleteFile("GERMAN"));
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    for (int i = 0; i < CLanguageStrings::kCount; ++i)
        EXPECT_EQ(strings.GetText(i), "GERMAN:" + std::string(kDefaults[i].key)) << i;
    EXPECT_EQ(strings.GetMissingReport(), "");
    // Reading sets no language: the set does that.
    EXPECT_EQ(strings.GetLanguageIndex(), 12);
}

TEST_F(LanguageStringsTest, FileWithSomeKeysOverriddenKeepsTheOtherDefaults) {
    PutFile(InProduct("GERMAN.INI"),
            "[FORM]\r\nSendButton=Senden\r\nCancelButton=Abbrechen\r\n\r\n"
            "[REPLY MESSAGE]\r\nHeading=Sehr geehrte(r) %s,\r\n");
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    EXPECT_EQ(strings.GetText(5), "Senden");
    EXPECT_EQ(strings.GetText(4), "Abbrechen");
    EXPECT_EQ(strings.GetText(15), "Sehr geehrte(r) %s,");
    // The 71 entries without a line in the file keep their English text.
    for (int i = 0; i < CLanguageStrings::kCount; ++i)
        if (i != 4 && i != 5 && i != 15)
            EXPECT_EQ(strings.GetText(i), kDefaults[i].text) << i;
}

TEST_F(LanguageStringsTest, ReportListsMissingEntriesInTableOrderBetweenBlankLines) {
    // Leaves out one entry of each section, 5 from FORM and 29 from REPLY MESSAGE, and gives the
    // others the value "x".
    PutFile(InProduct("GERMAN.INI"), LanguageFile([](int i) -> std::optional<std::string> {
                if (i == 5 || i == 29)
                    return std::nullopt;
                return "x";
            }));
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    // Compares the whole report, so the heading with the full path, the blank lines, the order and
    // the closing sentence are all fixed.
    EXPECT_EQ(strings.GetMissingReport(),
              "Could not locate the following string entries in "
              "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\GERMAN.INI:\n"
              "\n"
              "FORM: SendButton\n"
              "REPLY MESSAGE: Commit\n"
              "\n"
              "The default English strings for these entries will be used.");
    EXPECT_EQ(strings.GetText(5), "Send");
    EXPECT_EQ(strings.GetText(29), "The changes were committed successfully.");
    EXPECT_EQ(strings.GetText(4), "x");
}

TEST_F(LanguageStringsTest, PresentButEmptyValuesCountAsMissing) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"SendButton=", "nothing after the equals sign"},
        {"SendButton=   ", "only blanks"},
        {"SendButton=\"\"", "an empty quoted value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case writes the file anew and reads it into a new table, because a table keeps its
        // texts from one read to the next.
        PutFile(InProduct("GERMAN.INI"), "[FORM]\r\n" + std::string(c.line) + "\r\n");
        CLanguageStrings strings;
        EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
        // A file therefore cannot blank out a text: an empty value leaves the default in place.
        EXPECT_EQ(strings.GetText(5), "Send");
        EXPECT_NE(strings.GetMissingReport().find("\nFORM: SendButton\n"), std::string::npos);
    }
}

TEST_F(LanguageStringsTest, FileWithoutTheLanguageSectionsReportsAll74Entries) {
    PutFile(InProduct("GERMAN.INI"), "[Address]\r\nType=0\r\n");
    CLanguageStrings strings;
    // TRUE means that the file was there, not that it held any text for the table.
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    const CString& report = strings.GetMissingReport();
    // The same sum fits the report with two missing entries in the test above: 1 + 2 + 2 = 5 line
    // feeds.
    std::size_t lines = 0;
    for (int i = 0; i < CLanguageStrings::kCount; ++i) {
        // The line feeds on both sides force a match of the whole line. Without the one at the
        // end, "FORM: CustomAttribute1" would also be found in the line of CustomAttribute10.
        std::string line = "\n" + std::string(kDefaults[i].section) + ": " + kDefaults[i].key;
        EXPECT_NE(report.find(line + "\n"), std::string::npos) << line;
        EXPECT_EQ(strings.GetText(i), kDefaults[i].text) << i;
    }
    for (char ch : report)
        lines += ch == '\n';
    // The heading's line feed, one per entry, and the two before the closing sentence.
    EXPECT_EQ(lines, 1u + 74u + 2u);
}

TEST_F(LanguageStringsTest, ProfileReaderFoldsCaseAndStripsQuotesAndBlanks) {
    // The file name, sections and keys differ in case from what ReadIni looks for. Quotes go only
    // as a matching pair, single or double, so the value that opens with one kind and ends with
    // the other keeps both. Blanks around key and value are dropped.
    PutFile(InProduct("German.ini"),
            "[form]\r\n"
            "sendbutton=Senden\r\n"
            "CUSTOMATTRIBUTE1=\"Kostenstelle\"\r\n"
            "CustomAttribute2='Projekt'\r\n"
            "CustomAttribute3=\"Halb'\r\n"
            "  HelpButton  =   Hilfe  \r\n"
            "[Reply Message]\r\n"
            "COMMIT=Gespeichert.\r\n");
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    EXPECT_EQ(strings.GetText(5), "Senden");
    EXPECT_EQ(strings.GetText(49), "Kostenstelle");
    EXPECT_EQ(strings.GetText(50), "Projekt");
    EXPECT_EQ(strings.GetText(51), "\"Halb'");
    EXPECT_EQ(strings.GetText(6), "Hilfe");
    EXPECT_EQ(strings.GetText(29), "Gespeichert.");
}

TEST_F(LanguageStringsTest, ValuesKeepPlaceholdersAndInnerText) {
    // The first equals sign ends the key, and later ones belong to the value. Quotes inside a
    // value stay, as does %s, which is filled in only when the text is used.
    PutFile(InProduct("FRENCH.INI"),
            "[FORM]\r\n"
            "AuthorizationFormDisplay=Autoriser les modifications pour %s\r\n"
            "AmbiguousName=Nom ambigu = \"oui\" ?\r\n");
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("FRENCH.INI"), App()));
    EXPECT_EQ(strings.GetText(1), "Autoriser les modifications pour %s");
    EXPECT_EQ(strings.GetText(71), "Nom ambigu = \"oui\" ?");
}

TEST_F(LanguageStringsTest, SecondFileKeepsTheFirstFilesTextsForItsMissingEntries) {
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=Senden\r\nHelpButton=Hilfe\r\n");
    PutFile(InProduct("FRENCH.INI"), "[FORM]\r\nHelpButton=Aide\r\n");
    CLanguageStrings strings;
    ASSERT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    // The second read starts from the German texts, not from the defaults. SendButton is reported
    // as missing from FRENCH.INI, yet its text stays "Senden". English for the missing entries
    // takes a new table.
    ASSERT_TRUE(strings.ReadIni(InProduct("FRENCH.INI"), App()));
    EXPECT_EQ(strings.GetText(6), "Aide");
    EXPECT_EQ(strings.GetText(5), "Senden");
    EXPECT_NE(strings.GetMissingReport().find("FRENCH.INI"), std::string::npos);
    EXPECT_NE(strings.GetMissingReport().find("\nFORM: SendButton\n"), std::string::npos);
}

TEST_F(LanguageStringsTest, ReportOfAnEarlierFileIsClearedByACompleteOne) {
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=Senden\r\n");
    PutFile(InProduct("FRENCH.INI"), CompleteFile("FRENCH"));
    CLanguageStrings strings;
    ASSERT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    // Makes sure that there is a report to clear; otherwise the last check would prove nothing.
    ASSERT_NE(strings.GetMissingReport(), "");
    ASSERT_TRUE(strings.ReadIni(InProduct("FRENCH.INI"), App()));
    EXPECT_EQ(strings.GetMissingReport(), "");
}

TEST_F(LanguageStringsTest, ApplicationKeepsItsOwnProfileFileAfterReading) {
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=Senden\r\n");
    const char* own = "VLUForm.INI";
    App().m_pszProfileName = own;
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    // Both sides are plain character pointers, so this compares addresses: the application must
    // get back the same pointer, not just an equal name.
    EXPECT_EQ(App().m_pszProfileName, own);
    // There is no ITALIAN.INI, so this covers the path on which ReadIni gives up early.
    EXPECT_FALSE(strings.ReadIni(InProduct("ITALIAN.INI"), App()));
    EXPECT_EQ(App().m_pszProfileName, own);
    App().m_pszProfileName = nullptr;

    // The service's temporary application has none, and has none again afterwards.
    EXPECT_TRUE(strings.ReadIni(InProduct("GERMAN.INI"), App()));
    EXPECT_EQ(App().m_pszProfileName, nullptr);
}

TEST_F(LanguageStringsTest, LocalFileNextToTheFormProgramReads) {
    // The fixture creates only the product folder on the share, so the local one is made here.
    // ReadIni takes a drive path as well as a share path.
    ASSERT_TRUE(CreateDirectory("C:\\Forms", nullptr));
    PutFile("C:\\Forms\\SPANISH.INI", "[FORM]\r\nSendButton=Enviar\r\n");
    CLanguageStrings strings;
    EXPECT_TRUE(strings.ReadIni("C:\\Forms\\SPANISH.INI", App()));
    EXPECT_EQ(strings.GetText(5), "Enviar");
}

}  // namespace
