/*
 * Writes import files the way the kit does, runs BatchImport on them and checks both the reported
 * error codes and the resulting directory. Import collects the events through a callback into
 * m_codes and m_substs, which start afresh on each run, and Exists and Texts then read the
 * directory back. The tests usually create the mailbox agent first and let later files modify,
 * delete or probe it. They cover the three modes, the special forms of a value, and how a run goes
 * on or stops after an error.
 */
#include "dapi_fixture.h"

#include "directory/recipients.h"

#include <fstream>

namespace vl::dapi::testing {
namespace {

using namespace vl::directory;

constexpr const char* kFile = "C:\\TEMP\\EXCH1A.tmp";
constexpr const char* kRecipients = "/o=Acme/ou=East/cn=Recipients";
constexpr const char* kAddIns = "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins";
constexpr const char* kAgent = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";

class Importing : public DapiTest {
protected:
    // The file the kit writes: header line with CR LF, then the rows; the last has no line end.
    void WriteFile(const std::vector<std::string>& lines) {
        // The path the import gets belongs to the machine ADMIN1; the test has to write to the
        // host file behind it.
        std::filesystem::path host = HostPath("ADMIN1", kFile);
        ASSERT_FALSE(host.empty());
        std::filesystem::create_directories(host.parent_path());
        // Binary mode keeps the library from translating the line ends written below.
        std::ofstream out(host, std::ios::binary);
        for (std::size_t i = 0; i < lines.size(); ++i)
            out << lines[i] << (i + 1 < lines.size() ? "\r\n" : "");
    }
    // The tab is put in only once the row has text, so the first value must not be empty; later
    // ones may be, and keep their column.
    static std::string Row(std::initializer_list<std::string> values) {
        std::string row;
        for (const auto& value : values)
            row += (row.empty() ? "" : "\t") + value;
        return row;
    }

    // Runs the import; returns the codes of the events reported, in order.
    std::vector<std::uint32_t> Import(const char* basePoint, const char* file = kFile) {
        BIMPORT_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.dwFlags = 0x01800F84;
        parms.pszImportFile = file;
        parms.pszDSAName = "EXSRV1";
        parms.pszBasePoint = basePoint;
        parms.chColSep = '\t';
        parms.chQuote = '"';
        parms.chMVSep = '%';
        parms.pvContext = this;
        // The lambda captures nothing, so that it converts to a plain function pointer; the
        // fixture reaches it through the context.
        parms.pfnErrorCallback = [](LPVOID context, PDAPI_EVENT event) -> BOOL {
            auto* self = static_cast<Importing*>(context);
            self->m_codes.push_back(event->dwDAPIError);
            // An empty string stands in for an event without substitutions, so that m_substs[i]
            // always belongs to m_codes[i].
            self->m_substs.push_back(event->unSubst ? event->rgpszSubst[0] : "");
            return self->m_goOn;
        };
        m_codes.clear();
        m_substs.clear();
        DWORD errors = BatchImport(&parms);
        // The returned count must equal the number of events, which checks this for each import in
        // the tests.
        EXPECT_EQ(errors, m_codes.size());
        return m_codes;
    }

    bool Exists(const std::string& dn) {
        return World().Read([&](vl::world::Db& db) { return FindObject(db, dn).has_value(); });
    }
    // GetObject throws for a missing object, and the name must resolve, as the result is
    // dereferenced unchecked. An attribute without a value gives an empty list.
    std::vector<std::string> Texts(const std::string& dn, std::string_view name) {
        return World().Read([&](vl::world::Db& db) {
            std::vector<std::string> texts;
            DirectoryObject object = GetObject(db, dn);
            for (const auto& value : ReadValues(db, object, *ResolveAttribute(db, object, name)))
                texts.push_back(ValueText(value));
            return texts;
        });
    }

    // The header uses the import's column names, such as "Display-Name", while the tests read the
    // same attribute back as "Display Name".
    void WriteAgentRow(const std::string& mode = "Create") {
        WriteFile({Row({"Obj-Class", "Mode", "Common-Name", "Display-Name", "Delivery-Mechanism",
                        "Deliv-Ext-Cont-Types", "Extension-Name", "Computer-Name", "Obj-Users",
                        "Home-Server"}),
                   Row({"Mailbox-Agent", mode, "KSVELLORA", "KS Vellora (East)", "0",
                        "2A864886F7140501", "VLADMIN", "ADMIN1", "ACME\\ExchSvc",
                        "/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1"})});
    }
    // The row carries nothing but class, mode and name, so a Modify has no value to write and
    // merely tells whether the object exists.
    void WriteProbe(const char* objectClass, const char* name, const char* mode) {
        WriteFile({Row({"Obj-Class", "Mode", "Common-Name"}), Row({objectClass, mode, name})});
    }

    using Codes = std::vector<std::uint32_t>;
    Codes m_codes;
    std::vector<std::string> m_substs;
    // The callback's answer: TRUE lets the import go on after an error.
    BOOL m_goOn = TRUE;
};

TEST_F(Importing, TheMailboxAgentRowCreatesTheAgentInItsHomeStore) {
    WriteAgentRow();
    EXPECT_EQ(Import(kRecipients), Codes{});
    EXPECT_EQ(Texts(kAgent, "Obj-Class"), std::vector<std::string>{"Mailbox-Agent"});
    EXPECT_EQ(Texts(kAgent, "Display Name"), std::vector<std::string>{"KS Vellora (East)"});
    EXPECT_EQ(Texts(kAgent, "Delivery-Mechanism"), std::vector<std::string>{"0"});
    // Binary values are read back as lower-case hex, whatever the case in the file.
    EXPECT_EQ(Texts(kAgent, "Deliv-Ext-Cont-Types"), std::vector<std::string>{"2a864886f7140501"});
    // The row names a server in Home-Server; what is stored is the DN of the private store below
    // it.
    EXPECT_EQ(Texts(kAgent, "Home-MDB"),
              std::vector<std::string>{"/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1"
                                       "/cn=Microsoft Private MDB"});
    // The account was given in Obj-Users, one of the two attributes that MayOpenMailbox accepts.
    bool opens =
        World().Read([](vl::world::Db& db) { return MayOpenMailbox(db, kAgent, "ACME\\ExchSvc"); });
    EXPECT_TRUE(opens);
}

TEST_F(Importing, ModesNeedTheObjectToExistOrNot) {
    WriteAgentRow();
    ASSERT_EQ(Import(kRecipients), Codes{});
    EXPECT_EQ(Import(kRecipients), Codes{kObjectExists}) << "create of an existing object";
    EXPECT_EQ(m_substs[0], kAgent);

    for (const char* mode : {"Modify", "Delete"}) {
        WriteProbe("Mailbox-Agent", "NOBODY", mode);
        EXPECT_EQ(Import(kRecipients), Codes{kObjectNotFound}) << mode;
    }
    // The object exists but has another class than the line says, so it must survive the Delete.
    WriteProbe("Admin-Extension", "KSVELLORA", "Delete");
    EXPECT_EQ(Import(kRecipients), Codes{kClassMismatch}) << "delete of another class";
    EXPECT_TRUE(Exists(kAgent));
}

TEST_F(Importing, AnAdministratorExtensionIsCreatedProbedAndDeleted) {
    const std::string extension = std::string(kAddIns) + "/cn=VLADMIN:i386";
    WriteFile({Row({"Obj-Class", "Mode", "Admin-Display-Name", "Common-Name", "Admin-Extension-Dll",
                    "File-Version"}),
               Row({"Admin-Extension", "Create", "Extension for Vellora for i386", "VLADMIN:i386",
                    "VLADMIN.DLL", "0000000000000300"})});
    ASSERT_EQ(Import(kAddIns), Codes{});
    EXPECT_EQ(Texts(extension, "File-Version"), std::vector<std::string>{"0000000000000300"});

    // Written in another case than at creation, the name still finds the object, since DNs are
    // compared folded.
    WriteProbe("Admin-Extension", "vladmin:I386", "Modify");
    EXPECT_EQ(Import(kAddIns), Codes{}) << "the probe finds it";
    WriteProbe("Admin-Extension", "VLADMIN:i386", "Delete");
    EXPECT_EQ(Import(kAddIns), Codes{});
    EXPECT_FALSE(Exists(extension));
    // The same probe now reports the missing object, which shows that the Delete took effect.
    WriteProbe("Admin-Extension", "VLADMIN:i386", "Modify");
    EXPECT_EQ(Import(kAddIns), Codes{kObjectNotFound}) << "the probe misses it";
}

TEST_F(Importing, ModifyWritesTheColumnsGivenAndSplitsMultipleValues) {
    WriteAgentRow();
    ASSERT_EQ(Import(kRecipients), Codes{});
    // One row tries the special forms: quotes around a value are dropped, "%" separates two users,
    // "~DEL" clears the attribute, "=" introduces hex bytes, and an empty value leaves the
    // attribute alone.
    WriteFile({Row({"Obj-Class", "Mode", "Common-Name", "Obj-Users", "Computer-Name",
                    "Extension-Data", "Display-Name"}),
               Row({"Mailbox-Agent", "Modify", "\"KSVELLORA\"", "ACME\\a%ACME\\b", "~DEL", "=0aff",
                    ""})});
    ASSERT_EQ(Import(kRecipients), Codes{});
    EXPECT_EQ(Texts(kAgent, "Obj-Users"), (std::vector<std::string>{"ACME\\a", "ACME\\b"}));
    EXPECT_TRUE(Texts(kAgent, "Computer-Name").empty());
    EXPECT_EQ(Texts(kAgent, "Extension-Data"), std::vector<std::string>{"0aff"});
    EXPECT_EQ(Texts(kAgent, "Display Name"), std::vector<std::string>{"KS Vellora (East)"})
        << "an empty value changes nothing";
}

TEST_F(Importing, AFailedLineChangesNothingAndTheNextLinesGoOn) {
    WriteFile({Row({"Obj-Class", "Mode", "Common-Name", "Home-Server"}),
               Row({"Mailbox-Agent", "Create", "bad", "/o=Acme/ou=East/cn=Nowhere"}),
               Row({"Mailbox-Agent", "Create", "short"}), Row({"Computer", "Create", "EXSRV9", ""}),
               Row({"Mailbox-Agent", "Create", "good", ""})});
    EXPECT_EQ(Import(kRecipients),
              (Codes{kReferenceNotFound, kInvalidImportLine, kClassNotCreatable}));
    EXPECT_EQ(m_substs[1], "3") << "the line number";
    // The unknown server belongs to a row that creates an object, so its failure must leave no
    // half-made agent behind.
    EXPECT_FALSE(Exists(std::string(kRecipients) + "/cn=bad"));
    EXPECT_TRUE(Exists(std::string(kRecipients) + "/cn=good"));
}

TEST_F(Importing, TheCallbackCanStopTheImport) {
    WriteFile({Row({"Obj-Class", "Mode", "Common-Name"}), Row({"Mailbox-Agent", "Delete", "x"}),
               Row({"Mailbox-Agent", "Delete", "y"}), Row({"Mailbox-Agent", "Create", "z"})});
    // The first Delete fails and the callback answers FALSE, so the second is not reported and
    // "z", which would have succeeded, is not created.
    m_goOn = FALSE;
    EXPECT_EQ(Import(kRecipients), Codes{kObjectNotFound});
    EXPECT_FALSE(Exists(std::string(kRecipients) + "/cn=z"));
}

TEST_F(Importing, TheRunFailsForAMissingFileOrContainer) {
    EXPECT_EQ(Import(kRecipients, "C:\\TEMP\\missing.tmp"), Codes{kImportFileUnreadable});
    EXPECT_EQ(m_substs[0], "C:\\TEMP\\missing.tmp");
    // With a readable file in place, the missing container is the one thing left to fail.
    WriteAgentRow();
    EXPECT_EQ(Import("/o=Acme/ou=North/cn=Recipients"), Codes{kContainerNotFound});
    // File and container are both good in the last run, so the code can come only from the fault
    // rule.
    AddFault("BatchImport", 0xC0000042);
    EXPECT_EQ(Import(kRecipients), Codes{0xC0000042});
}

}  // namespace
}  // namespace vl::dapi::testing
