// Opening a new request form as the mail client does, next to the bare start of the form
// program, over several runs (median and spread).
//
// "Open" is the client's CreateForm + DoVerb + InitNew on a new Outbox message, for the form
// that the organization forms library holds for the default site. It is measured up to two
// points: InitNew returning (the form made its dialog visible inside that call), and the dialog
// shown, which is when the form process's automation script ran its first step on the shown
// dialog: that step writes a screenshot, whose modification time is taken (it includes writing
// the picture).
// "Bare start" is CoGetClassObject of the same class: the program's process start up to its
// class object registered, which comes after the program logged on to messaging and created
// its (still hidden) dialog, its first window.
#include <com/class_factory.h>
#include <com/ptr.h>
#include <com/ref_counted.h>
#include <com/remoting.h>
#include <edk/store_lookup.h>
#include <forms/form_identifiers.h>
#include <mapi/form_interfaces.h>
#include <mapi/form_manager.h>
#include <mapi/mapi.h>
#include <mapi/profiles.h>
#include <organization/organization_builder.h>
#include <win32/files.h>
#include <world/programs.h>
#include <world/world.h>

#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vl::com::Ptr;
using Clock = std::chrono::system_clock;

// Sets up an organization with a forms library in a temporary world, then times openings of the
// request form and bare starts of its program in turn. OpenForm writes the automation script,
// drives the form through the calls a mail client makes and waits until the program has gone;
// BareStart asks for the class object alone and has the program killed. Each run therefore begins
// with no form program left from the one before. The script file is shared state: the form
// programs find it by VL_UI_SCRIPT, and it has to hold the right steps before a program starts.
// While the bench waits it must serve incoming COM calls, since the form uses objects that live in
// this process.
constexpr int kRuns = 15;
constexpr const char* kShare = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";
constexpr const char* kConfig = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\Form.cfg";
constexpr const char* kMessageClass = "IPM.VLUFormEast";
constexpr const char* kAgentDn = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";

// Ends the process by exit, which does not unwind main: after a failure the temporary folder stays
// on disk.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "form_open_bench: %s failed\n", what);
        std::exit(1);
    }
}
// Success here is an HRESULT that is not negative, so 0 passes. Win32 results, where 0 may mean
// failure, are therefore compared first and go to the bool overload.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "form_open_bench: %s failed (0x%08x)\n", what,
                     static_cast<unsigned>(hr));
        std::exit(1);
    }
}

std::filesystem::path TemporaryFolder() {
    // mkdtemp replaces the six X in place and creates the folder, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vlbench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// The client's side of an open form: the session and the Outbox the message is in.
class ClientSite : public vl::com::RefCounted<IMAPIMessageSite> {
public:
    // Holds plain pointers without a reference of its own, so the session and the message must
    // outlive the site. In OpenForm the message is declared before the site and so is destroyed
    // after it.
    ClientSite(IMAPISession* session, IMessage* message) : m_session(session), m_message(message) {}

    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT GetSession(LPMAPISESSION* session) override {
        // The caller gets a reference of its own and releases it, as COM asks for returned
        // interfaces.
        m_session->AddRef();
        *session = m_session;
        return S_OK;
    }
    HRESULT NewMessage(ULONG, LPMAPIFOLDER, LPPERSISTMESSAGE, LPMESSAGE*, LPMAPIMESSAGESITE*,
                       LPMAPIVIEWCONTEXT*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT, LPCRECT) override { return S_OK; }
    // Sending from the form ends up on the message that OpenForm created in the Outbox.
    HRESULT SubmitMessage(ULONG flags) override { return m_message->SubmitMessage(flags); }

private:
    IMAPISession* m_session;
    IMessage* m_message;
};

Ptr<IMAPIFolder> Outbox(IMAPISession* session) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    Check(vl::edk::FindDefaultStore(session, &size, &id), "finding the store");
    Ptr<IMsgStore> store;
    Check(session->OpenMsgStore(0, size, id, nullptr, MDB_WRITE, store.Out()), "opening the store");
    // The identifier is freed here because the next lookup puts the Outbox's identifier into the
    // same variable.
    MAPIFreeBuffer(id);
    Check(vl::edk::FindOutbox(store.Get(), &size, &id), "finding the Outbox");
    ULONG type = 0;
    Ptr<IMAPIFolder> outbox;
    Check(store->OpenEntry(size, id, nullptr, MAPI_MODIFY, &type,
                           reinterpret_cast<LPUNKNOWN*>(outbox.Out())),
          "opening the Outbox");
    MAPIFreeBuffer(id);
    return outbox;
}

// The text InstallForm reads through kConfig. Its MessageClass is written out and must stay equal
// to kMessageClass, which OpenForm asks for with an exact match; File1 must name the place on the
// share to which main copies the program.
std::string ConfigText() {
    std::string text =
        "[Description]\nMessageClass = IPM.VLUFormEast\n"
        "Clsid = {3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\n"
        "DisplayName = Request For Property Changes (East)\n"
        "Comment = Request For Property Changes (East)\nVersion = 2.0\nHidden = 0\n"
        "\n[Platforms]\nPlatform.1=NTx86\n\n[Platform.NTx86]\nCPU = ix86\n"
        "OSVersion = WinNT3.5\n";
    text += "File1 = " + std::string(kShare) + "VLUForm.exe\n";
    text += "Registry1 = LocalServer32 = %d\\VLUForm.exe /f\n";
    text += "Registry2 = Address = " + std::string(kAgentDn) + "\n";
    text += "Registry3 = Change = " + std::string(30, '1') + "\n";
    text += "Registry4 = Site = East\n";
    return text;
}

// Takes a new look at the world's program table on each call and matches part of the path, so it
// does not matter from which folder the program was started.
bool FormProgramRuns() {
    auto programs = vl::world::World::Current().Read(
        [](vl::world::Db& db) { return vl::world::RunningPrograms(db); });
    return std::any_of(programs.begin(), programs.end(), [](const auto& program) {
        return program.program.find("VLUForm.exe") != std::string::npos;
    });
}

// Serves calls back until no form program is left; a program nobody can reach any more (the
// bare start's) is ended.
void AwaitNoFormProgram(bool end) {
    auto programs = vl::world::World::Current().Read(
        [](vl::world::Db& db) { return vl::world::RunningPrograms(db); });
    // Used after a bare start, whose program was given no form to show and no script to end it.
    // After an opening the script closes the dialog, and the program is left to end by itself.
    if (end)
        for (const auto& program : programs)
            if (program.program.find("VLUForm.exe") != std::string::npos)
                kill(program.pid, SIGKILL);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         FormProgramRuns(); std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        // The program may still call objects of this process while it closes. Without an answer it
        // could hang in such a call and this loop would run into its 30 seconds, which end the
        // bench.
        vl::com::ServePendingCalls();
        Check(std::chrono::steady_clock::now() < deadline, "waiting for the form program's end");
    }
}

Clock::time_point ModificationTime(const std::filesystem::path& file) {
    struct stat status {};
    // A file that cannot be read gives the clock's epoch instead of an error, so the file has to
    // exist before this is called.
    if (stat(file.c_str(), &status) != 0)
        return {};
    // File times count from the Unix epoch, as system_clock does. That is why Clock is the system
    // clock and not the steady one: a time the form program left on disk can be set against one
    // taken here.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Both figures run from the same start, so shownMs contains the time up to InitNew's return and is
// not a further step to be added to it.
struct Opening {
    double initNewMs;
    double shownMs;
};

Opening OpenForm(IMAPISession* session, IMAPIFormMgr* manager, IMAPIFolder* outbox,
                 const std::filesystem::path& script, const std::filesystem::path& shot) {
    // The wait below ends as soon as the file exists; a picture from the previous run would end it
    // at once and give an old time.
    std::filesystem::remove(shot);
    // The stream is a temporary, so the script is written out and closed by the end of this
    // statement, before any form program can read it. The screenshot comes ahead of the step that
    // ends the dialog.
    std::ofstream(script) << "dialog 136\n  screenshot \"" << shot.string() << "\"\n  end 2\n";
    Ptr<IMessage> message;
    Check(outbox->CreateMessage(nullptr, 0, message.Out()), "creating the message");
    auto site = Ptr<ClientSite>(new ClientSite(session, message.Get()));

    // The message and the site exist by now and are not part of the figure; looking up the form by
    // its message class is.
    auto start = Clock::now();
    Ptr<IMAPIFormInfo> info;
    Check(manager->ResolveMessageClass(kMessageClass, MAPIFORM_EXACTMATCH, nullptr, info.Out()),
          "resolving the class");
    Ptr<IPersistMessage> persist;
    Check(manager->CreateForm(0, MAPI_DIALOG, info.Get(), IID_IPersistMessage,
                              reinterpret_cast<void**>(persist.Out())),
          "CreateForm");
    Ptr<IMAPIForm> form;
    Check(persist->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(form.Out())),
          "IMAPIForm");
    Check(form->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), "DoVerb");
    Check(persist->InitNew(site.Get(), message.Get()), "InitNew");
    auto initNew = Clock::now();
    // The polling interval does not enter the result, because the shown time is read from the
    // picture's own modification time. The calls have to be served here too, or the form could
    // wait for this process before its dialog gets as far as the picture.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !std::filesystem::exists(shot);
         std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        vl::com::ServePendingCalls();
        Check(std::chrono::steady_clock::now() < deadline, "waiting for the dialog");
    }
    // The file may exist before its writing ended: the time is taken once it is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto shown = ModificationTime(shot);
    // A COM server in its own process stays up while clients hold its objects, so these references
    // go before the wait for its end.
    form.Reset();
    persist.Reset();
    AwaitNoFormProgram(false);
    auto ms = [&](Clock::time_point end) {
        return std::chrono::duration<double, std::milli>(end - start).count();
    };
    return {ms(initNew), ms(shown)};
}

// The clock stops when the class object has arrived; releasing it and killing the program come
// after that and are not counted. main empties the script beforehand, so the program finds no
// steps to run.
double BareStart() {
    auto start = Clock::now();
    Ptr<IClassFactory> factory;
    Check(CoGetClassObject(vl::forms::CLSID_RequestForm, CLSCTX_LOCAL_SERVER, nullptr,
                           IID_IClassFactory, reinterpret_cast<void**>(factory.Out())),
          "CoGetClassObject");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    factory.Reset();
    AwaitNoFormProgram(true);
    return ms;
}

struct Summary {
    double median, low, high;
};
// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With the
// 15 runs the median is the eighth value, index 7; an even count such as 1, 2, 3, 4 gives the mean
// of the middle two, 2.5.
Summary Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

}  // namespace

int main() {
    // The environment is set before any form program starts, as child processes inherit it. The
    // offscreen platform lets Qt show dialogs on a host without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv(vl::world::kEnvProgram, "C:\\MAIL\\CLIENT.EXE", 1);
    std::filesystem::path folder = TemporaryFolder();
    std::filesystem::path script = folder / "form.script";
    setenv("VL_UI_SCRIPT", script.c_str(), 1);
    // Qt of the form programs would otherwise warn of the missing runtime folder at each start.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::filesystem::create_directory(folder / "runtime");
        // Qt expects the runtime folder to be open to its owner alone and warns about wider
        // permissions.
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    }
    {
        // The block ends the organization and the COM pointers before the folder they work in is
        // deleted.
        vl::organization::OrganizationBuilder acme(folder / "world");
        acme.Site("East").Server("EXSRV1", "East").Workstation("WKS1");
        acme.Account({"boss", "secret", "Barbara Boss"});
        acme.Account({"jdoe", "secret", "John Doe"});
        acme.Mailbox({.site = "East",
                      .alias = "boss",
                      .displayName = "Barbara Boss",
                      .givenName = "Barbara",
                      .surname = "Boss",
                      .server = "EXSRV1",
                      .ntAccount = "ACME\\boss"});
        acme.Mailbox({.site = "East",
                      .alias = "jdoe",
                      .displayName = "John Doe",
                      .givenName = "John",
                      .surname = "Doe",
                      .server = "EXSRV1",
                      .ntAccount = "ACME\\jdoe",
                      .managerDn = acme.RecipientDn("East", "boss"),
                      .attributes = {{"City", "Oslo"}}});
        acme.Mailbox({.site = "East",
                      .alias = "KSVELLORA",
                      .displayName = "KS Vellora (East)",
                      .server = "EXSRV1"});
        acme.World().DefaultMachine("WKS1").DefaultAccount("WKS1", "ACME\\jdoe");

        // CreateDirectory makes one level at a time, so the parent comes first.
        Check(CreateDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN", nullptr) != 0, "the share");
        Check(CreateDirectory(kShare, nullptr) != 0, "the share's folder");
        // Turns the share's path into the place on the host where that file lives, so that the
        // built program can be copied there with ordinary file calls.
        vl::win32::WorldFile program;
        Check(vl::win32::ResolveWorldFile(std::string(kShare) + "VLUForm.exe", program) == 0,
              "the program's place");
        std::filesystem::copy_file(std::filesystem::path(VL_DIST_DIR) / "VLUForm.exe",
                                   program.host);
        Check(vl::win32::WriteWorldFile(kConfig, vl::win32::ToTextMode(ConfigText())) == 0,
              "the configuration");

        Check(MAPIInitialize(nullptr), "MAPIInitialize");
        Check(vl::mapi::CreateMailboxProfile("jdoe", acme.RecipientDn("East", "jdoe"), "EXSRV1"),
              "the profile");
        Ptr<IMAPISession> session;
        // A writable array, because MAPILogonEx takes the profile name as a non-const string.
        char profile[] = "jdoe";
        Check(MAPILogonEx(0, profile, nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL,
                          session.Out()),
              "logon");
        Ptr<IMAPIFormMgr> manager;
        Check(MAPIOpenFormMgr(session.Get(), manager.Out()), "MAPIOpenFormMgr");
        {
            Ptr<IMAPIFormContainer> container;
            Check(manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, container.Out()),
                  "the forms library");
            Check(container->InstallForm(0, MAPIFORM_INSTALL_OVERWRITE, kConfig), "InstallForm");
        }
        Ptr<IMAPIFolder> outbox = Outbox(session.Get());

        // The first opening brings the program to the workstation; it is not counted.
        std::filesystem::path shot = folder / "shown.png";
        OpenForm(session.Get(), manager.Get(), outbox.Get(), script, shot);
        std::vector<double> initNew, shown, bare;
        // Openings and bare starts alternate, so that a slow spell of the machine falls on both
        // and disturbs their ratio less than two separate series would.
        for (int run = 0; run < kRuns; ++run) {
            Opening opening = OpenForm(session.Get(), manager.Get(), outbox.Get(), script, shot);
            initNew.push_back(opening.initNewMs);
            shown.push_back(opening.shownMs);
            // Opening the file for writing empties it. The bare start thus gets no steps and
            // writes no picture; the next OpenForm fills the script again.
            std::ofstream(script) << "";
            bare.push_back(BareStart());
        }

        std::printf("VLUForm.exe, %d runs each (ms: median [min .. max])\n", kRuns);
        auto print = [](const char* what, const std::vector<double>& values) {
            Summary s = Summarize(values);
            std::printf("  %-56s %7.1f  [%7.1f .. %7.1f]\n", what, s.median, s.low, s.high);
        };
        print("open: CreateForm+DoVerb+InitNew, InitNew returned", initNew);
        print("open: CreateForm+DoVerb+InitNew, dialog shown", shown);
        print("bare start: process start to first window (registered)", bare);
        // Compares the medians, so a single slow run has little weight: 300 ms against 200 ms
        // prints 1.50.
        std::printf("  open (shown) / bare start: %.2f\n",
                    Summarize(shown).median / Summarize(bare).median);
        // The figures are out before the teardown, whatever happens in it.
        std::fflush(stdout);

        // Reset by hand because the destructors would run at the end of the block, after
        // MAPIUninitialize.
        outbox.Reset();
        manager.Reset();
        session->Logoff(0, 0, 0);
        session.Reset();
        MAPIUninitialize();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
