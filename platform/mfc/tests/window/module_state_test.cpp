/*
 * Loads a fixture library into a program with its own application object and checks that each side
 * keeps its own module state: application, resources, caption and window objects. Each test calls
 * Load itself, then reaches the library through exported functions looked up by name. The library
 * reports events that outlast it, such as its exit, through environment variables. The fixture
 * copies the library into place before a test and frees it afterwards if it is still loaded.
 */
#include "mfc/dialog.h"
#include "mfc/message_box.h"
#include "mfc/module_state.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"
#include "win32/last_error.h"
#include "win32/module.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <world/paths.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The library has a string with this id and the host has none, so a successful load shows whose
// resources were used.
constexpr UINT kLibraryString = 7001;

template <typename Function>
Function* As(FARPROC function) {
    // Calling through the result is valid only if Function is the export's real signature; nothing
    // checks that.
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(function));
}

// A host program with its own application object that loads the fixture library from
// C:\Apps on its machine.
class ModuleStateTest : public vl::mfc::testing::WindowWorldTest {
protected:
    void SetUp() override {
        WindowWorldTest::SetUp();
        // LoadLibrary is given a Windows path, but the copy below needs the real file behind it on
        // the machine WKS1.
        auto host = vl::world::World::Current().Read([](vl::world::Db& db) {
            return vl::world::HostPathOnMachine(db, "WKS1", "C:\\Apps\\VLMfcFix.dll");
        });
        ASSERT_TRUE(host);
        std::filesystem::create_directories(host->parent_path());
        // The library lies next to the test program, which /proc/self/exe finds whatever the
        // current directory is. A copy left in place is overwritten.
        std::filesystem::copy_file(
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "VLMfcFix.dll", *host,
            std::filesystem::copy_options::overwrite_existing);
        // Environment variables belong to the whole process, so values from an earlier test would
        // otherwise be read as this one's.
        for (const char* name :
             {"VL_FIXTURE_EXITED", "VL_FIXTURE_PAGE_DELETED", "VL_FIXTURE_REFUSE_INIT"})
            unsetenv(name);
    }
    void TearDown() override {
        // A test that frees the library itself must set m_library to null, or it would be freed
        // twice.
        if (m_library) {
            EXPECT_TRUE(FreeLibrary(m_library));
        }
        WindowWorldTest::TearDown();
    }

    void Load() {
        m_library = LoadLibrary("C:\\Apps\\VLMfcFix.dll");
        ASSERT_NE(m_library, nullptr) << GetLastError();
    }
    template <typename Function>
    Function* Export(const char* name) {
        auto* function = As<Function>(GetProcAddress(m_library, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    // The host's application object exists before any library is loaded, so there is one that
    // loading could wrongly replace.
    CWinApp m_host{"Host Program"};
    HMODULE m_library = nullptr;
};

TEST_F(ModuleStateTest, ALibrarysApplicationObjectIsItsOwnAndNeverReplacesTheHosts) {
    Load();
    // Loading has already created the library's application object, yet the current one is still
    // the host's.
    EXPECT_EQ(AfxGetApp(), &m_host);
    EXPECT_STREQ(AfxGetAppName(), "Host Program");
    CWinApp* library = Export<CWinApp*()>("FixtureApp")();
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library, &m_host);
    EXPECT_STREQ(library->m_pszAppName, "InitDLL.dll");
    // Library code that does not switch sees its caller's state.
    EXPECT_EQ(Export<CWinApp*()>("FixtureCallersApp")(), &m_host);

    // Started once on load, from the library's own file; ended before it goes.
    EXPECT_EQ(Export<int()>("FixtureInitialised")(), 1);
    EXPECT_EQ(library->m_hInstance, m_library);
    EXPECT_STREQ(library->m_pszExeName, "VLMfcFix");
    EXPECT_STREQ(Export<const char*()>("FixtureHelpPath")(), "C:\\Apps\\VLMfcFix.HLP");
    EXPECT_TRUE(FreeLibrary(m_library));
    m_library = nullptr;
    // The variable can still be read after the library and its exports are gone.
    EXPECT_STREQ(std::getenv("VL_FIXTURE_EXITED"), "1");
    EXPECT_EQ(AfxGetApp(), &m_host);
}

TEST_F(ModuleStateTest, ALibraryWhoseApplicationDoesNotStartDoesNotLoad) {
    // This must be set before the load, since the library's application starts during LoadLibrary.
    setenv("VL_FIXTURE_REFUSE_INIT", "1", 1);
    // Clearing the code first makes sure that the 1114 below comes from this load.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary("C:\\Apps\\VLMfcFix.dll"), nullptr);
    EXPECT_EQ(GetLastError(), 1114u);  // ERROR_DLL_INIT_FAILED
    EXPECT_EQ(AfxGetApp(), &m_host);
    unsetenv("VL_FIXTURE_REFUSE_INIT");
}

TEST_F(ModuleStateTest, ALibraryLoadsItsOwnResourcesAndShowsItsOwnCaption) {
    Load();
    EXPECT_EQ(Export<HINSTANCE()>("FixtureResourceHandle")(), m_library);
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    char text[64] = {};
    EXPECT_TRUE(Export<BOOL(UINT, char*, int)>("FixtureString")(kLibraryString, text, 64));
    EXPECT_STREQ(text, "A string of the library");
    CString own;
    EXPECT_FALSE(own.LoadString(kLibraryString));  // the host has no such string
    EXPECT_TRUE(own.LoadString(IDS_VALUE_PROMPT));

    m_automation.ExpectMessageBox({"From the library", "InitDLL.dll", MB_OK, 0, IDOK});
    m_automation.ExpectMessageBox({"From the host", "Host Program", MB_OK, 0, IDOK});
    // Both boxes omit the caption, so each takes the name of the application current where it is
    // shown.
    EXPECT_EQ(Export<int(const char*)>("FixtureMessage")("From the library"), IDOK);
    EXPECT_EQ(AfxMessageBox("From the host"), IDOK);
}

TEST_F(ModuleStateTest, TheHostKeepsAndDestroysAWindowTheLibraryMadeAndTheOtherWayRound) {
    Load();
    HWND page = Export<HWND()>("FixtureMakePage")();
    ASSERT_NE(page, nullptr);
    // The library's template, and its object behind the window.
    CString caption;
    CWnd::FromHandle(page)->GetWindowText(caption);
    EXPECT_EQ(caption, "Library Page");
    // FromHandlePermanent gives only an object already attached to the window, never a temporary
    // one, so this finds the library's own page object.
    EXPECT_NE(DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(page)), nullptr);
    EXPECT_TRUE(::DestroyWindow(page));
    EXPECT_FALSE(IsWindow(page));
    // Destroying the window from the host also deletes the page object, which the library notes in
    // this variable.
    EXPECT_STREQ(std::getenv("VL_FIXTURE_PAGE_DELETED"), "1");

    CDialog own;
    ASSERT_TRUE(own.Create(IDD_DATA));
    // The handle is kept because m_hWnd is null once the window is destroyed.
    HWND window = own.m_hWnd;
    EXPECT_TRUE(Export<BOOL(HWND)>("FixtureDestroy")(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(own.m_hWnd, nullptr);
}

// A host dialog that notes under which application its commands are handled.
class CHostDialog : public CDialog {
public:
    CWinApp* m_handledUnder = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // 42 is the command the library sends in the test below; other commands go on to the
        // message map.
        if (LOWORD(wParam) == 42) {
            m_handledUnder = AfxGetApp();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

TEST_F(ModuleStateTest, ALibraryAttachesItsOwnObjectToAHostWindowWithoutTakingItsMessages) {
    Load();
    CHostDialog sheet;
    ASSERT_TRUE(sheet.Create(IDD_DATA));
    ASSERT_TRUE(Export<BOOL(HWND)>("FixtureAttach")(sheet.m_hWnd));
    EXPECT_TRUE(Export<BOOL(HWND)>("FixtureFindsItsObject")(sheet.m_hWnd));
    // After the library's attachment the host still finds its own object, so each module keeps its
    // own mapping from handle to object.
    EXPECT_EQ(CWnd::FromHandlePermanent(sheet.m_hWnd), &sheet);
    EXPECT_EQ(CWnd::FromHandle(sheet.m_hWnd), &sheet);

    // Sent by the library, handled by the host's object under the host's state.
    Export<LRESULT(HWND, UINT, WPARAM)>("FixtureSend")(sheet.m_hWnd, WM_COMMAND, 42);
    EXPECT_EQ(sheet.m_handledUnder, &m_host);

    // The window goes with the host's object; the library's object lets go of it.
    HWND window = sheet.m_hWnd;
    EXPECT_TRUE(sheet.DestroyWindow());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Export<HWND()>("FixtureAttachedWindow")(), nullptr);
}

TEST_F(ModuleStateTest, AStateSwitchLastsForItsScopeOnItsThreadOnly) {
    Load();
    AFX_MODULE_STATE* library = Export<AFX_MODULE_STATE*()>("FixtureState")();
    ASSERT_NE(library, AfxGetAppModuleState());
    EXPECT_EQ(AfxGetStaticModuleState(), AfxGetAppModuleState());
    {
        // The macro declares a local object that restores the previous state when the block ends.
        AFX_MANAGE_STATE(library);
        EXPECT_EQ(AfxGetApp(), Export<CWinApp*()>("FixtureApp")());
        EXPECT_EQ(AfxGetResourceHandle(), m_library);
        CWinApp* elsewhere = nullptr;
        // The switch belongs to the current thread, so a new thread starts under the host's
        // application. The join makes it correct to read the result.
        std::thread([&] { elsewhere = AfxGetApp(); }).join();
        EXPECT_EQ(elsewhere, &m_host);
    }
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
    EXPECT_EQ(AfxGetApp(), &m_host);
}

}  // namespace
