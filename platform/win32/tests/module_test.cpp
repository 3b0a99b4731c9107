#include "win32/module.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/process.h"

#include <world/faults.h>
#include <world/identity.h>

#include <gtest/gtest.h>

#include <fstream>

#include <dlfcn.h>

namespace {

using vl::win32::testing::ModuleWorld;
using vl::win32::testing::ScopedEnvironment;

constexpr const char* kLibrary = "VLFixture.dll";

template <typename Function>
Function* As(FARPROC function) {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(function));
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileName(module, path, MAX_PATH);
    return std::string(path, length);
}

class Modules : public ModuleWorld {};

TEST_F(Modules, ABareNameIsSearchedInTheProgramFolderThenTheSystemFolderThenTheWindowsFolder) {
    struct Case {
        bool inProgramFolder;
        bool inSystemFolder;
        bool inWindowsFolder;
        const char* foundAs;  // null: not found
    } cases[] = {
        {true, true, true, "C:\\Apps\\Vellora\\VLFixture.dll"},
        {false, true, true, "C:\\WINNT\\system32\\VLFixture.dll"},
        {false, false, true, "C:\\WINNT\\VLFixture.dll"},
        {false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foundAs ? c.foundAs : "nowhere");
        for (const char* folder : {kProgramFolder, "C:\\WINNT\\system32", "C:\\WINNT"})
            std::filesystem::remove(Host("WKS1", std::string(folder) + "\\" + kLibrary));
        if (c.inProgramFolder)
            Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
        if (c.inSystemFolder)
            Place(kLibrary, "WKS1", std::string("C:\\WINNT\\system32\\") + kLibrary);
        if (c.inWindowsFolder)
            Place(kLibrary, "WKS1", std::string("C:\\WINNT\\") + kLibrary);

        SetLastError(0);
        HMODULE module = LoadLibrary("vlfixture");  // the extension is added
        if (!c.foundAs) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ModulePath(module), c.foundAs);
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(Modules, AProductLibraryRunsItsDllMainAndExportsItsFunctionsByName) {
    Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    HMODULE module = LoadLibrary(kLibrary);
    ASSERT_NE(module, nullptr);

    auto answer = As<int()>(GetProcAddress(module, "FixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // DllMain got the handle LoadLibrary returns and could load its strings through it.
    EXPECT_EQ(As<HINSTANCE()>(GetProcAddress(module, "FixtureModule"))(), module);
    EXPECT_STREQ(As<const char*()>(GetProcAddress(module, "FixtureCaption"))(),
                 "Change Properties");

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // What the library only links to is no export of it.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, LoadsAreCountedAndTheLastFreeUnloadsTheLibrary) {
    Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    std::string host = Host("WKS1", std::string(kProgramFolder) + "\\" + kLibrary).string();
    unsetenv("VL_FIXTURE_DETACHED");

    HMODULE first = LoadLibrary(kLibrary);
    HMODULE second = LoadLibrary("C:\\APPS\\VELLORA\\VLFIXTURE.DLL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandle("vlfixture.DLL"), first);
    EXPECT_EQ(GetModuleHandle("c:\\apps\\vellora\\vlfixture.dll"), first);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "FixtureAnswer"), nullptr);
    EXPECT_EQ(std::getenv("VL_FIXTURE_DETACHED"), nullptr);

    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_STREQ(std::getenv("VL_FIXTURE_DETACHED"), "1");
    EXPECT_EQ(dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandle(kLibrary), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    unsetenv("VL_FIXTURE_DETACHED");
}

TEST_F(Modules, TheSystemsLibrariesLoadOnlyWhereTheMachineHasThem) {
    struct Case {
        const char* machine;
        const char* library;
        bool loads;
    } cases[] = {
        {"WKS1", "Mapi32.dll", false},  // no messaging on the workstation
        {"EXSRV1", "Mapi32.dll", true}, {"WKS1", "PSAPI.DLL", true}, {"WKS1", "kernel32", true},
        {"WKS1", "dapi.dll", false},  // the directory's library is placed with the directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.library);
        vl::world::ScopedIdentity on(c.machine, "ACME\\jdoe");
        SetLastError(0);
        HMODULE module = LoadLibrary(c.library);
        if (!c.loads) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(LoadLibrary(c.library), module);
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_TRUE(FreeLibrary(module));
    }
}

int RegisteredForTest() {
    return 7;
}

TEST_F(Modules, GetProcAddressFindsTheStandInFunctionsRegisteredForASystemLibrary) {
    vl::win32::RegisterSystemExport("user32.dll", "VlRegisteredForTest", &RegisteredForTest);

    HMODULE user = LoadLibrary("USER32.DLL");
    ASSERT_NE(user, nullptr);
    auto registered = As<int()>(GetProcAddress(user, "VlRegisteredForTest"));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered(), 7);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(user, "vlregisteredfortest"), nullptr);  // names are exact
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(user));

    // The process calls are there without anyone registering them.
    HMODULE psapi = LoadLibrary("PSAPI.DLL");
    ASSERT_NE(psapi, nullptr);
    EXPECT_EQ(As<decltype(EnumProcessModules)>(GetProcAddress(psapi, "EnumProcessModules")),
              &EnumProcessModules);
    EXPECT_EQ(As<decltype(GetModuleFileNameExA)>(GetProcAddress(psapi, "GetModuleFileNameExA")),
              &GetModuleFileNameExA);
    EXPECT_EQ(GetProcAddress(psapi, "VlRegisteredForTest"), nullptr);  // another library's
    EXPECT_TRUE(FreeLibrary(psapi));

    HMODULE kernel = LoadLibrary("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(As<decltype(Process32Next)>(GetProcAddress(kernel, "Process32Next")), &Process32Next);
    EXPECT_TRUE(FreeLibrary(kernel));
}

TEST_F(Modules, ADataFileGivesItsResourcesButRunsNoCode) {
    Place(kLibrary, "EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\VLFixture.dll");
    std::string host = Host("EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\VLFixture.dll").string();

    HMODULE module = LoadLibraryEx("\\\\EXSRV1\\ADD-INS\\Vellora\\VLFixture.dll", nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "FixtureAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetModuleHandle("VLFixture.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Modules, LoadFailuresGiveThePlatformsCodes) {
    std::ofstream(Host("WKS1", std::string(kProgramFolder) + "\\Notes.dll")) << "not a library";
    Place(kLibrary, "EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\VLFixture.dll");
    vl::world::World::Current().Write([](vl::world::Db& db) {
        vl::world::FaultRule rule;
        rule.machine = "EXSRV1";
        rule.operation = "Reach";
        rule.code = ERROR_BAD_NETPATH;
        vl::world::AddFaultRule(db, rule);
    });
    struct Case {
        const char* name;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"Missing.dll", 0, ERROR_MOD_NOT_FOUND},
        {"C:\\Apps\\Missing\\VLFixture.dll", 0, ERROR_MOD_NOT_FOUND},
        {"\\\\EXSRV1\\ADD-INS\\Vellora\\VLFixture.dll", LOAD_LIBRARY_AS_DATAFILE,
         ERROR_MOD_NOT_FOUND},  // the server cannot be reached
        {"Notes.dll", 0, ERROR_BAD_EXE_FORMAT},
        {"Notes.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"Notes.dll", 0x8, ERROR_INVALID_PARAMETER},
        {"", 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryEx(c.name, nullptr, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Modules, TheProgramsModuleIsNamedByTheProgramPathItWasStartedWith) {
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandle("client.exe"), program);
    EXPECT_EQ(ModulePath(nullptr), kProgram);
    EXPECT_EQ(ModulePath(program), kProgram);

    char small[10];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "C:\\Apps\\V");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // A program started outside the world is taken to lie in the Windows folder.
    ScopedEnvironment outside(vl::world::kEnvProgram, "");
    std::string own = Built("win32_test").filename().string();
    EXPECT_EQ(ModulePath(nullptr), "C:\\WINNT\\" + own);
}

}  // namespace
