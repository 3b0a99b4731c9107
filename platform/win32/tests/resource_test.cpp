/*
 * Checks that resources of a loaded library are found by type, name and language, and that their
 * bytes, strings and dialog templates come out right. The fixture places a library in a test world
 * and loads it, and the tests pass its handle through the chain of find, load, lock and size.
 * Failures are checked by the last error, which tells a missing type from a missing name, language
 * or module. The last test takes another way in: it loads the library through the host's own
 * loader and uses the load address as the handle.
 */
#include "win32/resource.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>

namespace {

using vl::win32::testing::ModuleWorld;

constexpr const char* kLibraryPath = "C:\\Apps\\Vellora\\VLFixture.dll";

class Resources : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Place("VLFixture.dll", "WKS1", kLibraryPath);
        m_module = LoadLibrary(kLibraryPath);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        // Runs even when an assertion in SetUp failed, and then the handle may still be null.
        if (m_module)
            FreeLibrary(m_module);
        ModuleWorld::TearDown();
    }

    HMODULE m_module = nullptr;
};

TEST_F(Resources, ACustomBinaryResourceIsFoundByNumberOrHashNameAndLoadedWhole) {
    // 15 characters of text and two more bytes make 17. The string's own terminating zero is not
    // counted, so the resource must not hold one either.
    const std::string expected = std::string("fixture payload") + "\x34\x12";
    // The cast gives both elements the type LPCSTR, without which the type of the braced list
    // could not be deduced.
    for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCE(129)), "#129"}) {
        HRSRC found = FindResource(m_module, name, "binary");
        ASSERT_NE(found, nullptr);
        HGLOBAL loaded = LoadResource(m_module, found);
        ASSERT_NE(loaded, nullptr);
        const void* data = LockResource(loaded);
        // The size is asserted before the comparison, which would otherwise read past the end of a
        // shorter resource.
        ASSERT_EQ(SizeofResource(m_module, found), expected.size());
        EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
        // FreeResource returns FALSE on success, so this expects it to succeed.
        EXPECT_FALSE(FreeResource(loaded));
    }
}

TEST_F(Resources, MissingResourcesFailWithWhatIsMissing) {
    HMODULE user = LoadLibrary("USER32.DLL");  // a system library: no resources of its own
    ASSERT_NE(user, nullptr);
    // The codes show how far each search got: the type is judged before the name and the name
    // before the language. Number 129 exists under "Binary", yet under "Picture" the type is
    // reported. "#12x" is no number and is looked up as a plain name. Resource 130 exists, but not
    // in 0x0407, which is what MAKELANGID makes of 0x07 and the default sublanguage. A null module
    // means the running program, hence missing data and not a bad handle.
    struct Case {
        HMODULE module;
        LPCSTR type;
        LPCSTR name;
        WORD language;
        DWORD error;
    } cases[] = {
        {m_module, "Binary", MAKEINTRESOURCE(131), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, "Binary", "#12x", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, "Picture", MAKEINTRESOURCE(129), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {m_module, RT_BITMAP, MAKEINTRESOURCE(129), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {m_module, "Binary", MAKEINTRESOURCE(130), MAKELANGID(0x07, SUBLANG_DEFAULT),
         ERROR_RESOURCE_LANG_NOT_FOUND},
        {user, RT_DIALOG, MAKEINTRESOURCE(104), 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {nullptr, RT_DIALOG, MAKEINTRESOURCE(104), 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {reinterpret_cast<HMODULE>(0x1234), RT_DIALOG, MAKEINTRESOURCE(104), 0,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error);
        SetLastError(0);
        EXPECT_EQ(FindResourceEx(c.module, c.type, c.name, c.language), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Of the language it has, and any language when none is asked for.
    EXPECT_NE(FindResourceEx(m_module, "Binary", MAKEINTRESOURCE(130), 0x0409), nullptr);
    EXPECT_NE(FindResource(m_module, MAKEINTRESOURCE(130), "Binary"), nullptr);
    EXPECT_TRUE(FreeLibrary(user));
}

TEST_F(Resources, AResourceHandleWorksOnlyWithItsOwnModule) {
    HRSRC found = FindResource(m_module, MAKEINTRESOURCE(129), "Binary");
    ASSERT_NE(found, nullptr);
    SetLastError(0);
    // Null is a valid module in a search, but this handle was found in the library, so the pair is
    // refused.
    EXPECT_EQ(SizeofResource(nullptr, found), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
    // The address of a local variable stands for a handle that no search returned.
    EXPECT_EQ(SizeofResource(m_module, reinterpret_cast<HRSRC>(&found)), 0u);
}

TEST_F(Resources, LoadStringCopiesAtMostOneLessThanTheBufferAndNeverHalfACharacter) {
    // Results count bytes without the terminator. Text 1 has 17 bytes, so size 18 holds it whole
    // and size 17 leaves room for 16. Text 3 has 7 bytes, two of them for each of its two special
    // letters: size 5 has room for 4 and keeps the first of these, size 4 has room for 3 and must
    // drop back to 2. The literal is split before its "e" because the hex escape would take that
    // letter as another digit.
    struct Case {
        UINT id;
        int size;
        const char* text;
        int result;
    } cases[] = {
        {1, 128, "Change Properties", 17},
        {1, 18, "Change Properties", 17},
        {1, 17, "Change Propertie", 16},
        {1, 1, "", 0},
        {3, 8,
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         7},
        {3, 5, "Gr\xC3\xB6", 4},
        {3, 4, "Gr", 2},  // the third byte would split the o with umlaut
        {9, 128, "", 0},  // missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " into " << c.size);
        char buffer[128];
        // Filled with a character other than zero, so that a missing terminator shows as a longer
        // string.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(m_module, c.id, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    SetLastError(0);
    char buffer[8];
    EXPECT_EQ(LoadString(m_module, 9, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadString(m_module, 1, buffer, 0), 0);
}

TEST_F(Resources, DialogTemplatesAreParsedForTheWindowLibrary) {
    auto dialog = vl::win32::FindDialogTemplate(m_module, MAKEINTRESOURCE(104));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, "Fixture Alert");
    ASSERT_TRUE(dialog->font);
    EXPECT_EQ(dialog->font->face, "MS Sans Serif");
    // Asserted, not just expected, because the next lines index the second control.
    ASSERT_EQ(dialog->controls.size(), 2u);
    EXPECT_EQ(dialog->controls[1].text, "OK");
    EXPECT_EQ(dialog->controls[1].id, 1);

    SetLastError(0);
    EXPECT_FALSE(vl::win32::FindDialogTemplate(m_module, MAKEINTRESOURCE(105)));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Resources, ALibraryLoadedWithoutTheseCallsIsKnownByItsLoadAddress) {
    // As when a library's own copy of the stand-ins is handed the handle its loader made.
    std::string host = Host("WKS1", "C:\\Apps\\Vellora\\Other.dll").string();
    // The library goes to a path of its own and is opened with dlopen, so LoadLibrary never sees
    // it and can't have recorded its handle.
    Place("VLFixture.dll", "WKS1", "C:\\Apps\\Vellora\\Other.dll");
    void* library = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    // The link map gives the address at which the loader placed the library, and that number
    // serves as the module handle.
    auto module = reinterpret_cast<HMODULE>(map->l_addr);

    char text[64];
    EXPECT_EQ(LoadString(module, 2, text, sizeof text), 27);
    EXPECT_STREQ(text, "Request Property Changes...");
    // The answer is the path inside the world, not the host path given to dlopen, and its 25
    // characters exclude the terminator.
    EXPECT_EQ(GetModuleFileName(module, text, sizeof text), 25u);
    EXPECT_STREQ(text, "C:\\Apps\\Vellora\\Other.dll");
    dlclose(library);
}

}  // namespace
