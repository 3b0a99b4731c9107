/*
 * Tests the client's windows, form handling and extensions inside the test's own process. A test
 * registers handlers for the dialogs it expects and then calls DoModal, which runs them while the
 * window is open; the fixture's TearDown fails on automation errors and on handlers left unused.
 * Forms are played by TestFormManager and TestForm, which write each noted call to the shared
 * FormLog and keep the site, message and sink there, so a test can act as the form. Those pointers
 * have to be let go before MAPI is shut down. The extension tests use the world's registry and a
 * built library.
 */
#include "form_host.h"
#include "mail_store.h"
#include "mailclient_resources.h"
#include "main_window.h"
#include "mail_world.h"

#include <com/class_factory.h>
#include <com/ref_counted.h>
#include <directory/directory_builder.h>
#include <mapi/address_book.h>
#include <mapi/form_container.h>
#include <mapi/mailboxes.h>
#include <mapi/memory.h>
#include <mapi/profiles.h>
#include <mapi/property_tags.h>
#include <mfc/automation.h>
#include <mfc/list_controls.h>
#include <mfc/menu.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>
#include <win32/module.h>
#include <win32/registry.h>
#include <mfc/message_box.h>
#include <win32/files.h>
#include <world/builder.h>
#include <world/identity.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace vl::mailclient {
namespace {

using namespace std::chrono_literals;
using vl::com::Ptr;

// These must match the organization, site and aliases in BuildMailWorld, or profiles and mail
// would name mailboxes that do not exist.
constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";

// Lets the window library and the notification thread do their work until done() holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 10s) {
    // The condition is tested before the clock, so one that already holds returns true at once
    // without any events handled. Out of time gives false, not a failure, so callers wrap the call
    // in EXPECT_TRUE.
    auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        // The change notice is posted to the main window and handled on this thread. Sleeping
        // alone would never let the list refresh.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The id must be that of a list box, since the cast is not checked.
std::string ListText(vl::ui::DialogDriver& driver, int id, int index) {
    auto* list = static_cast<CListBox*>(CWnd::FromHandle(driver.Item(id)));
    CString text;
    list->GetText(index, text);
    return std::string(text);
}

int ListCount(vl::ui::DialogDriver& driver, int id) {
    return static_cast<CListBox*>(CWnd::FromHandle(driver.Item(id)))->GetCount();
}

// What the forms of the tests were asked, in order, and what they were given.
struct FormLog {
    // The order of these entries is what most form tests compare, so a new call logged by TestForm
    // changes their expected lists.
    std::vector<std::string> calls;
    // The three pointers belong to the form used last. The log is a member of the fixture and
    // outlives TearDown's MAPIUninitialize, so tests that fill them reset them first.
    Ptr<IMAPIMessageSite> site;
    Ptr<IMessage> message;
    Ptr<IMAPIViewAdviseSink> sink;
    ULONG_PTR parent = 0;
    // The switches below must be set before the form is started, as TestForm reads them during the
    // calls.
    bool refuseLoad = false;
    bool refuseInitNew = false;
    bool goneOnceShown = false;  // its program ends once it was shown, as when closed at once
};

// An in-process stand-in for a form program, as the client drives one.
class TestForm : public vl::com::RefCounted<IPersistMessage, IMAPIForm> {
public:
    // The form keeps only a reference to the log, so the log must outlive every form made on it.
    explicit TestForm(FormLog& log) : m_log(log) {}

    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT GetClassID(LPCLSID) override { return S_OK; }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(LPMAPIMESSAGESITE site, LPMESSAGE message) override {
        // Logged before the refusal, so a test sees the attempt. A refused form stores no site or
        // message.
        m_log.calls.push_back("InitNew");
        if (m_log.refuseInitNew)
            return E_FAIL;
        // The form goes on using the site and message after this call returns, so both are kept in
        // the log.
        m_log.site = Ptr<IMAPIMessageSite>::Share(site);
        m_log.message = Ptr<IMessage>::Share(message);
        return S_OK;
    }
    HRESULT Load(LPMAPIMESSAGESITE site, LPMESSAGE message, ULONG, ULONG) override {
        m_log.calls.push_back("Load");
        if (m_log.refuseLoad)
            return E_FAIL;
        m_log.site = Ptr<IMAPIMessageSite>::Share(site);
        m_log.message = Ptr<IMessage>::Share(message);
        return S_OK;
    }
    HRESULT Save(LPMESSAGE, ULONG) override { return S_OK; }
    HRESULT SaveCompleted(LPMESSAGE) override { return S_OK; }
    HRESULT HandsOffMessage() override { return S_OK; }
    HRESULT SetViewContext(LPMAPIVIEWCONTEXT view) override {
        // A null view is logged differently, to tell taking the view away from setting one.
        m_log.calls.push_back(view ? "SetViewContext" : "SetViewContext(none)");
        // RPC_E_DISCONNECTED is what COM reports when the process behind an object has gone, so
        // this plays a form closed the moment it appeared.
        return m_log.goneOnceShown ? RPC_E_DISCONNECTED : S_OK;
    }
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT* view) override {
        *view = nullptr;
        return S_OK;
    }
    HRESULT ShutdownForm(ULONG) override {
        m_log.calls.push_back("ShutdownForm");
        // Tells the client that the form has ended, as a real one does, so that the client stops
        // counting it as open. The sink itself stays in the log for the test to release.
        if (m_log.sink)
            m_log.sink->OnShutdown();
        m_log.site.Reset();
        m_log.message.Reset();
        return S_OK;
    }
    HRESULT DoVerb(LONG verb, LPMAPIVIEWCONTEXT view, ULONG_PTR parent, LPCRECT) override {
        // The entry tells whether a view came along: "DoVerb 0" without one and "DoVerb 0 with
        // view" are separate steps when composing.
        m_log.calls.push_back(std::string("DoVerb ") + std::to_string(verb) +
                              (view ? " with view" : ""));
        // Kept so that a test can check which window the client named as the form's parent.
        m_log.parent = parent;
        return S_OK;
    }
    HRESULT Advise(LPMAPIVIEWADVISESINK sink, ULONG_PTR* connection) override {
        m_log.calls.push_back("Advise");
        // The sink is the client's end of the connection. Tests call OnShutdown and OnSubmitted on
        // it to play what the form would report.
        m_log.sink = Ptr<IMAPIViewAdviseSink>::Share(sink);
        *connection = 1;
        return S_OK;
    }
    HRESULT Unadvise(ULONG_PTR) override { return S_OK; }

private:
    FormLog& m_log;
};

// A form manager that knows the forms of a few classes and starts TestForms for them.
class TestFormManager : public vl::com::RefCounted<IMAPIFormMgr> {
public:
    TestFormManager(FormLog& log, std::vector<std::string> classes)
        : m_log(log), m_classes(std::move(classes)) {}

    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT ResolveMessageClass(LPCSTR messageClass, ULONG flags, LPMAPIFOLDER,
                                LPMAPIFORMINFO* result) override {
        // The flags are logged as a decimal number. They tell the two uses apart: 0 when a message
        // is opened, 32 when one is composed.
        m_log.calls.push_back("Resolve " + std::string(messageClass) + " " + std::to_string(flags));
        *result = nullptr;
        // A known class succeeds with a null form info, which is enough here because CreateForm
        // below ignores that argument. Classes must match exactly.
        for (const auto& known : m_classes)
            if (known == messageClass)
                return S_OK;
        return MAPI_E_NOT_FOUND;
    }
    HRESULT CreateForm(ULONG_PTR, ULONG flags, LPMAPIFORMINFO, REFIID iid, LPVOID* form) override {
        m_log.calls.push_back("CreateForm " + std::to_string(flags));
        // The caller gets its own reference from QueryInterface. The local pointer then drops its
        // one, and the form lives as long as the client holds it.
        Ptr<TestForm> created(new TestForm(m_log));
        return created->QueryInterface(iid, form);
    }
    HRESULT OpenFormContainer(HFRMREG, LPUNKNOWN, LPMAPIFORMCONTAINER*) override {
        return MAPI_E_NO_SUPPORT;
    }

private:
    FormLog& m_log;
    std::vector<std::string> m_classes;
};

// John Doe's workstation WKS1 with his profile "Mail", and Alice Smith who writes to him. Runs
// under automation: a window no script drives, or a message box nobody expected, fails.
class MailClientTest : public ::testing::Test {
protected:
    // MAPI is initialized after the world is built, and the profile is created once the identity
    // is John's. The logon is left to the tests, since some place things in the world first.
    void SetUp() override {
        m_world.emplace();
        BuildMailWorld(*m_world);
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        m_identity.emplace("WKS1", "ACME\\jdoe");
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Mail", kJdoe, "EXSRV1"), S_OK);
    }

    void TearDown() override {
        // Both lists must be empty: the first holds what went wrong under automation, the second
        // what was registered but never came up. A test that registers a dialog handler therefore
        // also claims that the dialog opens.
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        // The store holds MAPI objects, so it goes before MAPIUninitialize. The identity and the
        // world come last, as everything above still works within them.
        m_store.reset();
        MAPIUninitialize();
        m_identity.reset();
        m_world.reset();
    }

    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return nothing. It fills m_store, which Place and Publish need, so they must come after it.
    MailStore& LogOn() {
        EXPECT_EQ(MailStore::LogOn(nullptr, "Mail", m_store), S_OK);
        return *m_store;
    }

    // A failed ASSERT leaves only this helper, not the test that called it. The sender is always
    // Alice and the recipient John.
    static void Send(const char* subject, const char* body = "") {
        ASSERT_EQ(vl::mapi::SendPlainMail({kAsmith, {kJdoe}, subject, body}), S_OK);
    }

    // A message saved straight into John's Inbox, of any class.
    void Place(const char* messageClass, const char* subject) {
        Ptr<IMAPIFolder> inbox;
        ASSERT_EQ(m_store->OpenFolder(m_store->InboxId(), inbox), S_OK);
        Ptr<IMessage> message;
        ASSERT_EQ(inbox->CreateMessage(nullptr, 0, message.Out()), S_OK);
        // Property values carry plain char pointers, hence the casts. SetProps only reads them.
        SPropValue values[2]{};
        values[0].ulPropTag = PR_MESSAGE_CLASS;
        values[0].Value.lpszA = const_cast<LPSTR>(messageClass);
        values[1].ulPropTag = PR_SUBJECT;
        values[1].Value.lpszA = const_cast<LPSTR>(subject);
        ASSERT_EQ(message->SetProps(2, values, nullptr), S_OK);
        // Without SaveChanges the new message would never appear in the folder.
        ASSERT_EQ(message->SaveChanges(0), S_OK);
    }

    // Publishes a form in the organization forms library, as the service does.
    void Publish(const std::string& messageClass, const std::string& displayName, bool hidden) {
        // Each call writes the same Form.cfg and Form.exe again. InstallForm runs before the next
        // call, so several forms can be published one after another.
        const std::string share = "\\\\EXSRV1\\ADD-INS\\";
        // The file is text and no real program. That suits tests which only list forms, and the
        // one that needs a form that cannot start.
        ASSERT_EQ(win32::WriteWorldFile(share + "Form.exe", "program"), 0u);
        std::string text =
            "[Description]\nMessageClass = " + messageClass +
            "\nClsid = {3C7A52E1-94B0-4D2F-A816-5E0B7D19C2FF}\nDisplayName = " + displayName +
            "\nHidden = " + (hidden ? "1" : "0") +
            "\n\n[Platforms]\nPlatform.1=NTx86\n\n[Platform.NTx86]\nFile1 = " + share +
            "Form.exe\nRegistry1 = LocalServer32 = %d\\Form.exe /f\n";
        ASSERT_EQ(win32::WriteWorldFile(share + "Form.cfg", win32::ToTextMode(text)), 0u);
        Ptr<IMAPIFormMgr> manager;
        ASSERT_EQ(MAPIOpenFormMgr(m_store->Session(), manager.Out()), S_OK);
        Ptr<IMAPIFormContainer> library;
        ASSERT_EQ(manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, library.Out()), S_OK);
        ASSERT_EQ(library->InstallForm(0, 0, (share + "Form.cfg").c_str()), S_OK);
    }

    // The list of classes is copied into the opener, while the log is reached through the fixture.
    // Managers opened later therefore share one log.
    FormManagerOpener Forms(std::vector<std::string> classes) {
        return [this, classes](IMAPISession*, LPMAPIFORMMGR* manager) {
            *manager = new TestFormManager(m_forms, classes);
            return S_OK;
        };
    }

    std::optional<world::TemporaryWorld> m_world;
    std::optional<world::ScopedIdentity> m_identity;
    std::unique_ptr<MailStore> m_store;
    FormLog m_forms;
    vl::ui::Automation m_automation;
};

TEST(MessageLineTest, NamesTheClassOnlyOfMailThatIsNotPlain) {
    struct Case {
        MessageRow row;
        std::string line;
    };
    // The marker is "* " for unread and two spaces for read, so the names line up. An empty class
    // counts as plain mail like IPM.Note. Other classes follow in brackets after two spaces, and
    // an empty sender or subject gets a text in its place.
    const Case cases[] = {
        {{{}, "KS Vellora (West)", "Request for changes processed", "", false},
         "* KS Vellora (West) - Request for changes processed"},
        {{{}, "Alice Smith", "Lunch", "IPM.Note", true}, "  Alice Smith - Lunch"},
        {{{}, "KS Vellora (West)", "Authorize", "IPM.VLAFormWest", false},
         "* KS Vellora (West) - Authorize  [IPM.VLAFormWest]"},
        {{{}, "", "", "REPORT.IPM.Note.NDR", true},
         "  (unknown sender) - (no subject)  [REPORT.IPM.Note.NDR]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageLine(c.row), c.line) << c.row.messageClass;
}

TEST_F(MailClientTest, TheMainWindowShowsTheFoldersAndNewMailWithoutARestart) {
    // Sent before the window exists, so it tests the first listing. "After", sent below with the
    // window open, tests the live update.
    Send("Before");
    CMainWindow main(LogOn());
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        EXPECT_EQ(window.Caption(), "Mail - John Doe");
        ASSERT_EQ(ListCount(window, IDC_FOLDERS), 4);
        EXPECT_EQ(ListText(window, IDC_FOLDERS, 0), "Inbox");
        EXPECT_EQ(ListText(window, IDC_FOLDERS, 2), "Sent Items");
        ASSERT_EQ(ListCount(window, IDC_MESSAGES), 1);
        EXPECT_EQ(ListText(window, IDC_MESSAGES, 0), "* Alice Smith - Before");
        Send("After");
        // Messages() is the window's own copy of the rows. The list box and the status line are
        // compared after it, to show that all three are refreshed together.
        EXPECT_TRUE(PumpUntil([&] { return main.Messages().size() == 2; }));
        EXPECT_EQ(ListCount(window, IDC_MESSAGES), 2);
        EXPECT_EQ(window.Text(IDC_STATUS), "2 messages, 2 unread");
        // Another folder shows its own messages; back in the Inbox both are there.
        window.Choose(IDC_FOLDERS, "Sent Items");
        // The Sent Items folder is empty since Alice, not John, sent both messages.
        EXPECT_EQ(ListCount(window, IDC_MESSAGES), 0);
        window.Choose(IDC_FOLDERS, "Inbox");
        EXPECT_EQ(ListCount(window, IDC_MESSAGES), 2);
        window.Click(IDCANCEL);
    });
    EXPECT_EQ(main.DoModal(), IDCANCEL);
}

TEST_F(MailClientTest, PlainMailOpensInTheReadWindowAndIsReadAfterwards) {
    Send("Hello John", "Line one\nLine two");
    // The manager knows no class at all. It is there to be left alone, which the empty log at the
    // end proves.
    CMainWindow main(LogOn(), Forms({}));
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        // The click opens the modal read window, so it returns only after the IDD_READ handler
        // below has closed it. The line then shows two spaces in place of the asterisk, as the
        // message is now read.
        window.Click(IDC_OPEN);
        EXPECT_EQ(ListText(window, IDC_MESSAGES, 0), "  Alice Smith - Hello John");
        EXPECT_EQ(window.Text(IDC_STATUS), "1 messages, 0 unread");
        window.Click(IDCANCEL);
    });
    m_automation.OnDialog(IDD_READ, [&](vl::ui::DialogDriver& read) {
        EXPECT_EQ(read.Caption(), "Hello John");
        EXPECT_EQ(read.Text(IDC_FROM), "Alice Smith");
        EXPECT_EQ(read.Text(IDC_TO), "John Doe");
        EXPECT_EQ(read.Text(IDC_CLASS), "IPM.Note");
        // The message was sent with a bare line feed. The window adds the carriage return, as an
        // edit control needs it to break the line.
        EXPECT_EQ(read.Text(IDC_BODY), "Line one\r\nLine two");
        read.Click(IDCANCEL);
    });
    main.DoModal();
    // Plain mail never asks the form manager.
    EXPECT_EQ(m_forms.calls, std::vector<std::string>{});
}

TEST_F(MailClientTest, ClassesWithoutAPublishedFormAndReportsShowInTheReadWindow) {
    struct Case {
        const char* messageClass;
        bool asksForAForm;
    };
    // Both cases end in the read window, by different ways: the report goes there directly, while
    // the unknown class is first looked up and not found.
    const Case cases[] = {{"REPORT.IPM.Note.NDR", false}, {"IPM.Unknown", true}};
    LogOn();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.messageClass);
        m_forms.calls.clear();
        Place(test.messageClass, "Odd");
        // The manager knows another class, so the lookup of IPM.Unknown really fails by name and
        // not because the manager has nothing.
        CMainWindow main(*m_store, Forms({"IPM.Other"}));
        m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
            window.Click(IDC_OPEN);
            window.Click(IDCANCEL);
        });
        m_automation.OnDialog(IDD_READ, [&](vl::ui::DialogDriver& read) {
            EXPECT_EQ(read.Text(IDC_CLASS), test.messageClass);
            read.Click(IDCANCEL);
        });
        main.DoModal();
        // For IPM.Unknown the log holds "Resolve IPM.Unknown 0" and nothing more, as no form is
        // created after a failed lookup. For the report it stays empty.
        std::vector<std::string> expected;
        if (test.asksForAForm)
            expected.push_back(std::string("Resolve ") + test.messageClass + " 0");
        EXPECT_EQ(m_forms.calls, expected);
        // The next case finds its message first.
        Ptr<IMAPIFolder> inbox;
        ASSERT_EQ(m_store->OpenFolder(m_store->InboxId(), inbox), S_OK);
        MessageList list;
        ASSERT_EQ(list.Open(inbox.Get()), S_OK);
        for (const auto& row : list.Rows()) {
            // The id only points at the row's bytes, so the list must stay alive until
            // DeleteMessages has returned.
            SBinary id{static_cast<ULONG>(row.entryId.size()),
                       const_cast<BYTE*>(row.entryId.data())};
            ENTRYLIST entries{1, &id};
            ASSERT_EQ(inbox->DeleteMessages(&entries, 0, nullptr, 0), S_OK);
        }
    }
}

TEST_F(MailClientTest, ACustomClassOpensInItsFormWhoseSiteServesTheSessionAndDeletesTheMessage) {
    LogOn();
    Place("IPM.Custom", "Custom one");
    CMainWindow main(*m_store, Forms({"IPM.Custom"}));
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        window.Click(IDC_OPEN);
        // The order is part of the rule: the sink is connected before the form gets its message,
        // so no report of the form is lost, and the form is shown last.
        EXPECT_EQ(m_forms.calls,
                  (std::vector<std::string>{"Resolve IPM.Custom 0", "CreateForm 0", "Advise",
                                            "Load", "SetViewContext", "DoVerb 0 with view"}));
        EXPECT_EQ(m_forms.parent, reinterpret_cast<ULONG_PTR>(window.Window()));
        ASSERT_TRUE(m_forms.site);
        Ptr<IMAPISession> session;
        ASSERT_EQ(m_forms.site->GetSession(session.Out()), S_OK);
        // The very same session object is handed out, not a second logon.
        EXPECT_EQ(session.Get(), m_store->Session());
        EXPECT_EQ(m_forms.site->GetSession(nullptr), MAPI_E_INVALID_PARAMETER);
        // Deleting through the site must also reach the open window, which is why the list is
        // pumped until it is empty.
        ASSERT_EQ(m_forms.site->DeleteMessage(nullptr, nullptr), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return main.Messages().empty(); }));
        EXPECT_EQ(ListCount(window, IDC_MESSAGES), 0);
        // The site's message is gone: it cannot be deleted or sent again.
        EXPECT_EQ(m_forms.site->DeleteMessage(nullptr, nullptr), MAPI_E_INVALID_PARAMETER);
        EXPECT_EQ(m_forms.site->SubmitMessage(0), MAPI_E_INVALID_PARAMETER);
        // The test plays the form here and lets go of what it was given, as a form does when it
        // closes. The sink is kept for the report below.
        m_forms.site.Reset();
        m_forms.message.Reset();
        // The client stays while its form is open: closing only hides the window, which ends
        // once the form reports its shutdown.
        window.Click(IDCANCEL);
        EXPECT_TRUE(::IsWindowVisible(window.Window()) == FALSE);
        // Stands for the form's own closing. Only now may the hidden window end and DoModal
        // return.
        m_forms.sink->OnShutdown();
        m_forms.sink.Reset();
        window.Wait();
    });
    EXPECT_EQ(main.DoModal(), IDCANCEL);
}

TEST_F(MailClientTest, AFormThatRefusesItsMessageIsShutDownAndNothingElseOpens) {
    LogOn();
    Place("IPM.Custom", "Refused");
    // Set before the click, because Load runs within it.
    m_forms.refuseLoad = true;
    CMainWindow main(*m_store, Forms({"IPM.Custom"}));
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        window.Click(IDC_OPEN);
        window.Click(IDCANCEL);
    });
    main.DoModal();
    // Neither SetViewContext nor DoVerb follows the refusal. No read window opens in its place
    // either, as automation would fail on a window without a handler. ShutdownForm reports back
    // through the sink, so no form is left to hold the main window open.
    EXPECT_EQ(m_forms.calls, (std::vector<std::string>{"Resolve IPM.Custom 0", "CreateForm 0",
                                                       "Advise", "Load", "ShutdownForm"}));
    m_forms.sink.Reset();
}

TEST_F(MailClientTest, AComposedFormGetsANewMessageOfItsClassAndItsSubmissionLeavesNoCopy) {
    LogOn();
    int changes = 0;
    // FormHost is used without a main window here. The counter takes the place of the list refresh
    // that it asks for.
    FormHost host(
        *m_store, [&] { ++changes; }, Forms({"IPM.Custom"}));
    ASSERT_EQ(host.ComposeInForm(nullptr, "IPM.Custom"), S_OK);
    // Composing differs from opening in its flags, in the extra DoVerb without a view before
    // Advise, and in InitNew in place of Load.
    EXPECT_EQ(m_forms.calls, (std::vector<std::string>{"Resolve IPM.Custom 32", "CreateForm 8",
                                                       "DoVerb 0", "Advise", "InitNew",
                                                       "SetViewContext", "DoVerb 0 with view"}));
    ASSERT_TRUE(m_forms.message);
    // The macro declares an array of one tag under its own type, hence the cast in GetProps. The
    // class must already be on the message before the form writes anything.
    SizedSPropTagArray(1, tags) = {1, {PR_MESSAGE_CLASS}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(
        m_forms.message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
        S_OK);
    EXPECT_STREQ(values[0].Value.lpszA, "IPM.Custom");
    // GetProps allocated the values, so the caller frees them, and only after the text in them has
    // been compared.
    MAPIFreeBuffer(values);

    // The form writes its message as a request form does and has the site send it.
    Ptr<IAddrBook> book;
    ASSERT_EQ(m_store->Session()->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out()), S_OK);
    LPADRLIST list = nullptr;
    // The list and the recipient's properties are allocated apart, as MAPI requires for address
    // lists: ResolveName may replace the inner array, and FreeProws frees each one by itself.
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<void**>(&list)), S_OK);
    LPSPropValue recipient = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(2 * sizeof(SPropValue), reinterpret_cast<void**>(&recipient)),
              S_OK);
    recipient[0].ulPropTag = PR_DISPLAY_NAME;
    recipient[0].Value.lpszA = const_cast<LPSTR>("Alice Smith");
    recipient[1].ulPropTag = PR_RECIPIENT_TYPE;
    recipient[1].Value.l = MAPI_TO;
    list->cEntries = 1;
    // The entry holds a reserved 0, the count of 2 properties and the array. The count must match
    // what was filled in above.
    list->aEntries[0] = {0, 2, recipient};
    // The display name alone is given. Resolving adds the address that sending needs, so this must
    // come before ModifyRecipients.
    ASSERT_EQ(book->ResolveName(0, 0, nullptr, list), S_OK);
    ASSERT_EQ(m_forms.message->ModifyRecipients(MODRECIP_ADD, list), S_OK);
    FreeProws(reinterpret_cast<LPSRowSet>(list));
    SPropValue props[2]{};
    // This flag is the reason why Sent Items is empty at the end.
    props[0].ulPropTag = PR_DELETE_AFTER_SUBMIT;
    props[0].Value.b = 1;
    props[1].ulPropTag = PR_SUBJECT;
    props[1].Value.lpszA = const_cast<LPSTR>("Composed");
    ASSERT_EQ(m_forms.message->SetProps(2, props, nullptr), S_OK);

    // The form may ask its site for yet another message, in the Outbox.
    Ptr<IMessage> another;
    Ptr<IMAPIMessageSite> anotherSite;
    Ptr<IMAPIViewContext> anotherView;
    // The call must hand out all three: a message, a site of its own and a view. The second call
    // shows that a null message pointer is refused.
    ASSERT_EQ(m_forms.site->NewMessage(0, nullptr, nullptr, another.Out(), anotherSite.Out(),
                                       anotherView.Out()),
              S_OK);
    EXPECT_TRUE(another && anotherSite && anotherView);
    EXPECT_EQ(m_forms.site->NewMessage(0, nullptr, nullptr, nullptr, anotherSite.Out(),
                                       anotherView.Out()),
              MAPI_E_INVALID_PARAMETER);

    // Submitting calls the change callback once, and the form's own report below calls it again,
    // so the counter goes from 0 to 1 to 2.
    ASSERT_EQ(m_forms.site->SubmitMessage(0), S_OK);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(m_forms.sink->OnSubmitted(), S_OK);
    EXPECT_EQ(changes, 2);
    m_forms.site.Reset();
    m_forms.message.Reset();
    m_forms.sink.Reset();

    // Alice's mailbox is read directly, without a logon as her. The class has survived the trip,
    // so her client could open the same form.
    auto received = vl::mapi::ListMailboxMessages(kAsmith, "Inbox");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].subject, "Composed");
    EXPECT_EQ(received[0].messageClass, "IPM.Custom");
    EXPECT_EQ(vl::mapi::ListMailboxMessages(kJdoe, "Sent Items").size(), 0u);
    EXPECT_EQ(vl::mapi::ListMailboxMessages(kJdoe, "Outbox").size(), 0u);
}

TEST_F(MailClientTest, NewFormOffersThePublishedFormsAndComposesInTheChosenOne) {
    LogOn();
    // Published in reverse order and with a hidden one between, so the two rows expected below
    // prove both the sorting and the filter.
    Publish("IPM.Zeta", "Zeta Request", false);
    Publish("IPM.Hidden", "Hidden Form", true);
    Publish("IPM.Alpha", "Alpha Request", false);
    CMainWindow main(*m_store, Forms({"IPM.Zeta", "IPM.Alpha"}));
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        window.Click(IDC_NEW_FORM);
        // The composed form is done at once.
        ASSERT_TRUE(m_forms.sink);
        m_forms.sink->OnShutdown();
        window.Click(IDC_NEW_FORM);
        window.Click(IDCANCEL);
    });
    // The first time the user picks a form; the second time he thinks better of it.
    m_automation.OnDialog(IDD_NEW_FORM, [&](vl::ui::DialogDriver& dialog) {
        // Alpha comes first and is selected from the start, so its class shows before anything is
        // chosen. Choosing Zeta then has to change it.
        ASSERT_EQ(ListCount(dialog, IDC_FORM_LIST), 2);
        EXPECT_EQ(ListText(dialog, IDC_FORM_LIST, 0), "Alpha Request");
        EXPECT_EQ(ListText(dialog, IDC_FORM_LIST, 1), "Zeta Request");
        EXPECT_EQ(dialog.Text(IDC_FORM_CLASS), "IPM.Alpha");
        dialog.Choose(IDC_FORM_LIST, "Zeta Request");
        EXPECT_EQ(dialog.Text(IDC_FORM_CLASS), "IPM.Zeta");
        dialog.Click(IDOK);
    });
    // The handlers for one dialog are used in the order they were registered, so this one meets
    // the second click.
    m_automation.OnDialog(IDD_NEW_FORM,
                          [&](vl::ui::DialogDriver& dialog) { dialog.Click(IDCANCEL); });
    main.DoModal();
    ASSERT_FALSE(m_forms.calls.empty());
    // Only the first dialog led to a form. Had the cancelled one started another, the log would
    // not begin and end as one single run for IPM.Zeta does.
    EXPECT_EQ(m_forms.calls.front(), "Resolve IPM.Zeta 32");
    EXPECT_EQ(m_forms.calls.back(), "DoVerb 0 with view");
    m_forms.site.Reset();
    m_forms.message.Reset();
    m_forms.sink.Reset();
}

TEST_F(MailClientTest, AFormThatCannotBeStartedIsReportedAndTheClientGoesOn) {
    LogOn();
    Publish("IPM.Alpha", "Alpha Request", false);
    // The real form manager: the form's program is no program, so it cannot be started.
    CMainWindow main(*m_store);
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        window.Click(IDC_NEW_FORM);
        window.Click(IDCANCEL);
    });
    m_automation.OnDialog(IDD_NEW_FORM, [&](vl::ui::DialogDriver& dialog) { dialog.Click(IDOK); });
    // Text and caption are left open, as the text ends in an error code. Its start is checked on
    // the recorded box further down, up to the bracket before the code.
    m_automation.ExpectMessageBox({.text = std::nullopt,
                                   .caption = std::nullopt,
                                   .buttons = MB_OK,
                                   .icon = MB_ICONSTOP,
                                   .answer = IDOK});
    EXPECT_EQ(main.DoModal(), IDCANCEL);
    auto shown = m_automation.MessageBoxesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The form IPM.Alpha could not be opened ("), std::string::npos)
        << shown[0];
}

TEST_F(MailClientTest, AFormClosedAsSoonAsItIsShownIsNoFailure) {
    LogOn();
    Place("IPM.Custom", "Closed at once");
    Ptr<IMAPIFolder> inbox;
    ASSERT_EQ(m_store->OpenFolder(m_store->InboxId(), inbox), S_OK);
    MessageList list;
    list.Open(inbox.Get());
    ASSERT_EQ(list.Rows().size(), 1u);
    Ptr<IMessage> message;
    // Opened once and used by the second case. It is declared before the loop so that it stays
    // valid while the case runs.
    ASSERT_EQ(OpenMessage(inbox.Get(), list.Rows()[0].entryId, message), S_OK);
    struct Case {
        const char* what;
        std::function<HRESULT(FormHost&)> show;
        const char* given;  // how the form got its message
    };
    const Case cases[] = {
        {"composed", [](FormHost& host) { return host.ComposeInForm(nullptr, "IPM.Custom"); },
         "InitNew"},
        {"opened",
         [&](FormHost& host) {
             return host.OpenInForm(nullptr, inbox.Get(), message.Get(), "IPM.Custom");
         },
         "Load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the calls, the pointers and the switches of the case before, so goneOnceShown has
        // to be set after it and not before.
        m_forms = {};
        m_forms.goneOnceShown = true;
        FormHost host(
            *m_store, [] {}, Forms({"IPM.Custom"}));
        // The form answered SetViewContext with RPC_E_DISCONNECTED, yet the result is S_OK: a form
        // that took its message and then went away has done its work.
        EXPECT_EQ(c.show(host), S_OK);
        ASSERT_GE(m_forms.calls.size(), 2u);
        // The call before the last tells how the form got its message. As SetViewContext is the
        // last, no DoVerb and no ShutdownForm went to a form that has gone.
        EXPECT_EQ(m_forms.calls[m_forms.calls.size() - 2], c.given);
        EXPECT_EQ(m_forms.calls.back(), "SetViewContext");
        m_forms.sink.Reset();
        m_forms.site.Reset();
        m_forms.message.Reset();
    }
}

TEST_F(MailClientTest, AFormThatRefusesANewMessageIsShutDownSoThatItsProgramEnds) {
    LogOn();
    m_forms.refuseInitNew = true;
    FormHost host(
        *m_store, [] {}, Forms({"IPM.Custom"}));
    // The form's own error comes back unchanged, so the caller can report it.
    EXPECT_EQ(host.ComposeInForm(nullptr, "IPM.Custom"), E_FAIL);
    // Unlike a form that has gone, this one still runs, so it is told to shut down. Without that
    // its program would stay behind with nothing to show.
    EXPECT_EQ(m_forms.calls,
              (std::vector<std::string>{"Resolve IPM.Custom 32", "CreateForm 8", "DoVerb 0",
                                        "Advise", "InitNew", "ShutdownForm"}));
    m_forms.sink.Reset();
    // The message the form refused was never saved: the Outbox stays empty.
    EXPECT_EQ(vl::mapi::ListMailboxMessages(kJdoe, "Outbox").size(), 0u);
}

TEST_F(MailClientTest, AFormManagerFailureOnOpeningIsReported) {
    LogOn();
    Place("IPM.Custom", "Custom one");
    // The opener itself fails, before any class is looked up. This is an error to show, unlike a
    // class without a form, which falls back to the read window.
    CMainWindow main(*m_store, [](IMAPISession*, LPMAPIFORMMGR* manager) {
        *manager = nullptr;
        return MAPI_E_NOT_ENOUGH_MEMORY;
    });
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        window.Click(IDC_OPEN);
        window.Click(IDCANCEL);
    });
    // The box shows the result in hex: MAPI_E_NOT_ENOUGH_MEMORY is 8007000E.
    m_automation.ExpectMessageBox({.text = std::string("The form IPM.Custom could not be opened "
                                                       "(8007000E)."),
                                   .caption = std::nullopt,
                                   .buttons = MB_OK,
                                   .icon = MB_ICONSTOP,
                                   .answer = IDOK});
    main.DoModal();
}

TEST_F(MailClientTest, ALaterWindowOnTheSameLogonStillSeesNewMail) {
    LogOn();
    for (const char* subject : {"First", "Second"}) {
        SCOPED_TRACE(subject);
        CMainWindow main(*m_store);
        m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
            // Counted inside each window: 0 in the first round and 1 in the second, where "First"
            // is still in the Inbox. Waiting for one more tests the notice and not the first
            // listing.
            std::size_t before = main.Messages().size();
            Send(subject);
            EXPECT_TRUE(PumpUntil([&] { return main.Messages().size() == before + 1; }));
            window.Click(IDCANCEL);
        });
        main.DoModal();
    }
}

TEST_F(MailClientTest, ComposingAClassThatIsNotPublishedFails) {
    LogOn();
    FormHost host(
        *m_store, [] {}, Forms({}));
    EXPECT_EQ(host.ComposeInForm(nullptr, "IPM.Missing"), MAPI_E_NOT_FOUND);
    // The log stops at the lookup: no form is created for a class that was not found.
    EXPECT_EQ(m_forms.calls, std::vector<std::string>{"Resolve IPM.Missing 32"});
}

TEST(ExtensionRegistrationTest, ReadsTheFieldsOfThisVersionOnly) {
    struct Case {
        std::string value;
        bool valid;
        std::string path;
        int ordinal;
        std::string contexts;
    };
    // The fields are version, path, ordinal and contexts, separated by semicolons, and a further
    // one is ignored. The version must be 4.0, the path must not be empty, and the ordinal must be
    // a number from 1 that fits an export ordinal, so 0, x1 and 70000 are refused. Contexts may be
    // missing.
    const Case cases[] = {
        {"4.0;C:\\WINNT\\system32\\VLClient.dll;1;01;1", true, "C:\\WINNT\\system32\\VLClient.dll",
         1, "01"},
        {"4.0;C:\\A.dll;7", true, "C:\\A.dll", 7, ""},
        {"5.0;C:\\A.dll;1;01", false, "", 0, ""},
        {"4.0;;1;01", false, "", 0, ""},
        {"4.0;C:\\A.dll;;01", false, "", 0, ""},
        {"4.0;C:\\A.dll;x1;01", false, "", 0, ""},
        {"4.0;C:\\A.dll;0;01", false, "", 0, ""},
        {"4.0;C:\\A.dll;70000;01", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        auto entry = ParseRegistration({"Name", c.value});
        // An assertion, as the fields below can only be read when there is an entry. A refused
        // value that was meant to be refused goes on to the next case.
        ASSERT_EQ(entry.has_value(), c.valid) << c.value;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, "Name");
        EXPECT_EQ(entry->path, c.path);
        EXPECT_EQ(entry->ordinal, c.ordinal);
        EXPECT_EQ(entry->contexts, c.contexts);
    }
    // "01": the viewer only; no map: every context.
    ExtensionEntry viewer{"V", "C:\\A.dll", 1, "01"};
    // Each character of the map answers for one context, in order: "0" leaves out the session, "1"
    // takes the viewer, and the remote viewer lies past the end and so counts as no. Context 0 has
    // no place in the map.
    EXPECT_FALSE(TakesPart(viewer, EECONTEXT_SESSION));
    EXPECT_TRUE(TakesPart(viewer, EECONTEXT_VIEWER));
    EXPECT_FALSE(TakesPart(viewer, EECONTEXT_REMOTEVIEWER));
    EXPECT_FALSE(TakesPart(viewer, 0));
    EXPECT_TRUE(TakesPart({"A", "C:\\A.dll", 1, ""}, EECONTEXT_SENDNOTEMESSAGE));
}

namespace {

constexpr const char* kExtensionsKey = "HKLM\\Software\\Microsoft\\Exchange\\Client\\Extensions";

// Writes to WKS1, the workstation the client runs on. The cache file is not touched, which the
// cache test relies on.
void Register(const std::string& name, const std::string& value) {
    win32::WriteRegistryValue("WKS1", kExtensionsKey, name, REG_SZ, win32::RegistryString(value));
}

std::vector<std::string> Names(const std::vector<ExtensionRegistration>& registrations) {
    std::vector<std::string> names;
    for (const ExtensionRegistration& registration : registrations)
        names.push_back(registration.name);
    return names;
}

// Found in the same way as the programs of the build: the folder in VL_BIN_DIR, or else the one
// the running test lies in.
std::filesystem::path BuiltLibrary() {
    const char* bin = std::getenv("VL_BIN_DIR");
    return (bin ? std::filesystem::path(bin)
                : std::filesystem::read_symlink("/proc/self/exe").parent_path()) /
           "VLClient.dll";
}

}  // namespace

TEST_F(MailClientTest, TheCacheOfRegistrationsIsUsedWhileItExistsAndRebuiltWhenItIsGone) {
    const std::string cache = ExtensionCachePath();
    ASSERT_FALSE(cache.empty());
    // There is no cache in a new world, so the first read below must go to the registry and write
    // one.
    ASSERT_EQ(GetFileAttributes(cache.c_str()), INVALID_FILE_ATTRIBUTES);
    Register("First", "4.0;C:\\WINNT\\system32\\First.dll;1;01;1");
    EXPECT_EQ(Names(RegisteredExtensions()), std::vector<std::string>{"First"});
    ASSERT_NE(GetFileAttributes(cache.c_str()), INVALID_FILE_ATTRIBUTES);

    // Added while the cache exists: not seen, and the cache keeps its value as it was.
    Register("Second", "4.0;C:\\WINNT\\system32\\Second.dll;1;01;1");
    // One entry is added and one changed, since a cache could be right about the names and still
    // mix in new values. Both must stay unseen until the file is deleted.
    Register("First", "4.0;C:\\WINNT\\system32\\Changed.dll;1;01;1");
    auto cached = RegisteredExtensions();
    ASSERT_EQ(Names(cached), std::vector<std::string>{"First"});
    EXPECT_EQ(cached[0].value, "4.0;C:\\WINNT\\system32\\First.dll;1;01;1");

    ASSERT_TRUE(DeleteFile(cache.c_str()));
    auto rebuilt = RegisteredExtensions();
    EXPECT_EQ(Names(rebuilt), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(rebuilt[0].value, "4.0;C:\\WINNT\\system32\\Changed.dll;1;01;1");
    // This read comes from the cache just rebuilt, and must give the same names as the read that
    // built it.
    EXPECT_EQ(Names(RegisteredExtensions()), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(MailClientTest, AnExtensionThatCannotBeLoadedIsReportedOnceAndTheClientGoesOn) {
    Register("Gone", "4.0;C:\\WINNT\\system32\\VLGoneOnce.dll;1;01;1");
    // Not of the viewer: never loaded, never reported.
    Register("Session", "4.0;C:\\WINNT\\system32\\VLSessionOnly.dll;1;1;1");
    // One box is expected for two runs. A second report in the second run would be a box nobody
    // expected and fail the test, so the report has to be remembered beyond the window and the
    // logon.
    m_automation.ExpectMessageBox(
        {.text = "The extension Gone (C:\\WINNT\\system32\\VLGoneOnce.dll) could not be loaded: "
                 "error 126. The client goes on without it.",
         .caption = std::nullopt,
         .buttons = MB_OK,
         .icon = MB_ICONEXCLAMATION});
    for (int run = 0; run < 2; ++run) {
        CMainWindow main(LogOn());
        m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
            // The failed extension is not counted and leaves no trace: the Tools menu has only the
            // client's own item and the toolbar no buttons.
            EXPECT_EQ(main.Extensions().Count(), 0u);
            EXPECT_EQ(GetMenuItemCount(main.ToolsMenu()), 1);
            EXPECT_EQ(SendMessage(main.Toolbar(), TB_BUTTONCOUNT, 0, 0), 0);
            window.Click(IDCANCEL);
        });
        EXPECT_EQ(main.DoModal(), IDCANCEL);
        // Ends the logon, so the second run starts from a new one, like a client started again.
        m_store.reset();
    }
}

TEST_F(MailClientTest, TheExtensionAddsItsItemAndButtonAndGoesWithTheWindow) {
    std::string bytes;
    {
        // Read in binary and in a scope of its own, so the file is closed before its bytes are
        // written into the world as the installed library.
        std::ifstream in(BuiltLibrary(), std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(win32::WriteWorldFile("C:\\WINNT\\system32\\VLClient.dll", bytes), 0u);
    Register("Kestrane Vellora", "4.0;C:\\WINNT\\system32\\VLClient.dll;1;01;1");
    // Registered before the main window, and it must be used: TearDown fails if this dialog never
    // comes up during the run.
    m_automation.OnDialog("Vellora Alert", [](vl::ui::DialogDriver& alert) { alert.Click(IDOK); });
    CMainWindow main(LogOn());
    m_automation.OnDialog(IDD_MAIN, [&](vl::ui::DialogDriver& window) {
        EXPECT_EQ(main.Extensions().Count(), 1u);
        EXPECT_NE(GetModuleHandle("VLClient.dll"), nullptr);
        // In use while the window has it: setup cannot replace it now.
        EXPECT_FALSE(DeleteFile("C:\\WINNT\\system32\\VLClient.dll"));
        // The item before Options..., behind a separator of its own.
        HMENU tools = main.ToolsMenu();
        // The three are the extension's item, its separator and the client's Options item, in that
        // order. The client alone has one, as the test before shows.
        ASSERT_EQ(GetMenuItemCount(tools), 3);
        char text[64] = "";
        GetMenuString(tools, 0, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "Request Property Changes...");
        // The number is given out when the extension is loaded, so it is read from the menu and
        // then used to find the button and the help text.
        const UINT command = GetMenuItemID(tools, 0);
        EXPECT_GE(command, kFirstExtensionCommand);
        // GetMenuItemID gives 0 here, which marks the separator, as it has no command.
        EXPECT_EQ(GetMenuItemID(tools, 1), 0u);
        EXPECT_EQ(GetMenuItemID(tools, 2), EECMDID_ToolsOptions);
        ASSERT_EQ(SendMessage(main.Toolbar(), TB_BUTTONCOUNT, 0, 0), 1);
        TBBUTTON button{};
        ASSERT_TRUE(
            SendMessage(main.Toolbar(), TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
        EXPECT_EQ(button.idCommand, static_cast<int>(command));
        EXPECT_TRUE(SendMessage(main.Toolbar(), TB_ISBUTTONENABLED, command, 0));
        // iString holds either an index or a pointer to text, and -1 would mean no text. It must
        // be ruled out before the value is read as a pointer.
        ASSERT_NE(button.iString, -1);
        EXPECT_STREQ(reinterpret_cast<const char*>(button.iString), "Change Properties");
        EXPECT_EQ(main.Extensions().HelpText(command, EECQHT_STATUS),
                  "Request a change for your properties");
        // The next number belongs to no extension, so it gets empty help and is not handled.
        EXPECT_EQ(main.Extensions().HelpText(command + 1, EECQHT_STATUS), "");
        // Not the extension's: the client's own command goes on as before.
        EXPECT_FALSE(main.Extensions().DoCommand(command + 1));
        window.Click(IDCANCEL);
    });
    EXPECT_EQ(main.DoModal(), IDCANCEL);
    // Once the window has ended the extension is released and its library unloaded. Deleting the
    // file, which failed while the window was open, now works, so a setup can replace it.
    EXPECT_EQ(main.Extensions().Count(), 0u);
    EXPECT_EQ(GetModuleHandle("VLClient.dll"), nullptr);
    EXPECT_TRUE(DeleteFile("C:\\WINNT\\system32\\VLClient.dll"));
}

}  // namespace
}  // namespace vl::mailclient
