// A library the program loads uses the program's messaging system: its sessions, its buffers.
#include "mapi_fixture.h"
#include "win32/module.h"

#include <world/paths.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace vl::mapi;
using namespace vl::mapi::testing;

template <typename Function>
Function* As(FARPROC function) {
    // Going through void (*)() satisfies the compiler's check on casts between function types.
    // Nothing compares Function with the real export, so each caller must spell the exact
    // signature.
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(function));
}

class LoadedLibrary : public MapiTest {
protected:
    void SetUp() override {
        MapiTest::SetUp();
        auto host = World().Read([](vl::world::Db& db) {
            return vl::world::HostPathOnMachine(db, "WKS1", "C:\\Apps\\VLMapiFix.dll");
        });
        ASSERT_TRUE(host);
        std::filesystem::create_directories(host->parent_path());
        // The built library lies beside the test executable, so it is found through /proc/self/exe
        // whatever the working directory is. Without overwrite_existing, a leftover copy would
        // make copy_file throw.
        std::filesystem::copy_file(
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "VLMapiFix.dll", *host,
            std::filesystem::copy_options::overwrite_existing);
        m_library = LoadLibrary("C:\\Apps\\VLMapiFix.dll");
        ASSERT_NE(m_library, nullptr);
    }
    // Unloads while messaging is still initialised. The null check matters because TearDown also
    // runs after a failed assertion in SetUp.
    void TearDown() override {
        if (m_library) {
            EXPECT_TRUE(FreeLibrary(m_library));
        }
        MapiTest::TearDown();
    }

    template <typename Function>
    Function* Export(const char* name) {
        // The plain name suffices because the exports are extern "C". EXPECT is used since ASSERT
        // cannot appear in a function that returns a value, so a missing export still comes back
        // as null.
        auto* function = As<Function>(GetProcAddress(m_library, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    HMODULE m_library = nullptr;
};

TEST_F(LoadedLibrary, TheProgramUsesAndReleasesASessionTheLibraryOpened) {
    ASSERT_EQ(CreateMailboxProfile("Library", kJdoe, "EXSRV1"), S_OK);
    char profile[] = "Library";
    Ptr<IMAPISession> session;
    // The program initialised messaging; the library needs no initialisation of its own.
    ASSERT_EQ(Export<HRESULT(LPSTR, LPMAPISESSION*)>("FixtureLogOn")(profile, session.Out()), S_OK);
    // The temporary store is released at the end of this statement, before the log-off.
    EXPECT_NE(DefaultStore(session.Get()).Get(), nullptr);
    EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
}

TEST_F(LoadedLibrary, TheLibraryUsesTheProgramsSessionAndTheProgramFreesWhatItGot) {
    Ptr<IMAPISession> session = LogOn(kJdoe);
    ASSERT_TRUE(session);
    ULONG size = 0;
    LPENTRYID identity = nullptr;
    // Counted after the log-on, so that only the identity buffer can make the difference of one.
    std::size_t before = LiveBufferCount();
    ASSERT_EQ(Export<HRESULT(LPMAPISESSION, ULONG*, LPENTRYID*)>("FixtureIdentity")(
                  session.Get(), &size, &identity),
              S_OK);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(LiveBufferCount(), before + 1);
    MAPIFreeBuffer(identity);
    EXPECT_EQ(LiveBufferCount(), before);

    // The library may drop the program's last reference.
    Export<ULONG(LPUNKNOWN)>("FixtureRelease")(session.Detach());
}

TEST_F(LoadedLibrary, EachSideFreesTheOthersBuffersWithTheirLinkedOnes) {
    std::size_t before = LiveBufferCount();
    LPVOID made = nullptr;
    ASSERT_EQ(Export<SCODE(LPVOID*)>("FixtureAllocate")(&made), S_OK);
    EXPECT_EQ(LiveBufferCount(), before + 2);
    MAPIFreeBuffer(made);
    EXPECT_EQ(LiveBufferCount(), before);

    // The reverse direction: the second buffer is linked to own, so the library's single free of
    // own releases both, and linked must not be freed separately.
    LPVOID own = nullptr;
    LPVOID linked = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(16, &own), S_OK);
    ASSERT_EQ(MAPIAllocateMore(16, own, &linked), S_OK);
    EXPECT_EQ(Export<ULONG(LPVOID)>("FixtureFree")(own), 0u);
    EXPECT_EQ(LiveBufferCount(), before);
}

}  // namespace
