/*
 * Checks which entries resource enumeration yields, in what order, how a callback ends it and
 * which error each bad request leaves. Every enumeration call is handed the address of the
 * fixture's Listing as an integer; the callbacks turn it back into a pointer and append one line
 * of text, so a test can compare a whole run with one vector. The value that Listing returns
 * decides whether the enumeration goes on. Entries pile up over the calls of one test, so a test
 * has to clear them before it compares the next run alone.
 */
#include "win32/resource_enum.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/module.h"
#include "win32/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::win32::testing::ModuleWorld;

constexpr const char* kLibraryPath = "C:\\Apps\\Vellora\\VLFixture.dll";

// A type or name as the callbacks get it: "#5" for a number, the text otherwise.
std::string Named(LPCSTR name) {
    // A number travels in the pointer value itself, so this test must come first: building a
    // string from such a value would read memory at a tiny, unmapped address.
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

struct Listing {
    std::vector<std::string> seen;
    std::size_t stopAfter = 0;  // 0: never stop
    HMODULE module = nullptr;
    bool moduleMatched = true;

    // The entry is stored before the limit is checked, so the one that stops the run is kept too.
    // With stopAfter 2 the first call compares 1 < 2 and goes on, the second 2 < 2 and stops with
    // two entries. A wrong module is remembered: later matches don't set moduleMatched back to
    // true.
    BOOL Add(HMODULE from, std::string entry) {
        moduleMatched = moduleMatched && from == module;
        seen.push_back(std::move(entry));
        return stopAfter == 0 || seen.size() < stopAfter;
    }
};

BOOL OnType(HMODULE module, LPSTR type, LONG_PTR lParam) {
    return reinterpret_cast<Listing*>(lParam)->Add(module, Named(type));
}

BOOL OnName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR lParam) {
    return reinterpret_cast<Listing*>(lParam)->Add(module, Named(type) + "/" + Named(name));
}

// The type is left unnamed because the entries show only name and language, the latter in decimal:
// 0x0409 reads as 1033.
BOOL OnLanguage(HMODULE module, LPCSTR, LPCSTR name, WORD language, LONG_PTR lParam) {
    return reinterpret_cast<Listing*>(lParam)->Add(module,
                                                   Named(name) + ":" + std::to_string(language));
}

class ResourceListing : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Place("VLFixture.dll", "WKS1", kLibraryPath);
        // The world must exist and hold the file before the load. The handle is then given to the
        // listing, which compares it with the one each callback receives.
        m_module = LoadLibrary(kLibraryPath);
        ASSERT_NE(m_module, nullptr);
        m_listing.module = m_module;
    }
    void TearDown() override {
        // A failed assertion in SetUp still leads here, with the handle null. The library is
        // released while its world is still there.
        if (m_module)
            FreeLibrary(m_module);
        ModuleWorld::TearDown();
    }
    LONG_PTR Param() { return reinterpret_cast<LONG_PTR>(&m_listing); }

    HMODULE m_module = nullptr;
    Listing m_listing;
};

TEST_F(ResourceListing, TypesNamesAndLanguagesComeOnceEachInScriptOrder) {
    ASSERT_TRUE(EnumResourceTypes(m_module, OnType, Param()));
    // String blocks come last in a module's resources.
    EXPECT_EQ(m_listing.seen, (std::vector<std::string>{"#11", "#5", "BINARY", "#6"}));
    EXPECT_TRUE(m_listing.moduleMatched);

    m_listing.seen.clear();
    // The type was listed as "BINARY" but is asked for in lower case. It is matched regardless of
    // case, and the callback gets the caller's spelling back.
    ASSERT_TRUE(EnumResourceNames(m_module, "binary", OnName, Param()));
    EXPECT_EQ(m_listing.seen,
              (std::vector<std::string>{"binary/#129", "binary/#130", "binary/#132"}));
    m_listing.seen.clear();
    ASSERT_TRUE(EnumResourceNames(m_module, RT_DIALOG, OnName, Param()));
    EXPECT_EQ(m_listing.seen, (std::vector<std::string>{"#5/#104"}));

    m_listing.seen.clear();
    // The three runs share one listing without a clear between them, so the expected vector joins
    // them: one language each for 129 and 130, two for 132.
    for (LPCSTR name : {"#129", "#130", "#132"})
        ASSERT_TRUE(EnumResourceLanguages(m_module, "Binary", name, OnLanguage, Param()));
    EXPECT_EQ(m_listing.seen,
              (std::vector<std::string>{"#129:0", "#130:1033", "#132:1031", "#132:1033"}));
}

TEST_F(ResourceListing, ACallbackThatReturnsFalseEndsTheListing) {
    m_listing.stopAfter = 2;
    SetLastError(0);
    EXPECT_FALSE(EnumResourceTypes(m_module, OnType, Param()));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
    EXPECT_EQ(m_listing.seen.size(), 2u);

    m_listing.seen.clear();
    m_listing.stopAfter = 1;
    EXPECT_FALSE(EnumResourceLanguages(m_module, "Binary", "#132", OnLanguage, Param()));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
    EXPECT_EQ(m_listing.seen, (std::vector<std::string>{"#132:1031"}));
}

TEST_F(ResourceListing, MissingTypesNamesModulesAndCallbacksFailWithTheirCodes) {
    HMODULE user = LoadLibrary("USER32.DLL");  // a system library: no resources of its own
    ASSERT_NE(user, nullptr);
    auto* bad = reinterpret_cast<HMODULE>(0x1234);
    struct Case {
        const char* what;
        BOOL result;
        DWORD error;
    };
    auto types = [&](HMODULE module, ENUMRESTYPEPROC proc) {
        SetLastError(0);
        // Initializers in braces run from left to right, so GetLastError reads the code after the
        // enumeration has set it. As plain function arguments the two could run in either order.
        return Case{"", EnumResourceTypes(module, proc, Param()), GetLastError()};
    };
    auto names = [&](HMODULE module, LPCSTR type) {
        SetLastError(0);
        return Case{"", EnumResourceNames(module, type, OnName, Param()), GetLastError()};
    };
    auto languages = [&](LPCSTR type, LPCSTR name) {
        SetLastError(0);
        return Case{"", EnumResourceLanguages(m_module, type, name, OnLanguage, Param()),
                    GetLastError()};
    };
    // The calls are made while this array is built; the loop below only compares what they left.
    struct Expected {
        const char* what;
        Case got;
        DWORD error;
    } cases[] = {
        {"types of a module without resources", types(user, OnType), ERROR_RESOURCE_DATA_NOT_FOUND},
        {"types of no module", types(bad, OnType), ERROR_INVALID_HANDLE},
        {"types without a callback", types(m_module, nullptr), ERROR_INVALID_PARAMETER},
        {"names of a missing type", names(m_module, RT_BITMAP), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"names without a type", names(m_module, nullptr), ERROR_INVALID_PARAMETER},
        {"names of a module without resources", names(user, RT_DIALOG),
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"languages of a missing name", languages("Binary", "#131"), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"languages of a missing type", languages("Picture", "#129"),
         ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.got.result);
        EXPECT_EQ(c.got.error, c.error);
    }
    // Nothing clears the listing in this test, so this covers all the cases at once: no failed
    // request reached its callback.
    EXPECT_TRUE(m_listing.seen.empty());
    EXPECT_TRUE(FreeLibrary(user));
}

}  // namespace
