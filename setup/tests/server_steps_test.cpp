// The installation steps on one Exchange server, run from ADMIN1 against EXSRV1 of East.
#include "setup_world.h"

#include <library/attribute_set.h>
#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <win32/service.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl::setup {
namespace {

using library::CAttributeSet;
using library::CExchServer;

// Two server objects describe the same EXSRV1. m_server carries out the steps, while m_reader
// opens the directory connection and reads the result back, so a check goes through an object that
// did none of the writing. Each is asked for its own error text: look at m_server after a step and
// at m_reader after a read.
class ServerSteps : public testing::SetupWorld {
protected:
    void SetUp() override {
        // This has to come first, because it builds the world and the folder C:\VLSETUP that the
        // steps work on.
        SetupWorld::SetUp();
        m_server.SetMachineName("EXSRV1");
        m_server.SetSiteName("East");
        m_server.SetOrganizationName("Acme");
        // The directory server that reads the objects back.
        m_reader.SetMachineName("EXSRV1");
        m_reader.SetSiteName("East");
        m_reader.SetOrganizationName("Acme");
        // Read depends on this connection. A fatal failure in SetUp makes gtest skip the test
        // body, so no test goes on to blame a step for it.
        ASSERT_TRUE(m_reader.StartDapi()) << m_reader.GetErrorText();
    }

    // Reports nothing itself, because the tests also use a failed read to show that an object is
    // gone.
    bool Read(const std::string& dn, CAttributeSet& attributes) {
        return m_reader.ReadObject(dn, attributes);
    }
    // The checks are EXPECTs because gtest's ASSERT macros cannot return from a function that
    // yields a string. After a failed read the test therefore goes on and compares whatever is in
    // text, which starts out empty.
    std::string Attribute(const std::string& dn, const std::string& name) {
        CAttributeSet attributes;
        std::string text;
        EXPECT_TRUE(Read(dn, attributes)) << m_reader.GetErrorText();
        EXPECT_TRUE(attributes.GetString(name, text)) << name;
        return text;
    }
    // A REG_SZ value of EXSRV1's HKEY_LOCAL_MACHINE with its stored length.
    static std::string RegistryText(const std::string& key, const char* value, DWORD* size) {
        HKEY root = nullptr, opened = nullptr;
        EXPECT_EQ(RegConnectRegistry("EXSRV1", HKEY_LOCAL_MACHINE, &root), 0);
        EXPECT_EQ(RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &opened), 0) << key;
        // Zeroed so that a shorter value stored without its terminator still ends properly.
        char data[512] = {};
        DWORD type = 0;
        *size = sizeof data;
        // size goes in as the capacity of 512 bytes and comes back as the number of bytes stored.
        // A longer value makes the query fail instead of being cut off.
        EXPECT_EQ(
            RegQueryValueEx(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), size), 0)
            << value;
        EXPECT_EQ(type, DWORD(REG_SZ));
        RegCloseKey(opened);
        RegCloseKey(root);
        // The conversion stops at the first zero, so only size can tell whether the terminator was
        // stored: "EXSRV1" comes back as 6 characters with a size of 7.
        return data;
    }

    CExchServer m_server;
    CExchServer m_reader;
};

TEST_F(ServerSteps, TheMailboxAgentIsCreatedInTheRecipientsWithItsHomeServer) {
    ASSERT_TRUE(
        m_server.InstallMailboxAgent("KSTEST", "KS Test (East)", "VLADMIN", "ACME\\ExchSvc"))
        << m_server.GetErrorText();
    // The name is put together from SetUp's organization and site, the Recipients container and
    // the first argument. The home server checked below lies in the Configuration branch of the
    // same site instead.
    const std::string dn = "/o=Acme/ou=East/cn=Recipients/cn=KSTEST";
    EXPECT_EQ(Attribute(dn, "Home-Server"),
              "/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1");
    EXPECT_EQ(Attribute(dn, "Display Name"), "KS Test (East)");
    EXPECT_EQ(Attribute(dn, "Extension-Name"), "VLADMIN");

    // A second creation of the same object fails with the step's own text.
    EXPECT_FALSE(m_server.InstallMailboxAgent("KSTEST", "KS Test (East)", "VLADMIN", "ACME\\X"));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this line. What follows the line break is left open. The other tests compare
    // texts in the same way.
    EXPECT_EQ(m_server.GetErrorText().rfind("Could not install the mailbox agent for KS Test "
                                            "(East) on the server EXSRV1\n",
                                            0),
              0u)
        << m_server.GetErrorText();

    ASSERT_TRUE(m_server.RemoveMailboxAgent("KSTEST", "KS Test (East)")) << m_server.GetErrorText();
    CAttributeSet gone;
    // The same connection read this name successfully above, so the failure now speaks for the
    // missing object.
    EXPECT_FALSE(Read(dn, gone));
    // Nothing left to remove is no failure.
    EXPECT_TRUE(m_server.RemoveMailboxAgent("KSTEST", "KS Test (East)")) << m_server.GetErrorText();
}

// A value that the import would split into other columns or values is refused with a text that
// names it.
TEST_F(ServerSteps, AnAgentValueTheImportWouldSplitIsRefused) {
    // The accounts hold a tab, a pair of double quotes and a percent sign, one kind in each.
    for (const char* account : {"ACME\\Exch\tSvc", "ACME\\\"ExchSvc\"", "ACME\\Exch%Svc"}) {
        EXPECT_FALSE(
            m_server.InstallMailboxAgent("KSVELLORA", "KS Vellora (East)", "VLADMIN", account));
        // The value must appear unchanged between the quotes, wherever in the text it stands.
        EXPECT_NE(m_server.GetErrorText().find(std::string("The value \"") + account + "\""),
                  std::string::npos)
            << m_server.GetErrorText();
    }
}

TEST_F(ServerSteps, TheAdminExtensionCarriesItsNameAndLibrary) {
    // This test has installed nothing yet, so the removal must also succeed when there is no
    // extension.
    EXPECT_TRUE(m_server.RemoveAdminExtension("VLADMIN", "Vellora")) << m_server.GetErrorText();
    ASSERT_TRUE(m_server.InstallAdminExtension("VLADMIN", "Vellora", 3, 0, "VLADMIN.DLL"))
        << m_server.GetErrorText();
    // The step adds the platform to the name it is given: VLADMIN becomes VLADMIN:i386, and the
    // display name ends in "for i386" in the same way.
    const std::string dn = "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins/cn=VLADMIN:i386";
    EXPECT_EQ(Attribute(dn, "Admin-Display-Name"), "Extension for Vellora for i386");
    EXPECT_EQ(Attribute(dn, "Admin-Extension-Dll"), "VLADMIN.DLL");

    ASSERT_TRUE(m_server.RemoveAdminExtension("VLADMIN", "Vellora")) << m_server.GetErrorText();
    CAttributeSet gone;
    EXPECT_FALSE(Read(dn, gone));
}

TEST_F(ServerSteps, TheInstalledVersionNeedsTheObjectAndTheLibraryOnTheShare) {
    int major = -1, minor = -1;
    // Neither the object nor the library has been installed by this test. The calls below add
    // first the one and then the other.
    EXPECT_FALSE(m_reader.GetInstalledAddinVersion("VLADMIN", major, minor, "East"));
    ASSERT_TRUE(m_server.InstallAdminExtension("VLADMIN", "Vellora", 3, 0, "VLADMIN.DLL"));
    ASSERT_TRUE(m_server.CreateShareFolders("VLADMIN", false));

    // The object is there, the library is not: the file utility's text.
    EXPECT_FALSE(m_reader.GetInstalledAddinVersion("VLADMIN", major, minor, ""));
    EXPECT_EQ(m_reader.GetErrorText().rfind(
                  std::string("Could not retrieve information about the file: ") + kProduct1 +
                      "VLADMIN.DLL\n",
                  0),
              0u)
        << m_reader.GetErrorText();

    std::string library;
    // Checked on its own so that a library missing from the build is not taken for a failure of
    // the version query.
    ASSERT_TRUE(std::filesystem::exists(BuiltFile("VLVersion0.dll")));
    {
        // The built library lies in the real file system and the share in the simulated one, so
        // its bytes are read here and written there by WriteText. Binary mode keeps them
        // unchanged.
        std::ifstream in(BuiltFile("VLVersion0.dll"), std::ios::binary);
        library.assign(std::istreambuf_iterator<char>(in), {});
    }
    WriteText(std::string(kProduct1) + "VLADMIN.DLL", library);
    ASSERT_TRUE(m_reader.GetInstalledAddinVersion("VLADMIN", major, minor, "East"))
        << m_reader.GetErrorText();
    EXPECT_EQ(major, 3);
    // The extension object was installed with 3 and 0, so the 1 comes from the library and not
    // from the object.
    EXPECT_EQ(minor, 1);
}

TEST_F(ServerSteps, FoldersAreCreatedAndRemovedLevelByLevel) {
    // With true the step makes three levels: VLADMIN, i386 below it and doc below that.
    ASSERT_TRUE(m_server.CreateShareFolders("VLADMIN", true)) << m_server.GetErrorText();
    EXPECT_TRUE(Exists(std::string(kProduct1) + "doc"));
    // The doc folder already gone: the other two still go.
    ASSERT_TRUE(RemoveDirectory((std::string(kProduct1) + "doc").c_str()));
    ASSERT_TRUE(m_server.RemoveShareFolders("VLADMIN", true)) << m_server.GetErrorText();
    EXPECT_FALSE(Exists("\\\\EXSRV1\\ADD-INS\\VLADMIN"));
    // With all three folders gone the removal still succeeds, so it can be repeated.
    EXPECT_TRUE(m_server.RemoveShareFolders("VLADMIN", true));

    // A folder that still holds a file stops the removal with the utility's text.
    ASSERT_TRUE(m_server.CreateShareFolders("VLADMIN", true));
    // The file lies in i386, the middle level. Removal works from the deepest folder upwards, so
    // doc goes first, then i386 is refused because it is not empty, and VLADMIN is not reached.
    WriteText(std::string(kProduct1) + "kept.txt", "kept");
    EXPECT_FALSE(m_server.RemoveShareFolders("VLADMIN", true));
    EXPECT_EQ(m_server.GetErrorText().rfind("Could not remove the directory: \\\\EXSRV1\\ADD-INS"
                                            "\\VLADMIN\\i386\n",
                                            0),
              0u)
        << m_server.GetErrorText();
    // What was removed before the failure is not put back. A later attempt meets a tree without
    // doc, which is the case tried above.
    EXPECT_FALSE(Exists(std::string(kProduct1) + "doc"));
}

TEST_F(ServerSteps, CopiesOfReadOnlyFilesStayWritableAndAreReplaced) {
    ASSERT_TRUE(m_server.CreateShareFolders("VLADMIN", true));
    // Windows copies a file's attributes along with its contents, and a read-only target cannot be
    // overwritten. Unless the step clears the attribute on the copy, the second copy below would
    // fail.
    ASSERT_TRUE(SetFileAttributes("C:\\VLSETUP\\VELLORA.EXE", FILE_ATTRIBUTE_READONLY));
    const std::vector<std::string> sources = {"VELLORA.EXE", "ENGLISH.INI"};
    // Sources and targets are paired by position, and a target may change the name or lead into a
    // subfolder. The third target has no source and is left alone by the copy.
    const std::vector<std::string> targets = {"VELLORA.EXE", "doc\\English.ini", "UNUSED.GID"};
    ASSERT_TRUE(m_server.CopyShareFiles("VLADMIN", kSetupFolder, sources, targets))
        << m_server.GetErrorText();
    EXPECT_EQ(ReadText(std::string(kProduct1) + "VELLORA.EXE"), "service program");
    EXPECT_EQ(GetFileAttributes((std::string(kProduct1) + "VELLORA.EXE").c_str()) &
                  FILE_ATTRIBUTE_READONLY,
              0u);
    EXPECT_TRUE(Exists(std::string(kProduct1) + "doc\\English.ini"));
    EXPECT_FALSE(Exists(std::string(kProduct1) + "UNUSED.GID"));

    // The source has to be writable again before PutFile can replace its contents.
    ASSERT_TRUE(SetFileAttributes("C:\\VLSETUP\\VELLORA.EXE", FILE_ATTRIBUTE_NORMAL));
    PutFile("VELLORA.EXE", "newer program");
    // The folder ends in a backslash this time and had none in the first call; the step must
    // accept both.
    ASSERT_TRUE(m_server.CopyShareFiles("VLADMIN", "C:\\VLSETUP\\", sources, targets));
    EXPECT_EQ(ReadText(std::string(kProduct1) + "VELLORA.EXE"), "newer program");

    // A missing source stops at that file with the utility's text; fewer targets is a misuse.
    EXPECT_FALSE(m_server.CopyShareFiles("VLADMIN", kSetupFolder, {"MISSING.EXE"}, targets));
    EXPECT_EQ(
        m_server.GetErrorText().rfind("Could not copy the file: C:\\VLSETUP\\MISSING.EXE\nto: ", 0),
        0u)
        << m_server.GetErrorText();
    // Two sources with one target leave ENGLISH.INI without a place to go, so the call is refused.
    EXPECT_FALSE(m_server.CopyShareFiles("VLADMIN", kSetupFolder, sources, {"VELLORA.EXE"}));
    EXPECT_EQ(m_server.GetErrorText().rfind("An attempt was made to", 0), 0u);

    // The list still names UNUSED.GID, which was never copied, so a file that is not there must
    // not stop the removal.
    ASSERT_TRUE(m_server.RemoveShareFiles("VLADMIN", targets)) << m_server.GetErrorText();
    EXPECT_FALSE(Exists(std::string(kProduct1) + "VELLORA.EXE"));
    EXPECT_FALSE(Exists(std::string(kProduct1) + "doc\\English.ini"));
}

TEST_F(ServerSteps, TheServiceGetsItsParametersAndIsRemovedAgain) {
    // This test puts no program on the share; the step registers the path as it is given.
    const std::string program = std::string(kProduct1) + "VELLORA.EXE";
    EXPECT_TRUE(m_server.StopAndRemoveService("KSVELLORA", "KS Vellora"))
        << m_server.GetErrorText();
    ASSERT_TRUE(m_server.InstallService("KSVELLORA", "KS Vellora",
                                        "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036", program,
                                        "ACME\\ExchSvc", "service"))
        << m_server.GetErrorText();
    auto service = win32::FindService("EXSRV1", "KSVELLORA");
    // Must be fatal, since the lines below dereference the result.
    ASSERT_TRUE(service);
    EXPECT_EQ(service->binaryPath, program);
    EXPECT_EQ(service->account, "ACME\\ExchSvc");
    // The service manager starts a service's dependencies before the service itself, so the
    // information store runs first.
    EXPECT_EQ(service->dependencies, std::vector<std::string>{"MSExchangeIS"});
    EXPECT_EQ(service->startType, DWORD(SERVICE_AUTO_START));

    const std::string key = "System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters";
    // CommonName is relative to the site: SiteDN followed by CommonName gives
    // /o=Acme/ou=East/cn=Recipients/cn=KSVELLORA, the form of name that the mailbox agent gets.
    // ProductGUID is the third argument of InstallService.
    struct Value {
        const char* name;
        const char* text;
    } values[] = {{"CommonName", "/cn=Recipients/cn=KSVELLORA"},
                  {"HomeDSA", "EXSRV1"},
                  {"ObjectGUID", "75BB4220-E40A-11ce-A2C9-00AA0040E865"},
                  {"ProductGUID", "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036"},
                  {"SiteDN", "/o=Acme/ou=East"}};
    for (const Value& value : values) {
        DWORD size = 0;
        EXPECT_EQ(RegistryText(key, value.name, &size), value.text);
        // Stored with the terminating zero.
        EXPECT_EQ(size, std::string(value.text).size() + 1) << value.name;
    }

    // A retry of the step meets the service it created: it is made anew with what is given.
    ASSERT_TRUE(m_server.InstallService("KSVELLORA", "KS Vellora", "x", program, "ACME\\ExchSvc",
                                        "service"))
        << m_server.GetErrorText();
    DWORD size = 0;
    // The "x" in place of the earlier identifier shows that the parameters were written again and
    // not kept from the first call.
    EXPECT_EQ(RegistryText(key, "ProductGUID", &size), "x");
    EXPECT_TRUE(win32::FindService("EXSRV1", "KSVELLORA"));

    ASSERT_TRUE(m_server.StopAndRemoveService("KSVELLORA", "KS Vellora"))
        << m_server.GetErrorText();
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
}

// The running service gets its stop and is gone when the step returns, so a new service of the
// name can be created at once.
TEST_F(ServerSteps, ARunningServiceIsStoppedAndGoneBeforeTheStepReturns) {
    // The service is placed directly in the world, already running, because InstallService is not
    // asked to start one.
    ASSERT_EQ(win32::AddSystemService("EXSRV1", "KSVELLORA", "KS Vellora", "LocalSystem", true),
              0u);
    ASSERT_TRUE(m_server.StopAndRemoveService("KSVELLORA", "KS Vellora"))
        << m_server.GetErrorText();
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
    // Windows only marks a service for deletion while it still runs or has open handles, and
    // refuses to create another of that name until it is gone. This call would fail if the step
    // returned too early.
    EXPECT_TRUE(m_server.InstallService("KSVELLORA", "KS Vellora", "x",
                                        std::string(kProduct1) + "VELLORA.EXE", "ACME\\ExchSvc",
                                        "service"))
        << m_server.GetErrorText();
}

TEST_F(ServerSteps, TheEventSourceAndTheUninstallEntryNameTheProductFolder) {
    ASSERT_TRUE(m_server.InstallEventSource("KSVELLORA", "VELLORA.EXE", "VLADMIN"))
        << m_server.GetErrorText();
    ASSERT_TRUE(m_server.InstallUninstallEntry("VLADMIN", "KS Vellora", "KS Vellora"))
        << m_server.GetErrorText();
    DWORD size = 0;
    // The folder argument is only VLADMIN; the step itself builds the full share path with i386 in
    // front of the program's name.
    EXPECT_EQ(RegistryText("System\\CurrentControlSet\\Services\\EventLog\\Application\\KSVELLORA",
                           "EventMessageFile", &size),
              std::string(kProduct1) + "VELLORA.EXE");
    const std::string uninstall =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KS Vellora";
    EXPECT_EQ(RegistryText(uninstall, "DisplayName", &size), "KS Vellora");
    // Uninst.exe is not among the arguments: the step supplies this name itself.
    EXPECT_EQ(RegistryText(uninstall, "UninstallString", &size),
              std::string(kProduct1) + "Uninst.exe");
}

TEST_F(ServerSteps, AnUnreachableServerFailsEachStepWithTheTextOfWhatFailed) {
    // The fault is set only now, after SetUp has connected m_reader to EXSRV1.
    AddFault({.operation = "Reach", .code = ERROR_BAD_NETPATH, .machine = "EXSRV1"});
    EXPECT_FALSE(m_server.CreateShareFolders("VLADMIN", true));
    // Creation works from the top down, so the text names VLADMIN, the first folder tried, and not
    // i386 or doc.
    EXPECT_EQ(m_server.GetErrorText().rfind("Could not create the directory: \\\\EXSRV1\\ADD-INS"
                                            "\\VLADMIN\n",
                                            0),
              0u)
        << m_server.GetErrorText();
    EXPECT_FALSE(m_server.InstallEventSource("KSVELLORA", "VELLORA.EXE", "VLADMIN"));
    EXPECT_FALSE(m_server.GetErrorText().empty());
    // A service that does not exist counts as removed, but a server that cannot be asked must not
    // be taken for one without the service.
    EXPECT_FALSE(m_server.StopAndRemoveService("KSVELLORA", "KS Vellora"));
    EXPECT_FALSE(m_server.GetErrorText().empty());
}

}  // namespace
}  // namespace vl::setup
