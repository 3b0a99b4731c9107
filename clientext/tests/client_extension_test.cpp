// The extension object as the client drives it: entry point, contexts, the menu item, the
// toolbar button, help texts and the command outside and inside the viewer.
#include "extension_fixture.h"

#include <mfc/menu.h>
#include <mfc/message_box.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vl::clientext::testing {

namespace {

// Drives the extension through the same interfaces as the client and checks result codes, the
// menu, the toolbar and the caller's buffers. Most tests make an object, install it in a context
// and then call its commands interface, whose answers depend on that context. The fixture's
// callback plays the client, and its fail flags make single requests fail. A message box is
// announced before the call that shows it.
constexpr ULONG kNoteContext = EECONTEXT_READNOTEMESSAGE;

}  // namespace

TEST_F(ExtensionTest, TheEntryPointMakesANewObjectWithBothInterfacesOnOneCount) {
    com::Ptr<IExchExt> first = NewExtension();
    com::Ptr<IExchExt> second = NewExtension();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());

    // COM identifies an object by its IUnknown pointer, so this one has to equal the pointer of
    // the first interface.
    void* unknown = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(first.Get()));
    void* commands = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IExchExtCommands, &commands), S_OK);
    // Both references count on the one object: two Releases bring it back to the first.
    EXPECT_EQ(static_cast<IExchExtCommands*>(commands)->Release(), 2u);
    // Gives up the reference taken for unknown. The count of 1 that remains is the one held by the
    // smart pointer.
    EXPECT_EQ(first->Release(), 1u);

    // Starts as a non-null value, so the null afterwards shows that the refused query cleared it.
    void* events = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->QueryInterface(IID_IExchExtUserEvents, &events), E_NOINTERFACE);
    EXPECT_EQ(events, nullptr);
}

TEST_F(ExtensionTest, InstallTakesPartInEveryContextButNone) {
    com::Ptr<IExchExt> extension = NewExtension();
    EXPECT_EQ(extension->Install(&m_callback, 0, EE_MODAL), S_FALSE);
    // Runs through the context numbers one by one on a single object, so a repeated Install has to
    // work too.
    for (ULONG context = EECONTEXT_SESSION; context <= EECONTEXT_TASK; ++context)
        EXPECT_EQ(extension->Install(&m_callback, context, EE_MODAL), S_OK) << context;
}

TEST_F(ExtensionTest, ResetToolbarAnswersOnlyForTheStandardToolbarOfTheViewer) {
    struct Case {
        ULONG context;
        ULONG toolbar;
        HRESULT result;
    } cases[] = {{EECONTEXT_VIEWER, EETBID_STANDARD, S_OK},
                 {EECONTEXT_VIEWER, 2, S_FALSE},
                 {kNoteContext, EETBID_STANDARD, S_FALSE},
                 {EECONTEXT_SESSION, EETBID_STANDARD, S_FALSE}};
    for (const Case& c : cases) {
        // ResetToolbar is not told the context, so the answer rests on the one given to Install. A
        // new object for each case keeps them apart.
        com::Ptr<IExchExt> extension = NewExtension();
        extension->Install(&m_callback, c.context, 0);
        EXPECT_EQ(Commands(extension.Get())->ResetToolbar(c.toolbar, 0), c.result)
            << c.context << " " << c.toolbar;
    }
}

TEST_F(ExtensionTest, InstallCommandsPutsTheItemBeforeTheClientsCommandAndTheButtonOnTheToolbar) {
    com::Ptr<IExchExt> extension = NewExtension();
    // The next free command number, 1000 at the start. The extension takes numbers from it and
    // moves it on for whoever comes next.
    UINT base = kCommandBase;
    // Two entries for the standard toolbar with different button positions, 3 and 7, around one
    // for another toolbar. This shows which of them the extension picks.
    std::vector<TBENTRY> entries{{m_callback.toolbar, EETBID_STANDARD, 0, 3},
                                 {nullptr, 2, 0, 0},
                                 {m_callback.toolbar, EETBID_STANDARD, 0, 7}};
    ASSERT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base, &entries), S_OK);

    // Between the client's two commands now stand the new item and a separator, so two menu
    // positions were added but only one command number was used.
    EXPECT_EQ(ToolsMenu(),
              (std::vector<std::string>{"150 Address Book...", "1000 Request Property Changes...",
                                        "-", "154"}));
    EXPECT_EQ(base, kCommandBase + 1);
    // The later of the two standard toolbar entries gets the button.
    EXPECT_EQ(entries[0].itbbBase, 3u);
    // One button was claimed at position 7, so the next free position is 8.
    EXPECT_EQ(entries[2].itbbBase, 8u);
    // The toolbar got one picture, which is the one that the button's iBitmap of 0 below refers
    // to.
    EXPECT_EQ(SendMessage(m_callback.toolbar, TB_GETIMAGECOUNT, 0, 0), 1);

    auto commands = Commands(extension.Get());
    TBBUTTON button{};
    char text[32] = "x";
    // Position 7 is the value itbbBase had before the installation, which is how the client asks
    // for the button.
    EXPECT_EQ(commands->QueryButtonInfo(EETBID_STANDARD, 7, &button, text, sizeof text, 0), S_OK);
    EXPECT_EQ(button.iBitmap, 0);
    EXPECT_EQ(button.idCommand, static_cast<int>(kCommandBase));
    EXPECT_EQ(button.fsState, TBSTATE_ENABLED);
    EXPECT_EQ(button.fsStyle, TBSTYLE_BUTTON);
    EXPECT_EQ(button.iString, -1);
    EXPECT_STREQ(text, "Change Properties");
    // The client adds the button from that record; the toolbar then shows it.
    ASSERT_TRUE(
        SendMessage(m_callback.toolbar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button)));
    // Position 3 belongs to the standard entry that was passed over, so the extension does not
    // claim it.
    EXPECT_EQ(commands->QueryButtonInfo(EETBID_STANDARD, 3, &button, text, sizeof text, 0),
              S_FALSE);
}

TEST_F(ExtensionTest, WithoutAStandardToolbarOnlyTheMenuItemIsInstalled) {
    struct Case {
        std::vector<TBENTRY> entries;
        UINT expectedBase;  // of the last entry afterwards
    };
    // In the first case no entry is for the standard toolbar and the position stays 4. In the
    // second the entry is there but has no window: a position is still claimed, giving 5, although
    // no picture can be added.
    std::vector<Case> cases{{{{nullptr, 2, 0, 4}}, 4}, {{{nullptr, EETBID_STANDARD, 0, 4}}, 5}};
    for (Case& c : cases) {
        com::Ptr<IExchExt> extension = NewExtension();
        UINT base = kCommandBase;
        EXPECT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base, &c.entries), S_OK);
        EXPECT_EQ(c.entries.back().itbbBase, c.expectedBase);
        EXPECT_EQ(SendMessage(m_callback.toolbar, TB_GETIMAGECOUNT, 0, 0), 0);
        // A null buffer of size 0 only asks whether the command belongs to the extension, which
        // shows that it was installed.
        EXPECT_EQ(
            Commands(extension.Get())->QueryHelpText(kCommandBase, EECQHT_TOOLTIP, nullptr, 0),
            S_OK);
        // The passes share one menu, so each clears up after itself. Removing the item at position
        // 1 moves its separator up to that place, and the second call removes it.
        DeleteMenu(m_tools, 1, MF_BYPOSITION);
        DeleteMenu(m_tools, 1, MF_BYPOSITION);
    }
}

TEST_F(ExtensionTest, InstallCommandsInstallsNothingWithoutTheAddressOrTheMenuPosition) {
    struct Case {
        const char* name;
        bool failSession;
        bool failMenuPos;
    } cases[] = {{"no session", true, false}, {"no menu position", false, true}};
    for (const Case& c : cases) {
        // Both flags are set in every pass, so the failure of one case does not reach into the
        // next.
        m_callback.failSession = c.failSession;
        m_callback.failMenuPos = c.failMenuPos;
        com::Ptr<IExchExt> extension = NewExtension();
        UINT base = kCommandBase;
        EXPECT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base), S_FALSE) << c.name;
        // Besides the S_FALSE, nothing may be used up: the command number, the menu and the
        // toolbar's pictures have to be as before.
        EXPECT_EQ(base, kCommandBase) << c.name;
        EXPECT_EQ(ToolsMenu(), (std::vector<std::string>{"150 Address Book...", "154"}));
        EXPECT_EQ(SendMessage(m_callback.toolbar, TB_GETIMAGECOUNT, 0, 0), 0);
    }
}

TEST_F(ExtensionTest, InstallCommandsReportsFailureWhenTheMenuRefusesTheItem) {
    // A menu position past the end: the client's menu takes no item there.
    m_callback.failMenuPos = false;
    // Reports success but hands out a made-up menu handle, so the extension gets past this request
    // and fails only when it inserts the item.
    struct PastTheEnd : TestCallback {
        HRESULT GetMenuPos(ULONG, HMENU* menu, ULONG* min, ULONG* max, ULONG) override {
            *menu = reinterpret_cast<HMENU>(0x7777);
            *min = *max = 0;
            return S_OK;
        }
    } callback;
    // The window, menu and session come from the fixture, so that the steps before the insertion
    // succeed and cannot be the cause of the S_FALSE.
    callback.window = m_callback.window;
    callback.menu = m_callback.menu;
    callback.session = m_session.Get();
    com::Ptr<IExchExt> extension = NewExtension();
    extension->Install(&callback, EECONTEXT_VIEWER, 0);
    UINT base = kCommandBase;
    TBENTRY entry{m_callback.toolbar, EETBID_STANDARD, 0, 3};
    // Called directly, so that this callback is used both for Install and here.
    EXPECT_EQ(Commands(extension.Get())
                  ->InstallCommands(&callback, callback.window, callback.menu, &base, &entry, 1, 0),
              S_FALSE);
    // The item is refused before anything is claimed, so both the command number and the button
    // position stay free for the next extension.
    EXPECT_EQ(base, kCommandBase);
    EXPECT_EQ(entry.itbbBase, 3u);
}

TEST_F(ExtensionTest, InitMenuEnablesTheItemAndTheButtonAndStopsAtAFailingRequest) {
    com::Ptr<IExchExt> extension = NewExtension();
    UINT base = kCommandBase;
    ASSERT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base), S_OK);
    // The state is 0, so the button starts disabled and only InitMenu can enable it.
    TBBUTTON button{0, static_cast<int>(kCommandBase), 0, TBSTYLE_BUTTON, 0, -1};
    SendMessage(m_callback.toolbar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button));
    auto commands = Commands(extension.Get());

    EnableMenuItem(m_tools, kCommandBase, MF_BYCOMMAND | MF_GRAYED);
    m_callback.failMenu = true;
    commands->InitMenu(&m_callback);
    // EnableMenuItem returns the state the item had before the call. The line thus checks the item
    // and at the same time greys it again for the next step.
    EXPECT_EQ(EnableMenuItem(m_tools, kCommandBase, MF_BYCOMMAND | MF_GRAYED), MF_GRAYED);
    // The menu is asked for first, and its failure ends InitMenu before the toolbar is reached.
    EXPECT_EQ(SendMessage(m_callback.toolbar, TB_ISBUTTONENABLED, kCommandBase, 0), 0);

    m_callback.failMenu = false;
    m_callback.failToolbar = true;
    commands->InitMenu(&m_callback);
    // With only the toolbar request failing the item is already enabled, while the button stays as
    // it was.
    EXPECT_EQ(EnableMenuItem(m_tools, kCommandBase, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(SendMessage(m_callback.toolbar, TB_ISBUTTONENABLED, kCommandBase, 0), 0);

    m_callback.failToolbar = false;
    commands->InitMenu(&m_callback);
    EXPECT_NE(SendMessage(m_callback.toolbar, TB_ISBUTTONENABLED, kCommandBase, 0), 0);
}

TEST_F(ExtensionTest, HelpTextsFillTheCallersBufferAlwaysTerminated) {
    com::Ptr<IExchExt> extension = NewExtension();
    UINT base = kCommandBase;
    ASSERT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base), S_OK);
    auto commands = Commands(extension.Get());
    // Size counts the terminator: 8 leaves room for the seven letters of "Request", and 1 for the
    // terminator alone. Flags of an unknown kind still give S_OK with an empty text, but another
    // command's number leaves the buffer untouched.
    struct Case {
        UINT command;
        ULONG flags;
        UINT size;
        HRESULT result;
        const char* text;  // the buffer afterwards, which starts as "untouched"
    } cases[] = {
        {kCommandBase, EECQHT_STATUS, 64, S_OK, "Request a change for your properties"},
        {kCommandBase, EECQHT_TOOLTIP, 64, S_OK, "Change Properties"},
        {kCommandBase, EECQHT_STATUS, 8, S_OK, "Request"},
        {kCommandBase, EECQHT_STATUS, 1, S_OK, ""},
        {kCommandBase, 3, 64, S_OK, ""},
        {kCommandBase + 1, EECQHT_STATUS, 64, S_FALSE, "untouched"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filled anew for each case, so a text left by the case before cannot pass for a result.
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(commands->QueryHelpText(c.command, c.flags, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text) << c.command << " " << c.flags << " " << c.size;
    }
    // A buffer of no characters is never written to, not even its first byte.
    char none[4] = "abc";
    EXPECT_EQ(commands->QueryHelpText(kCommandBase, EECQHT_STATUS, none, 0), S_OK);
    EXPECT_STREQ(none, "abc");
    TBBUTTON button{};
    // Filled to the last byte that a terminated text allows; the result keeps four letters of
    // "Change Properties" and the terminator.
    char small[5] = "xxxx";
    EXPECT_EQ(commands->QueryButtonInfo(EETBID_STANDARD, 3, &button, small, sizeof small, 0), S_OK);
    EXPECT_STREQ(small, "Chan");
    EXPECT_EQ(commands->QueryButtonInfo(EETBID_STANDARD, 3, &button, none, 0, 0), S_OK);
    EXPECT_STREQ(none, "abc");
}

TEST_F(ExtensionTest, HelpShowsItsBoxOnlyForItsOwnCommand) {
    com::Ptr<IExchExt> extension = NewExtension();
    UINT base = kCommandBase;
    ASSERT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base), S_OK);
    auto commands = Commands(extension.Get());
    // Asked before a box is announced, since a command number that is not its own must not bring
    // one up.
    EXPECT_EQ(commands->Help(&m_callback, kCommandBase + 1), S_FALSE);
    m_automation.ExpectMessageBox({.text = "No help is available for this command",
                                   .caption = "Change Properties",
                                   .buttons = MB_OK,
                                   .icon = MB_ICONEXCLAMATION});
    EXPECT_EQ(commands->Help(&m_callback, kCommandBase), S_OK);
}

TEST_F(ExtensionTest, TheCommandOutsideTheViewerIsThereButDoesNothing) {
    com::Ptr<IExchExt> extension = NewExtension();
    UINT base = kCommandBase;
    ASSERT_EQ(InstallIn(extension.Get(), kNoteContext, base), S_OK);
    // The menu item does not depend on the viewer context; only running the command does.
    EXPECT_EQ(ToolsMenu()[1], "1000 Request Property Changes...");
    auto commands = Commands(extension.Get());
    EXPECT_EQ(commands->DoCommand(&m_callback, kCommandBase), S_FALSE);
    // S_FALSE is the answer for a foreign command number as well, so the client cannot tell the
    // two cases apart by the result.
    EXPECT_EQ(commands->DoCommand(&m_callback, kCommandBase + 1), S_FALSE);
    EXPECT_FALSE(LastVerified());
}

// The three failures come from ever earlier steps of the command: finding the form, opening the
// form manager and getting the session. Each box shows the step's text and, on a second line, the
// text of the code without its suffix, and DoCommand passes the code on unchanged.
TEST_F(ExtensionTest, TheCommandReportsTheFormManagersFailuresAndRecordsNothing) {
    com::Ptr<IExchExt> extension = NewExtension();
    UINT base = kCommandBase;
    ASSERT_EQ(InstallIn(extension.Get(), EECONTEXT_VIEWER, base), S_OK);
    auto commands = Commands(extension.Get());

    // No form is published for the site East.
    m_automation.ExpectMessageBox(
        {.text = "Could not locate this form in the organization forms folder.\nNot found.",
         .caption = "Request for Property Changes",
         .buttons = MB_OK,
         .icon = MB_ICONSTOP});
    EXPECT_EQ(commands->DoCommand(&m_callback, kCommandBase), MAPI_E_NOT_FOUND);

    AddFault({.operation = "MAPIOpenFormMgr", .code = 0x80040115});
    m_automation.ExpectMessageBox(
        {.text = "Could not access the form manager.\nA network problem occurred.",
         .caption = "Request for Property Changes"});
    EXPECT_EQ(commands->DoCommand(&m_callback, kCommandBase), static_cast<HRESULT>(0x80040115));
    // Takes the fault away again, so that it stays limited to this one step.
    ClearFaults();

    // Set only now, because InstallCommands needs the session for the user's address and would
    // have installed nothing.
    m_callback.failSession = true;
    m_automation.ExpectMessageBox({.text = "Could not reference your current MAPI session.\n"
                                           "A network problem occurred.",
                                   .caption = "Request for Property Changes"});
    EXPECT_EQ(commands->DoCommand(&m_callback, kCommandBase), MAPI_E_NETWORK_ERROR);
    // All three runs end before a message site is asked for, so the count covers the whole test.
    EXPECT_EQ(m_callback.messageSiteRequests, 0);
    // The time is recorded as the last step of a successful run, so a failure on the way leaves no
    // trace of a verification.
    EXPECT_FALSE(LastVerified());
}

}  // namespace vl::clientext::testing
