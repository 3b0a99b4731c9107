// The form manager and the organization forms library: installing forms from their
// configuration files, removing them, resolving them and making them ready on a workstation.
#include "mapi/form_library.h"
#include "mapi/form_manager.h"
#include "com/class_factory.h"
#include "com/ref_counted.h"
#include "mapi/form_interfaces.h"
#include "mapi_fixture.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/registry.h"
#include "win32/time.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/programs.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

namespace vl::mapi::testing {
namespace {

// A test writes program files and a generated configuration to a share, installs them through the
// container and then inspects the library, the registry or the files on the workstation. FormSpec
// holds the values, ConfigText turns them into text, and FormManagerTest opens session, manager
// and container in that order. Installing fills only the library; resolving a class copies its
// files to the calling workstation and writes the registry there, so those checks follow Resolve.
// CreatedForms goes further and starts a real program, whose calls back are answered by ClientSite
// and recorded by ViewSink.
constexpr const char* kShare = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";
constexpr const char* kConfig = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\Form.cfg";
constexpr const char* kUserClass = "IPM.VLUFormEast";
constexpr const char* kUserClsid = "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}";
// The address contains "=" itself, so a registration line must be split only at the "=" signs
// before the value.
constexpr const char* kServiceAddress = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";

// How the key lines of a configuration file are written.
enum class Shape {
    Published,  // as the service writes it: "Key = Value", the platform list "Key=Value"
    Compact,    // "Key=Value" everywhere
};

// The defaults describe a complete, installable form, and a test changes only the fields it is
// about. The order of the lists matters, because ConfigText numbers the lines by position.
struct FormSpec {
    std::string messageClass = kUserClass;
    std::string clsid = kUserClsid;
    std::string displayName = "Request For Property Changes (East)";
    bool hidden = false;
    // Becomes File1 and also the command of the LocalServer32 registration, so both follow when a
    // test changes it.
    std::string program = "VLUForm.exe";
    std::vector<std::string> furtherFiles = {"Vluform.hlp", "ENGLISH.INI", "UserLists.INI"};
    // A vector of pairs and not a map, since the position decides the number of the Registry line.
    std::vector<std::pair<std::string, std::string>> registrations;

    // Builds 14 registrations: Address, Change, ten Custom values, Site and ReminderInterval.
    FormSpec() {
        registrations = {{"Address", kServiceAddress},
                         {"Change", "012012012012012012012012012012"}};
        // Custom3 carries "%d" and a lone "%", which shows that text looking like a placeholder
        // comes through unchanged in an ordinary value.
        for (int n = 1; n <= 10; ++n)
            registrations.emplace_back("Custom" + std::to_string(n),
                                       n == 3 ? "Cost %d of 100%" : "Custom " + std::to_string(n));
        registrations.emplace_back("Site", "East");
        registrations.emplace_back("ReminderInterval", "30");
    }
    // Returns a reference so that a test can change a value in place. A name that is not there
    // throws, so a misspelt one ends the test instead of adding a line.
    std::string& Registration(const std::string& name) {
        for (auto& [key, value] : registrations)
            if (key == name)
                return value;
        throw std::out_of_range(name);
    }
};

// The lines of the form configuration file.
std::string ConfigText(const FormSpec& spec, Shape shape = Shape::Published) {
    // The separator is also used inside the registration values: "Registry16 = Site = East" is one
    // shape of what the other writes as "Registry16=Site=East", apart from the number.
    std::string equals = shape == Shape::Compact ? "=" : " = ";
    std::string text;
    auto line = [&](const std::string& key, const std::string& value) {
        text += key + equals + value + "\n";
    };
    text += "[Description]\n";
    line("MessageClass", spec.messageClass);
    line("Clsid", spec.clsid);
    line("DisplayName", spec.displayName);
    line("Comment", spec.displayName);
    line("LargeIcon", std::string(kShare) + "Form.ico");
    line("SmallIcon", std::string(kShare) + "FormSm.ico");
    line("Version", "2.0");
    line("Hidden", spec.hidden ? "1" : "0");
    text += "\n[Platforms]\nPlatform.1=NTx86\nPlatform.2=Win95\n\n[Platform.NTx86]\n";
    line("CPU", "ix86");
    line("OSVersion", "WinNT3.5");
    line("File1", kShare + spec.program);
    // File1 is the program, so index 0 becomes File2. With the default three names the last line
    // is File4.
    for (std::size_t n = 0; n < spec.furtherFiles.size(); ++n)
        line("File" + std::to_string(n + 2), kShare + spec.furtherFiles[n]);
    // "%d" stands for the folder on the workstation, which is known only when the form is used
    // there. The " /f" at the end is three characters long, and tests cut it off to get the
    // program's path.
    line("Registry1", "LocalServer32" + equals + "%d\\" + spec.program + " /f");
    line("Registry2", "InProcHandler32" + equals + "ole32.dll");
    // Two registrations are already written, so index 0 becomes Registry3. With the defaults that
    // is Address, and ReminderInterval at index 13 becomes Registry16.
    for (std::size_t n = 0; n < spec.registrations.size(); ++n)
        line("Registry" + std::to_string(n + 3),
             spec.registrations[n].first + equals + spec.registrations[n].second);
    text += "\n[Platform.Win95]\n";
    line("CPU", "ix86");
    line("OSVersion", "Win95");
    // Win95 lists no files or registrations of its own and gets those of NTx86 through this link.
    line("LinkTo", "NTx86");
    text += "\n[Verbs]\n";
    line("Verb1", "1");
    text += "\n[Verb.1]\n";
    line("DisplayName", "bogus");
    line("Code", "0");
    line("Flags", "0");
    line("Attribs", "0");
    return text;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}
bool StartsWith(const std::string& text, std::string_view start) {
    return text.starts_with(start);
}

// A failed read counts against the test but does not stop it, since a function that returns a
// value cannot use ASSERT.
std::string ReadFileText(const std::string& path) {
    std::string contents;
    EXPECT_EQ(win32::ReadWorldFile(path, contents), 0u) << path;
    return contents;
}

// A registry string of a machine as the form manager wrote it, without its terminator.
std::optional<std::string> RegistryText(const std::string& machine, const std::string& key) {
    // The empty name asks for the default value of the key. An absent value gives nullopt, which
    // the tests use to show that a machine has not received the form.
    auto value = win32::ReadRegistryValue(machine, key, "");
    if (!value)
        return std::nullopt;
    EXPECT_EQ(value->type, REG_SZ);
    std::string text(value->data.begin(), value->data.end());
    // The terminator is part of the stored data; it is taken off here so that callers can compare
    // with plain literals.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Fixed to kUserClsid, so it serves only forms that keep the default class id. "Site" gives the
// key HKCR\CLSID\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\Site.
std::string ClassKey(const std::string& name) {
    return std::string("HKCR\\CLSID\\") + kUserClsid + "\\" + name;
}

// Keeps the order of the platform's list, because the tests compare whole sequences.
std::vector<std::string> FileNames(const FormPlatform& platform) {
    std::vector<std::string> names;
    for (const FormFile& file : platform.files)
        names.push_back(file.name);
    return names;
}

// Counts the entries of the library's folder on the host. A forms folder that does not exist sets
// ec and counts as 0, so the tests can ask before anything was installed. Files left by a failed
// or replaced installation would show up as an extra entry.
std::size_t LibraryFolderCount() {
    std::filesystem::path folder = world::World::Current().Folder() / "forms";
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

// Provides John's session with a manager and the enterprise container open, an empty folder on the
// share and a second workstation with another platform.
class FormManagerTest : public MapiTest {
protected:
    // The base class has to run first, since the organization must exist before a workstation or a
    // share folder is added. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        MapiTest::SetUp();
        m_organization->Workstation("WKS95", world::Platform::Win95);
        // CreateDirectory makes one level at a time, so the parent comes before kShare.
        ASSERT_TRUE(CreateDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN", nullptr));
        ASSERT_TRUE(CreateDirectory(kShare, nullptr));
        m_session = LogOn(kJdoe);
        ASSERT_TRUE(m_session);
        ASSERT_EQ(MAPIOpenFormMgr(m_session.Get(), m_manager.Out()), S_OK);
        ASSERT_EQ(m_manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, m_container.Out()),
                  S_OK);
    }

    // Releases the container and manager before the session they came from, and the world goes
    // last. The session can be empty when SetUp stopped early or a test has already let it go.
    void TearDown() override {
        m_container.Reset();
        m_manager.Reset();
        if (m_session)
            m_session->Logoff(0, 0, 0);
        m_session.Reset();
        MapiTest::TearDown();
    }

    // Places the form's files on the share; the program's contents name the version.
    void PlaceFiles(const FormSpec& spec, const std::string& version = "1") {
        // The program is plain text here, enough for tests that only copy and read it.
        // CreatedForms puts a real executable in its place.
        ASSERT_EQ(win32::WriteWorldFile(kShare + spec.program, "program " + version), 0u);
        for (const std::string& name : spec.furtherFiles)
            ASSERT_EQ(win32::WriteWorldFile(kShare + name, name + " " + version), 0u);
    }

    // Writes the configuration file as the service does (text mode) and installs it.
    HRESULT Install(const FormSpec& spec, ULONG flags = MAPIFORM_INSTALL_OVERWRITE,
                    Shape shape = Shape::Published) {
        // Every call writes the same kConfig anew, so what is installed is the spec given last.
        // The write is checked with EXPECT because this function returns a value.
        EXPECT_EQ(win32::WriteWorldFile(kConfig, win32::ToTextMode(ConfigText(spec, shape))), 0u);
        return m_container->InstallForm(0, flags, kConfig);
    }

    // Uses Install's default flag, which overwrites, so calling it again publishes a new version
    // of the same class.
    HRESULT PlaceAndInstall(const FormSpec& spec, const std::string& version = "1") {
        PlaceFiles(spec, version);
        return Install(spec);
    }

    // Resolves the class exactly and hands back the form information.
    Ptr<IMAPIFormInfo> Resolve(const char* messageClass, HRESULT expected = S_OK,
                               ULONG flags = MAPIFORM_EXACTMATCH) {
        // Resolving also makes the form ready on the workstation, so many tests call this for that
        // effect and drop the result. The pointer must be set exactly when success is expected.
        Ptr<IMAPIFormInfo> info;
        EXPECT_EQ(m_manager->ResolveMessageClass(messageClass, flags, nullptr, info.Out()),
                  expected);
        EXPECT_EQ(info.Get() != nullptr, expected == S_OK);
        return info;
    }

    // The record of the object's last failure with that result, as "component: text".
    template <typename Interface>
    std::string LastError(Interface* object, HRESULT result) {
        // A template because the manager and the container are asked in the same way. With no
        // record, as after S_OK, the answer is an empty string, so a caller can tell from it
        // whether a failure was recorded.
        LPMAPIERROR raw = nullptr;
        EXPECT_EQ(object->GetLastError(result, 0, &raw), S_OK);
        Buffer<MAPIERROR> record(raw);
        return record ? std::string(record->lpszComponent) + ": " + record->lpszError : "";
    }

    Ptr<IMAPISession> m_session;
    Ptr<IMAPIFormMgr> m_manager;
    Ptr<IMAPIFormContainer> m_container;
};

// Runs its test once for each Shape on a fresh fixture.
class FormConfigurationShapes : public FormManagerTest,
                                public ::testing::WithParamInterface<Shape> {};

// The expectations do not depend on the parameter: both ways of writing the lines must be read
// into the same description.
TEST_P(FormConfigurationShapes, InstallTheFormThatTheConfigurationDescribes) {
    FormSpec spec;
    spec.hidden = true;
    PlaceFiles(spec);
    // The installation time is checked between two readings of the world clock, with equality
    // allowed because the readings may fall in the same second.
    std::int64_t before = win32::WorldClockSeconds();
    ASSERT_EQ(Install(spec, MAPIFORM_INSTALL_OVERWRITE, GetParam()), S_OK);

    auto form = FindForm(kUserClass);
    ASSERT_TRUE(form);
    const FormDescription& description = form->configuration.description;
    EXPECT_EQ(description.clsid, kUserClsid);
    EXPECT_EQ(description.displayName, "Request For Property Changes (East)");
    EXPECT_EQ(description.comment, description.displayName);
    EXPECT_EQ(description.version, "2.0");
    EXPECT_TRUE(description.hidden);
    EXPECT_GE(form->installedAt, before);
    EXPECT_LE(form->installedAt, win32::WorldClockSeconds());

    const auto& platforms = form->configuration.platforms;
    ASSERT_EQ(platforms.size(), 2u);
    EXPECT_EQ(platforms[0].name, "NTx86");
    EXPECT_EQ(FileNames(platforms[0]), (std::vector<std::string>{"VLUForm.exe", "Vluform.hlp",
                                                                 "ENGLISH.INI", "UserLists.INI"}));
    // The library keeps the full path on the share that a file came from, next to its short name.
    EXPECT_EQ(platforms[0].files[1].source, std::string(kShare) + "Vluform.hlp");
    EXPECT_EQ(platforms[1].name, "Win95");
    // The link is stored as written and the platform's file list stays empty, so following the
    // link is left to the use of the form.
    EXPECT_EQ(platforms[1].linkTo, "NTx86");
    EXPECT_TRUE(platforms[1].files.empty());

    const auto& registrations = platforms[0].registrations;
    // Two server lines and the 14 registrations of the spec make 16. Custom3 is at index 6, after
    // the two server lines, Address, Change, Custom1 and Custom2.
    ASSERT_EQ(registrations.size(), 16u);
    // "%d" stays for the workstation; the values keep their "=" and "%".
    EXPECT_EQ(registrations[0].name, "LocalServer32");
    EXPECT_EQ(registrations[0].value, "%d\\VLUForm.exe /f");
    EXPECT_EQ(registrations[1].value, "ole32.dll");
    EXPECT_EQ(registrations[2].name, "Address");
    EXPECT_EQ(registrations[2].value, kServiceAddress);
    EXPECT_EQ(registrations[6].name, "Custom3");
    EXPECT_EQ(registrations[6].value, "Cost %d of 100%");
    EXPECT_EQ(registrations[15].name, "ReminderInterval");
    EXPECT_EQ(registrations[15].value, "30");
}

INSTANTIATE_TEST_SUITE_P(BothLineShapes, FormConfigurationShapes,
                         ::testing::Values(Shape::Published, Shape::Compact));

// Once everything on the share is deleted, the library's own copies are the only source, so the
// later Resolve can succeed only from them.
TEST_F(FormManagerTest, KeepsTheFilesWhenTheConfigurationAndTheShareCopiesAreGone) {
    FormSpec spec;
    ASSERT_EQ(PlaceAndInstall(spec), S_OK);
    ASSERT_TRUE(DeleteFile(kConfig));
    ASSERT_TRUE(DeleteFile((kShare + spec.program).c_str()));
    for (const std::string& name : spec.furtherFiles)
        ASSERT_TRUE(DeleteFile((kShare + name).c_str()));

    auto form = FindForm(kUserClass);
    ASSERT_TRUE(form);
    for (const FormFile& file : form->configuration.platforms[0].files)
        EXPECT_TRUE(std::filesystem::is_regular_file(file.copy)) << file.name;
    Resolve(kUserClass);
    auto server = RegistryText("WKS1", ClassKey("LocalServer32"));
    ASSERT_TRUE(server);
    // Cuts the command before the program's name, which leaves the folder that the other files of
    // the form must be in as well.
    std::string folder = server->substr(0, server->find("\\VLUForm.exe"));
    EXPECT_EQ(ReadFileText(folder + "\\VLUForm.exe"), "program 1");
    EXPECT_EQ(ReadFileText(folder + "\\ENGLISH.INI"), "ENGLISH.INI 1");
}

TEST_F(FormManagerTest, AMissingListedFileFailsTheInstallationAndChangesNothing) {
    FormSpec spec;
    PlaceFiles(spec);
    // The file goes missing after it was placed, so the configuration is valid and only one listed
    // file cannot be fetched.
    ASSERT_TRUE(DeleteFile((std::string(kShare) + "ENGLISH.INI").c_str()));
    HRESULT result = Install(spec);
    EXPECT_EQ(result, MAPI_E_NOT_FOUND);
    std::string record = LastError(m_container.Get(), result);
    EXPECT_TRUE(StartsWith(record, "Organization forms library: ")) << record;
    EXPECT_TRUE(Contains(record, "ENGLISH.INI")) << record;
    EXPECT_TRUE(ListForms().empty());
    // Other listed files were available, so a count of 0 shows that no partly filled folder stays
    // behind.
    EXPECT_EQ(LibraryFolderCount(), 0u);

    // An installed version stays as it was.
    ASSERT_EQ(PlaceAndInstall(spec), S_OK);
    ASSERT_TRUE(DeleteFile((std::string(kShare) + "UserLists.INI").c_str()));
    // The new name makes a partial replacement visible: after the failure the library must still
    // give the first name.
    spec.displayName = "Second";
    EXPECT_EQ(Install(spec), MAPI_E_NOT_FOUND);
    ASSERT_EQ(ListForms().size(), 1u);
    EXPECT_EQ(FindForm(kUserClass)->configuration.description.displayName,
              "Request For Property Changes (East)");
    EXPECT_EQ(LibraryFolderCount(), 1u);
}

TEST_F(FormManagerTest, ReplacesAFormOfTheSameClassOnlyWithOverwrite) {
    FormSpec first;
    ASSERT_EQ(PlaceAndInstall(first), S_OK);
    // Taken before the replacement, because afterwards the library no longer tells where the first
    // version was.
    std::filesystem::path firstFolder = FindForm(kUserClass)->folder;

    FormSpec second;
    second.displayName = "Second";
    // The second version lists fewer files, so a file list merged with the old one would show.
    second.furtherFiles = {"Vluform.hlp"};
    PlaceFiles(second, "2");
    // Without the overwrite flag the existing class is a collision, and the message in the record
    // names that class.
    HRESULT result = Install(second, 0);
    EXPECT_EQ(result, MAPI_E_COLLISION);
    EXPECT_TRUE(Contains(LastError(m_container.Get(), result), kUserClass));
    EXPECT_EQ(FindForm(kUserClass)->configuration.description.displayName,
              "Request For Property Changes (East)");

    ASSERT_EQ(Install(second, MAPIFORM_INSTALL_OVERWRITE), S_OK);
    auto forms = ListForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].configuration.description.displayName, "Second");
    EXPECT_EQ(FileNames(forms[0].configuration.platforms[0]),
              (std::vector<std::string>{"VLUForm.exe", "Vluform.hlp"}));
    // The new version got a folder of its own. The old one must be gone, which leaves a single
    // entry.
    EXPECT_FALSE(std::filesystem::exists(firstFolder));
    EXPECT_EQ(LibraryFolderCount(), 1u);
}

// Upper and lower case count in message classes when installing, removing and resolving, even
// though both forms here share one class id.
TEST_F(FormManagerTest, ComparesMessageClassesExactly) {
    FormSpec site;
    ASSERT_EQ(PlaceAndInstall(site), S_OK);
    FormSpec otherCase;
    otherCase.messageClass = "IPM.VLUFormEAST";
    // Installs without overwrite, so a comparison that ignored case would answer with a collision.
    ASSERT_EQ(Install(otherCase, 0), S_OK);
    EXPECT_EQ(ListForms().size(), 2u);

    // The plain class that the service removes at its stop is another class.
    EXPECT_EQ(m_container->RemoveForm("IPM.VLUForm"), MAPI_E_NOT_FOUND);
    EXPECT_EQ(m_container->RemoveForm("IPM.VLUFormeast"), MAPI_E_NOT_FOUND);
    Resolve("IPM.VLUFormeast", MAPI_E_NOT_FOUND);
    EXPECT_EQ(m_container->RemoveForm("IPM.VLUFormEAST"), S_OK);
    auto forms = ListForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].configuration.description.messageClass, kUserClass);
}

TEST_F(FormManagerTest, RemovesAFormWithItsFilesAndReportsAnAbsentOne) {
    HRESULT result = m_container->RemoveForm(kUserClass);
    EXPECT_EQ(result, MAPI_E_NOT_FOUND);
    EXPECT_TRUE(Contains(LastError(m_container.Get(), result), kUserClass));

    ASSERT_EQ(PlaceAndInstall(FormSpec()), S_OK);
    // The folder has to be noted while the form can still be found.
    std::filesystem::path folder = FindForm(kUserClass)->folder;
    EXPECT_EQ(m_container->RemoveForm(kUserClass), S_OK);
    EXPECT_FALSE(FindForm(kUserClass));
    EXPECT_FALSE(std::filesystem::exists(folder));
    Resolve(kUserClass, MAPI_E_NOT_FOUND);
    // A second removal reports the same as one for a form that was never installed.
    EXPECT_EQ(m_container->RemoveForm(kUserClass), MAPI_E_NOT_FOUND);
}

TEST_F(FormManagerTest, ResolvesInstalledClassesAndRecordsUnknownOnes) {
    ASSERT_EQ(PlaceAndInstall(FormSpec()), S_OK);
    Ptr<IMAPIFormInfo> info = Resolve(kUserClass);
    ASSERT_TRUE(info);
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(info->GetProps(nullptr, 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    // With no tag list given, the form information returns all it has: the class and the display
    // name.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(TextIn(raw, count, PR_MESSAGE_CLASS), kUserClass);
    EXPECT_EQ(TextIn(raw, count, PR_DISPLAY_NAME), "Request For Property Changes (East)");
    SPropValue change = Text(PR_DISPLAY_NAME, "x");
    // Form information is read-only, so a change is refused for lack of access.
    EXPECT_EQ(info->SetProps(1, &change, nullptr), MAPI_E_NO_ACCESS);

    HRESULT result = MAPI_E_NOT_FOUND;
    // Only an unknown class must leave a record in the manager, with its component name first and
    // the class in the text.
    Resolve("IPM.VLUFormWest", result);
    std::string record = LastError(m_manager.Get(), result);
    EXPECT_TRUE(StartsWith(record, "Form manager: ")) << record;
    EXPECT_TRUE(Contains(record, "IPM.VLUFormWest")) << record;

    // Without an exact match a derived class gets the form of its base class.
    Resolve("IPM.VLUFormEast.Reply", MAPI_E_NOT_FOUND);
    info = Resolve("IPM.VLUFormEast.Reply", S_OK, 0);
    ASSERT_TRUE(info);
    // The first buffer belongs to values, so raw and count can be filled again.
    ASSERT_EQ(info->GetProps(nullptr, 0, &count, &raw), S_OK);
    Buffer<SPropValue> derived(raw);
    // The information names the class of the form that was found, not the derived class that was
    // asked for.
    EXPECT_EQ(TextIn(raw, count, PR_MESSAGE_CLASS), kUserClass);
}

TEST_F(FormManagerTest, PutsTheRegistrationValuesUnderTheClassKeyOfTheWorkstation) {
    FormSpec spec;
    PlaceFiles(spec);
    // The program on the share is executable, as the copies of the build are.
    win32::WorldFile shared;
    ASSERT_EQ(win32::ResolveWorldFile(kShare + spec.program, shared), 0u);
    // The option "add" sets the owner's execute bit and leaves the other permissions as they are.
    std::filesystem::permissions(shared.host, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(Install(spec), S_OK);
    // Installing alone puts nothing in the workstation's registry; the values appear only after
    // the Resolve below.
    EXPECT_FALSE(RegistryText("WKS1", ClassKey("Address")));
    Resolve(kUserClass);

    // As the form reads them: the default value of a sub-key of the class key.
    HKEY key = nullptr;
    // The registry call already starts at HKEY_CLASSES_ROOT, so this path lacks the "HKCR\" prefix
    // that ClassKey adds for the world's own reader.
    std::string siteKey = std::string("CLSID\\") + kUserClsid + "\\Site";
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, siteKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char site[256] = {};
    DWORD size = sizeof site;
    // The null value name asks for the key's default value, the same one that RegistryText reads
    // through an empty name.
    EXPECT_EQ(
        RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(site), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(site, "East");

    EXPECT_EQ(RegistryText("WKS1", ClassKey("Address")), kServiceAddress);
    EXPECT_EQ(RegistryText("WKS1", ClassKey("Change")), "012012012012012012012012012012");
    EXPECT_EQ(RegistryText("WKS1", ClassKey("Custom3")), "Cost %d of 100%");
    EXPECT_EQ(RegistryText("WKS1", ClassKey("ReminderInterval")), "30");
    EXPECT_EQ(RegistryText("WKS1", ClassKey("InProcHandler32")), "ole32.dll");
    auto server = RegistryText("WKS1", ClassKey("LocalServer32"));
    ASSERT_TRUE(server);
    EXPECT_TRUE(StartsWith(*server, "C:\\WINNT\\FORMS\\")) << *server;
    EXPECT_TRUE(server->ends_with("\\VLUForm.exe /f")) << *server;
    // Here the placeholder has been replaced by the real folder, whereas the "%d" in Custom3 was
    // left alone.
    EXPECT_EQ(server->find("%d"), std::string::npos);
    // Dropping the last three characters, " /f", turns the command into the path of the program.
    std::string program = server->substr(0, server->size() - 3);
    EXPECT_EQ(ReadFileText(program), "program 1");
    EXPECT_EQ(ReadFileText(program.substr(0, program.rfind('\\')) + "\\UserLists.INI"),
              "UserLists.INI 1");
    win32::WorldFile cached;
    ASSERT_EQ(win32::ResolveWorldFile(program, cached), 0u);
    EXPECT_EQ(cached.machine, "WKS1");
    // The execute bit has to survive the way from the share through the library to the
    // workstation, or the program could not be started there.
    EXPECT_NE(
        std::filesystem::status(cached.host).permissions() & std::filesystem::perms::owner_exec,
        std::filesystem::perms::none);
    // Only the workstation that used the form has it.
    EXPECT_FALSE(RegistryText("EXSRV1", ClassKey("Address")));
}

TEST_F(FormManagerTest, GivesAWindows95WorkstationTheFilesItsPlatformLinksTo) {
    ASSERT_EQ(PlaceAndInstall(FormSpec()), S_OK);
    // Calls are made from WKS95 until the end of the test, though the session was opened before
    // the switch.
    world::ScopedIdentity onWin95("WKS95", "ACME\\jdoe");
    Resolve(kUserClass);
    auto server = RegistryText("WKS95", ClassKey("LocalServer32"));
    ASSERT_TRUE(server);
    // The Windows folder depends on the platform: WINDOWS here, where WKS1 has WINNT.
    EXPECT_TRUE(StartsWith(*server, "C:\\WINDOWS\\FORMS\\")) << *server;
    EXPECT_EQ(ReadFileText(server->substr(0, server->size() - 3)), "program 1");
    EXPECT_EQ(RegistryText("WKS95", ClassKey("Site")), "East");
    // The form goes to the machine that resolves it, not to the one where the session was opened.
    EXPECT_FALSE(RegistryText("WKS1", ClassKey("Site")));
}

TEST_F(FormManagerTest, BringsARepublishedFormToTheWorkstationAtItsNextUse) {
    FormSpec spec;
    ASSERT_EQ(PlaceAndInstall(spec), S_OK);
    Resolve(kUserClass);
    std::string firstServer = *RegistryText("WKS1", ClassKey("LocalServer32"));
    std::string firstProgram = firstServer.substr(0, firstServer.size() - 3);
    // Resolving an unchanged form again must keep the same path.
    Resolve(kUserClass);
    EXPECT_EQ(RegistryText("WKS1", ClassKey("LocalServer32")), firstServer);

    spec.Registration("ReminderInterval") = "14";
    ASSERT_EQ(PlaceAndInstall(spec, "2"), S_OK);
    // A form of the first version still runs from its files.
    win32::WorldFile running;
    ASSERT_EQ(win32::ResolveWorldFile(firstProgram, running), 0u);
    // Registers the test process as a running copy of the first program, which makes the old files
    // count as in use.
    std::int64_t program = World().Write([&](world::Db& db) {
        return world::RegisterThisProcess(db, "WKS1", "ACME\\jdoe", firstProgram, running.host);
    });
    Resolve(kUserClass);
    EXPECT_EQ(RegistryText("WKS1", ClassKey("ReminderInterval")), "14");
    std::string secondServer = *RegistryText("WKS1", ClassKey("LocalServer32"));
    // The new version is put at another path, so the files of the running one stay readable below
    // with their old contents.
    EXPECT_NE(secondServer, firstServer);
    EXPECT_EQ(ReadFileText(secondServer.substr(0, secondServer.size() - 3)), "program 2");
    EXPECT_EQ(ReadFileText(firstProgram), "program 1");

    // Once it has ended, the old version goes at the next use.
    World().Write([&](world::Db& db) { world::ForgetProgram(db, program); });
    // A third publication makes the workstation bring the form up to date again, and that is when
    // the unused first folder is removed.
    ASSERT_EQ(PlaceAndInstall(spec, "3"), S_OK);
    Resolve(kUserClass);
    // Looks at the folder and not just the program, since all files of the old version must go
    // with it.
    EXPECT_FALSE(std::filesystem::exists(running.host.parent_path()));
}

// One operation to fail, with the step at which the chain of calls must stop. The operation also
// serves as the test's name.
struct FaultCase {
    const char* operation;
    // Null leaves the rule without a match, so it applies to any subject.
    const char* match;  // the subject the rule is for
    int failingStep;    // 0 open the manager, 1 the container, 2 install, 3 remove
};

class FormFaultRules : public FormManagerTest, public ::testing::WithParamInterface<FaultCase> {};

// Makes the four calls in the order a client would, each only if the one before succeeded. The
// step variable keeps the number of the last call made, which shows that the rule failed its own
// operation and none of the earlier ones.
TEST_P(FormFaultRules, FailTheOperationOnTheSessionsHomeServer) {
    PlaceFiles(FormSpec());
    constexpr HRESULT kCode = MAPI_E_NETWORK_ERROR;
    World().Write([&](world::Db& db) {
        // A rule for another server with a different code. If the machine were ignored, this code
        // could come back in place of kCode.
        world::FaultRule elsewhere;
        elsewhere.machine = "EXSRV2";
        elsewhere.operation = GetParam().operation;
        elsewhere.code = static_cast<std::uint32_t>(MAPI_E_NO_ACCESS);
        world::AddFaultRule(db, elsewhere);
        world::FaultRule rule;
        rule.machine = "EXSRV1";
        rule.operation = GetParam().operation;
        if (GetParam().match)
            rule.match = GetParam().match;
        rule.code = static_cast<std::uint32_t>(kCode);
        world::AddFaultRule(db, rule);
    });
    // The fixture opened its own manager and container before the rules existed, so new ones are
    // needed to reach the first two steps.
    Ptr<IMAPIFormMgr> manager;
    Ptr<IMAPIFormContainer> container;
    int step = 0;
    std::string record;
    HRESULT result = MAPIOpenFormMgr(m_session.Get(), manager.Out());
    if (result == S_OK) {
        step = 1;
        result = manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, container.Out());
        // Asked after a success too, where there is no record and the text is empty.
        record = LastError(manager.Get(), result);
    }
    if (result == S_OK) {
        step = 2;
        result = Install(FormSpec());
        record = LastError(m_container.Get(), result);
    }
    if (result == S_OK) {
        step = 3;
        result = container->RemoveForm(kUserClass);
        record = LastError(container.Get(), result);
    }
    EXPECT_EQ(result, kCode);
    EXPECT_EQ(step, GetParam().failingStep);
    // When the manager itself cannot be opened, there is no object to ask for a record.
    if (step > 0) {
        EXPECT_TRUE(Contains(record, GetParam().operation)) << record;
    }
    // The form is in the library only when the installation passed and the removal failed. A
    // failure at any earlier step must leave nothing installed.
    EXPECT_EQ(FindForm(kUserClass).has_value(), step == 3);
}

// The pattern "IPM.VLUForm*" covers IPM.VLUFormEast through its star, while the RemoveForm rule
// names the class in full.
INSTANTIATE_TEST_SUITE_P(Operations, FormFaultRules,
                         ::testing::Values(FaultCase{"MAPIOpenFormMgr", nullptr, 0},
                                           FaultCase{"OpenFormContainer", nullptr, 1},
                                           FaultCase{"InstallForm", "IPM.VLUForm*", 2},
                                           FaultCase{"RemoveForm", kUserClass, 3}),
                         [](const auto& info) { return std::string(info.param.operation); });

TEST_F(FormManagerTest, AFaultRuleForOneClassLetsTheOthersInstall) {
    FormSpec user;
    PlaceFiles(user);
    FormSpec authorizer;
    authorizer.messageClass = "IPM.VLAFormEast";
    authorizer.program = "VLAForm.exe";
    // Both forms list the same further files, so this writes them again with the same contents and
    // adds only the second program.
    PlaceFiles(authorizer);
    World().Write([&](world::Db& db) {
        world::FaultRule rule;
        rule.operation = "InstallForm";
        // Fits IPM.VLAFormEast but not IPM.VLUFormEast, which differs in one letter. The rule
        // names no machine and so is not tied to one server.
        rule.match = "IPM.VLAForm*";
        rule.code = static_cast<std::uint32_t>(MAPI_E_DISK_ERROR);
        world::AddFaultRule(db, rule);
    });
    EXPECT_EQ(Install(user), S_OK);
    EXPECT_EQ(Install(authorizer), MAPI_E_DISK_ERROR);
    auto forms = ListForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].configuration.description.messageClass, kUserClass);
}

// Describes one edit of a valid configuration and the result it must lead to, so each case differs
// from an installable form in a single place.
struct BadConfiguration {
    const char* name;
    const char* from;  // text of the published configuration to replace
    const char* to;
    HRESULT expected;
};

class BadConfigurations : public FormManagerTest,
                          public ::testing::WithParamInterface<BadConfiguration> {};

// Whatever is wrong with the configuration, the failure must leave a record, no form in the
// library and no folder on the host.
TEST_P(BadConfigurations, InstallNothing) {
    FormSpec spec;
    PlaceFiles(spec);
    std::string text = ConfigText(spec);
    std::size_t at = text.find(GetParam().from);
    // Without this check, a text that no longer occurs in the configuration would leave it valid
    // and the case would test nothing.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(GetParam().from).size(), GetParam().to);
    // Writes the file directly, since Install would generate the undamaged text again.
    ASSERT_EQ(win32::WriteWorldFile(kConfig, win32::ToTextMode(text)), 0u);
    HRESULT result = m_container->InstallForm(0, MAPIFORM_INSTALL_OVERWRITE, kConfig);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_NE(LastError(m_container.Get(), result), "");
    EXPECT_TRUE(ListForms().empty());
    EXPECT_EQ(LibraryFolderCount(), 0u);
}

// Errors in the configuration's own content give an invalid parameter. For files the result tells
// the causes apart: a server that does not exist is a network error, while a missing folder on a
// known server is not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigurations,
    ::testing::Values(
        BadConfiguration{"NoMessageClass", "MessageClass = IPM.VLUFormEast", "",
                         MAPI_E_INVALID_PARAMETER},
        BadConfiguration{"ClassIdWithoutBraces", "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}",
                         "3C7A52E1-94B0-4D2F-A816-5E0B7D19C244", MAPI_E_INVALID_PARAMETER},
        BadConfiguration{"NoPlatforms", "[Platforms]", "[Elsewhere]", MAPI_E_INVALID_PARAMETER},
        BadConfiguration{"PlatformWithoutSection", "[Platform.Win95]", "[Platform.Other]",
                         MAPI_E_INVALID_PARAMETER},
        BadConfiguration{"RegistrationWithoutName",
                         "Registry3 = Address = /o=Acme/ou=East/cn=Recipients/cn=KSVELLORA",
                         "Registry3 = KSVELLORA", MAPI_E_INVALID_PARAMETER},
        BadConfiguration{"FileOnAnUnknownServer", "File2 = \\\\EXSRV1\\", "File2 = \\\\NOSUCH\\",
                         MAPI_E_NETWORK_ERROR},
        BadConfiguration{"FileInAMissingFolder", "File2 = \\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\",
                         "File2 = \\\\EXSRV1\\ADD-INS\\VLADMIN\\gone\\", MAPI_E_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormManagerTest, FailsForAConfigurationFileThatCannotBeRead) {
    // SetUp makes the folder but no configuration, so the server is reachable and only the file is
    // absent. The second call names an unknown server and gets the network error instead.
    HRESULT result = m_container->InstallForm(0, MAPIFORM_INSTALL_OVERWRITE, kConfig);
    EXPECT_EQ(result, MAPI_E_NOT_FOUND);
    EXPECT_TRUE(Contains(LastError(m_container.Get(), result), "Form.cfg"));
    EXPECT_EQ(
        m_container->InstallForm(0, MAPIFORM_INSTALL_OVERWRITE, "\\\\NOSUCH\\ADD-INS\\Form.cfg"),
        MAPI_E_NETWORK_ERROR);
}

TEST_F(FormManagerTest, RefusesWhatItDoesNotOffer) {
    PlaceFiles(FormSpec());
    // The files are in place and the configuration is valid, so the unknown flag is the only
    // reason to refuse.
    EXPECT_EQ(Install(FormSpec(), 0x1), MAPI_E_UNKNOWN_FLAGS);
    EXPECT_EQ(m_container->InstallForm(0, 0, nullptr), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(m_container->RemoveForm(""), MAPI_E_INVALID_PARAMETER);
    Resolve(kUserClass, MAPI_E_UNKNOWN_FLAGS, 0x1);
    Ptr<IMAPIFormContainer> local;
    EXPECT_EQ(m_manager->OpenFormContainer(1, nullptr, local.Out()), MAPI_E_NO_SUPPORT);
    EXPECT_FALSE(local);
    Ptr<IMAPIFormMgr> none;
    EXPECT_EQ(MAPIOpenFormMgr(nullptr, none.Out()), MAPI_E_INVALID_PARAMETER);
    // No refused call may have installed anything on the way.
    EXPECT_TRUE(ListForms().empty());
}

TEST_F(FormManagerTest, FailsAfterTheSessionHasLoggedOff) {
    PlaceFiles(FormSpec());
    ASSERT_EQ(Install(FormSpec()), S_OK);
    // The manager and container stay open but depend on this session, so their calls fail from
    // here on. The session object itself still exists and can be passed to MAPIOpenFormMgr.
    m_session->Logoff(0, 0, 0);
    EXPECT_EQ(Install(FormSpec()), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(m_container->RemoveForm(kUserClass), MAPI_E_END_OF_SESSION);
    Resolve(kUserClass, MAPI_E_END_OF_SESSION);
    Ptr<IMAPIFormMgr> late;
    EXPECT_EQ(MAPIOpenFormMgr(m_session.Get(), late.Out()), MAPI_E_END_OF_SESSION);
    // The refused removal left the form where it was; the library does not depend on a session.
    EXPECT_TRUE(FindForm(kUserClass));
    // Leaves TearDown nothing to log off, as this session has been logged off already.
    m_session.Reset();
}

// --- Forms started through CreateForm: a real form program in its own process ---------------

constexpr const char* kTestFormClass = "IPM.TestFormEast";
// The last byte, 99, differs from kUserClsid; the tests recognize the running form by it in
// Data4[7].
constexpr const char* kTestFormClsid = "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C299}";

// The client's side of a shown form: its message site and view context.
class ClientSite : public com::RefCounted<IMAPIMessageSite, IMAPIViewContext> {
public:
    ClientSite(IMAPISession* session, IMAPIFolder* outbox, IMessage* message)
        : m_session(session), m_outbox(outbox), m_message(message) {}

    // Reports success with no record, so the form gets a defined answer.
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT GetSession(LPMAPISESSION* session) override {
        // The caller receives a reference of its own and has to release it.
        m_session->AddRef();
        *session = m_session;
        return S_OK;
    }
    HRESULT NewMessage(ULONG, LPMAPIFOLDER, LPPERSISTMESSAGE form, LPMESSAGE* message,
                       LPMAPIMESSAGESITE* site, LPMAPIVIEWCONTEXT* context) override {
        // A call on the form while the form waits in this one.
        formClass = form->GetClassID(&formClsid);
        // If no message can be made, the call returns before any reference to the site is handed
        // out.
        HRESULT hr = m_outbox->CreateMessage(nullptr, 0, message);
        if (FAILED(hr))
            return hr;
        // The object is both site and view context, and each of the two pointers handed out needs
        // its own reference.
        AddRef();
        *site = this;
        AddRef();
        *context = this;
        return S_OK;
    }
    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT, LPCRECT) override {
        // Only notes the request; the message itself is left in place.
        deleted = true;
        return S_OK;
    }
    HRESULT SubmitMessage(ULONG flags) override { return m_message->SubmitMessage(flags); }

    // Starts as a failure, so the test notices when NewMessage was never called or the nested call
    // did not succeed.
    HRESULT formClass = E_FAIL;
    CLSID formClsid{};
    bool deleted = false;

private:
    // These pointers hold no references, so the test must keep the session, the outbox and the
    // message alive for as long as the form may use the site.
    IMAPISession* m_session;
    IMAPIFolder* m_outbox;
    IMessage* m_message;
};

// Writes down the events in the order they come in, so that a test can compare the whole sequence.
class ViewSink : public com::RefCounted<IMAPIViewAdviseSink> {
public:
    HRESULT OnShutdown() override { return Record("shutdown"); }
    HRESULT OnNewMessage() override { return Record("new message"); }
    HRESULT OnSubmitted() override { return Record("submitted"); }
    std::vector<std::string> events;

private:
    HRESULT Record(const char* event) {
        events.push_back(event);
        return S_OK;
    }
};

// Replaces the text program with a real executable and opens the store and folders through which
// the form's messages travel.
class CreatedForms : public FormManagerTest {
protected:
    void SetUp() override {
        FormManagerTest::SetUp();
        m_spec.messageClass = kTestFormClass;
        m_spec.clsid = kTestFormClsid;
        m_spec.program = "TestForm.exe";
        // With no further files the program is the only one to place, so PlaceFiles is not needed.
        m_spec.furtherFiles.clear();
        win32::WorldFile shared;
        // Gives the host path behind the share path, which the copy below needs because
        // std::filesystem knows nothing of the world's servers.
        ASSERT_EQ(win32::ResolveWorldFile(kShare + m_spec.program, shared), 0u);
        // The form program has to lie next to the running test binary, whose folder is read from
        // /proc/self/exe. If it is missing, the copy throws.
        std::filesystem::copy_file(
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mapi_test_form",
            shared.host);
        m_store = DefaultStore(m_session.Get());
        m_inbox = Folder(m_store.Get());
        m_outbox = Folder(m_store.Get(), PR_IPM_OUTBOX_ENTRYID);
    }
    // Releases the folders and the store before the base class logs off their session.
    void TearDown() override {
        m_outbox.Reset();
        m_inbox.Reset();
        m_store.Reset();
        FormManagerTest::TearDown();
    }

    // Installs and resolves before creating, because the program is started from the copy and the
    // registry values that Resolve puts on the workstation.
    HRESULT CreateForm(Ptr<IPersistMessage>& form) {
        EXPECT_EQ(Install(m_spec), S_OK);
        Ptr<IMAPIFormInfo> info = Resolve(kTestFormClass);
        if (!info)
            return E_FAIL;
        return m_manager->CreateForm(0, MAPI_DIALOG, info.Get(), IID_IPersistMessage,
                                     reinterpret_cast<void**>(form.Out()));
    }

    // Waits for a subject to arrive in John's Inbox.
    bool Arrives(const std::string& subject) {
        // Looks every 20 milliseconds for up to 10 seconds, so a test goes on as soon as the mail
        // is there and fails only after the full wait.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            for (const std::string& seen : Subjects(m_inbox.Get()))
                if (seen == subject)
                    return true;
        }
        return false;
    }

    FormSpec m_spec;
    Ptr<IMsgStore> m_store;
    Ptr<IMAPIFolder> m_inbox;
    Ptr<IMAPIFolder> m_outbox;
};

TEST_F(CreatedForms, TheFormRunsInItsOwnProcessAndWhatItWritesGoesOutWithTheMessage) {
    Ptr<IPersistMessage> persist;
    ASSERT_EQ(CreateForm(persist), S_OK);
    Ptr<IMAPIForm> form;
    ASSERT_EQ(persist->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(form.Out())), S_OK);
    CLSID clsid{};
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid.Data4[7], 0x99);
    auto sink = Ptr<ViewSink>(new ViewSink);
    ULONG_PTR connection = 0;
    // The sink must be connected before InitNew, since the form reports its first events during
    // that call.
    ASSERT_EQ(form->Advise(sink.Get(), &connection), S_OK);
    // The window number 4711 is passed to the other process and comes back in the body of the
    // delivered message below.
    EXPECT_EQ(form->DoVerb(EXCHIVERB_OPEN, nullptr, 4711, nullptr), S_OK);

    Ptr<IMessage> message;
    ASSERT_EQ(m_outbox->CreateMessage(nullptr, 0, message.Out()), S_OK);
    auto site = Ptr<ClientSite>(new ClientSite(m_session.Get(), m_outbox.Get(), message.Get()));
    // The form asks for the session, reads the user through it, writes the message and has the
    // site submit it, all while this call waits.
    ASSERT_EQ(persist->InitNew(site.Get(), message.Get()), S_OK);
    // Both events are already recorded when InitNew returns, so no waiting is needed here.
    EXPECT_EQ(sink->events, (std::vector<std::string>{"new message", "submitted"}));
    ASSERT_TRUE(Arrives("Request from John Doe"));
    Ptr<IMessage> arrived = FirstMessage(m_inbox.Get());
    // Asks for the body alone, in a tag array with room for exactly one tag.
    SizedSPropTagArray(1, tags) = {1, {PR_BODY}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(arrived->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    EXPECT_EQ(TextIn(raw, count, PR_BODY), "host window 4711");

    ASSERT_EQ(form->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
    // The form announces its end to the sink before ShutdownForm returns.
    EXPECT_EQ(sink->events.back(), "shutdown");
}

TEST_F(CreatedForms, AFormLoadedOnAMessageIsCalledBackWhileItWaitsForANewMessage) {
    Ptr<IPersistMessage> persist;
    ASSERT_EQ(CreateForm(persist), S_OK);
    Ptr<IMessage> request;
    ASSERT_EQ(m_inbox->CreateMessage(nullptr, 0, request.Out()), S_OK);
    SPropValue subject = Text(PR_SUBJECT, "the request");
    ASSERT_EQ(request->SetProps(1, &subject, nullptr), S_OK);
    // Keeps the saved message open for reading and writing, since the same object is handed to the
    // form next.
    ASSERT_EQ(request->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    auto site = Ptr<ClientSite>(new ClientSite(m_session.Get(), m_outbox.Get(), request.Get()));
    ASSERT_EQ(persist->Load(site.Get(), request.Get(), 0, 0), S_OK);
    // The site asked the form for its class while the form was waiting in NewMessage. A success
    // shows that such a nested call gets through and does not block.
    EXPECT_EQ(site->formClass, S_OK);
    EXPECT_EQ(site->formClsid.Data4[7], 0x99);
    EXPECT_TRUE(site->deleted);
    EXPECT_TRUE(Arrives("Answer to the request"));
    Ptr<IMAPIForm> form;
    ASSERT_EQ(persist->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(form.Out())), S_OK);
    EXPECT_EQ(form->ShutdownForm(SAVEOPTS_NOSAVE), S_OK);
}

TEST_F(CreatedForms, AFormProgramThatEndsBeforeRegisteringFailsTheCreation) {
    // The mode travels as an ordinary registration, Registry17 after the 14 defaults, and reaches
    // the workstation when the class is resolved.
    m_spec.registrations.emplace_back("Mode", "exit-at-once");
    Ptr<IPersistMessage> persist;
    HRESULT result = CreateForm(persist);
    // Installing and resolving succeed, so this result comes from starting the program. No form
    // pointer may be handed out with it.
    EXPECT_EQ(result, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(persist);
    EXPECT_TRUE(Contains(LastError(m_manager.Get(), result), "could not be started"));
}

TEST_F(CreatedForms, RefusesWhatItCannotStart) {
    Ptr<IPersistMessage> persist;
    EXPECT_EQ(m_manager->CreateForm(0, MAPI_DIALOG, nullptr, IID_IPersistMessage,
                                    reinterpret_cast<void**>(persist.Out())),
              MAPI_E_INVALID_PARAMETER);
    // Here the output pointer is null as well, and the call must refuse it without writing through
    // it.
    EXPECT_EQ(m_manager->CreateForm(0, 0, nullptr, IID_IPersistMessage, nullptr),
              MAPI_E_INVALID_PARAMETER);
    // The form is installed and resolved first, so in the last call the flag 0x1 is the only thing
    // wrong.
    ASSERT_EQ(Install(m_spec), S_OK);
    Ptr<IMAPIFormInfo> info = Resolve(kTestFormClass);
    EXPECT_EQ(m_manager->CreateForm(0, 0x1, info.Get(), IID_IPersistMessage,
                                    reinterpret_cast<void**>(persist.Out())),
              MAPI_E_UNKNOWN_FLAGS);
    EXPECT_FALSE(persist);
}

}  // namespace
}  // namespace vl::mapi::testing
