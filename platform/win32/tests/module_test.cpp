/*
 * Exercises the module calls in a temporary world: search order, load counting, exports by name
 * and ordinal, data files, load failures and the hold a loaded library has on its file. The tests
 * place the built fixture library at a machine's local path, load it by name and free it as often
 * as it was loaded. Where it matters they also ask the host's loader through dlopen whether the
 * file is really in memory. The last tests start a second program that keeps the library loaded,
 * to see the hold and the module list from outside that process.
 */
#include "win32/module.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/process.h"
#include "win32/resource.h"
#include "win32/sync.h"

#include <world/faults.h>
#include <world/identity.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <dlfcn.h>

namespace {

using vl::win32::testing::ModuleWorld;
using vl::win32::testing::ScopedEnvironment;

constexpr const char* kLibrary = "VLFixture.dll";

// Nothing checks Function against the real export, so the caller must name its exact type; a wrong
// one compiles and fails at the call.
template <typename Function>
Function* As(FARPROC function) {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(function));
}

// The string is cut to the returned length, so a failed call, which returns 0, gives an empty
// string.
std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileName(module, path, MAX_PATH);
    return std::string(path, length);
}

class Modules : public ModuleWorld {};

TEST_F(Modules, ABareNameIsSearchedInTheProgramFolderThenTheSystemFolderThenTheWindowsFolder) {
    // Each row drops the place that won in the row before, so the next folder in the order has to
    // be found.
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
        // Takes away the copies of the row before. Otherwise the second row would still find the
        // first row's file in the program folder.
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
        // The files are identical, so the module's path is what tells which copy was loaded.
        EXPECT_EQ(ModulePath(module), c.foundAs);
        // Unloaded before the next row, so that its load has to search the folders again.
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
    // An unknown name sets the last error and leaves the module usable.
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // What the library only links to is no export of it.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, LoadsAreCountedAndTheLastFreeUnloadsTheLibrary) {
    Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    // Kept for the dlopen check at the end, which needs the host's path and not the world's.
    std::string host = Host("WKS1", std::string(kProgramFolder) + "\\" + kLibrary).string();
    // The library sets this variable when it is detached. A value left over from earlier would
    // make the check after the first free fail.
    unsetenv("VL_FIXTURE_DETACHED");

    HMODULE first = LoadLibrary(kLibrary);
    // A full path in other letter case is still the same file, so this raises the count to 2
    // instead of loading a second module.
    HMODULE second = LoadLibrary("C:\\APPS\\VELLORA\\VLFIXTURE.DLL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    // GetModuleHandle adds nothing to the count: two loads and two frees unload the library in
    // spite of these calls.
    EXPECT_EQ(GetModuleHandle("vlfixture.DLL"), first);
    EXPECT_EQ(GetModuleHandle("c:\\apps\\vellora\\vlfixture.dll"), first);

    EXPECT_TRUE(FreeLibrary(first));
    // One load is left, so the exports still resolve and the detach has not run.
    EXPECT_NE(GetProcAddress(first, "FixtureAnswer"), nullptr);
    EXPECT_EQ(std::getenv("VL_FIXTURE_DETACHED"), nullptr);

    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_STREQ(std::getenv("VL_FIXTURE_DETACHED"), "1");
    // RTLD_NOLOAD returns a handle just for a file already in memory, so null proves that the
    // host's loader has let go of it too.
    EXPECT_EQ(dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandle(kLibrary), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The handle is dead after the last free, and a further free is refused instead of taking the
    // count below zero.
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
        // Switches the calls to the row's machine until the end of the iteration, so that one
        // process can look at both machines.
        vl::world::ScopedIdentity on(c.machine, "ACME\\jdoe");
        SetLastError(0);
        HMODULE module = LoadLibrary(c.library);
        if (!c.loads) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        ASSERT_NE(module, nullptr);
        // The second load gives the same handle but counts, which is why two frees follow.
        EXPECT_EQ(LoadLibrary(c.library), module);
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_TRUE(FreeLibrary(module));
    }
}

int RegisteredForTest() {
    return 7;
}

TEST_F(Modules, GetProcAddressFindsTheStandInFunctionsRegisteredForASystemLibrary) {
    // Registered under a lower-case library name and found through "USER32.DLL": letter case does
    // not matter for the library, though it does for the function.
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
    // The address must equal the one this program links to, so a caller that looks the function up
    // at run time gets the same code as one that calls it directly.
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
    // The host's loader does not have the file, so no code of the library can have run.
    EXPECT_EQ(dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "FixtureAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A data file is not found by name; just the handle from LoadLibraryEx leads to it.
    EXPECT_EQ(GetModuleHandle("VLFixture.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    // The single load was given back, so the handle is no longer valid.
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Modules, LoadFailuresGiveThePlatformsCodes) {
    std::ofstream(Host("WKS1", std::string(kProgramFolder) + "\\Notes.dll")) << "not a library";
    // The file really is there, so the failure of the network path below comes from the fault rule
    // and not from a missing file.
    Place(kLibrary, "EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\VLFixture.dll");
    // Makes reaching EXSRV1 fail with ERROR_BAD_NETPATH. LoadLibraryEx does not pass that code on
    // but reports ERROR_MOD_NOT_FOUND.
    vl::world::World::Current().Write([](vl::world::Db& db) {
        vl::world::FaultRule rule;
        rule.machine = "EXSRV1";
        rule.operation = "Reach";
        rule.code = ERROR_BAD_NETPATH;
        vl::world::AddFaultRule(db, rule);
    });
    // Notes.dll exists but is plain text, so it is found and then rejected, even as a data file.
    // With the flag 0x8 the same file gives ERROR_INVALID_PARAMETER, so an unsupported flag
    // outranks the bad format.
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
    // The program is found by its file name alone, in any letter case.
    EXPECT_EQ(GetModuleHandle("client.exe"), program);
    EXPECT_EQ(ModulePath(nullptr), kProgram);
    EXPECT_EQ(ModulePath(program), kProgram);

    // Ten characters hold nine of the path, "C:\\Apps\\V" as written in code, and the terminator.
    // The shortened text is kept and the return is the buffer's size, 10, not the 9 characters
    // copied.
    char small[10];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "C:\\Apps\\V");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // A program started outside the world is taken to lie in the Windows folder.
    ScopedEnvironment outside(vl::world::kEnvProgram, "");
    // Just the file name of the test program; the empty variable set above counts as no program
    // path.
    std::string own = Built("win32_test").filename().string();
    EXPECT_EQ(ModulePath(nullptr), "C:\\WINNT\\" + own);
}

TEST_F(Modules, GetProcAddressFindsByOrdinalWhatTheModuleDefinitionNumbers) {
    Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    HMODULE module = LoadLibrary(kLibrary);
    ASSERT_NE(module, nullptr);
    // MAKEINTRESOURCE packs the number into the pointer itself, so the call must tell a small
    // value from the address of a name.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), GetProcAddress(module, "FixtureAnswer"));
    EXPECT_EQ(As<int()>(GetProcAddress(module, MAKEINTRESOURCE(1)))(), 42);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(3)), GetProcAddress(module, "FixtureCaption"));

    HMODULE psapi = LoadLibrary("PSAPI.DLL");
    ASSERT_NE(psapi, nullptr);
    // Ordinal 2 is refused although FixtureModule can be found by name; 0 and 4 belong to no
    // export, and PSAPI.DLL has no numbers here. The null module stands for the program.
    struct Case {
        HMODULE module;
        WORD ordinal;
    } cases[] = {
        {module, 2},                                         // FixtureModule has a name only
        {module, 4}, {module, 0}, {psapi, 1}, {nullptr, 1},  // the program has no ordinal table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ordinal);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(c.module, MAKEINTRESOURCE(c.ordinal)), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    EXPECT_TRUE(FreeLibrary(psapi));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, ALoadedLibraryCannotBeReplacedOrDeletedUntilItsLastFree) {
    std::string path = std::string(kProgramFolder) + "\\" + kLibrary;
    Place(kLibrary, "WKS1", path);
    // Source for the overwrite attempts, placed outside the program folder.
    std::ofstream(Host("WKS1", "C:\\New.dll")) << "new version";
    HMODULE first = LoadLibrary(kLibrary);
    HMODULE second = LoadLibrary(kLibrary);
    ASSERT_NE(first, nullptr);
    // Runs with two loads outstanding, then with one. The file must be refused both times, so the
    // first FreeLibrary must not release it.
    for (int stillLoaded = 2; stillLoaded > 0; --stillLoaded) {
        SCOPED_TRACE(stillLoaded);
        SetLastError(0);
        EXPECT_FALSE(DeleteFile("c:\\apps\\vellora\\VLFIXTURE.DLL"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        SetLastError(0);
        // FALSE permits overwriting, so the refusal comes from the hold on the file. Overwriting
        // gives a sharing violation where deleting gives access denied.
        EXPECT_FALSE(CopyFile("C:\\New.dll", path.c_str(), FALSE));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(FreeLibrary(stillLoaded == 2 ? second : first));
    }
    // After the last free the same two calls go through, the copy first because it needs no
    // existing target and the delete then removes the result.
    EXPECT_TRUE(CopyFile("C:\\New.dll", path.c_str(), FALSE));
    EXPECT_TRUE(DeleteFile(path.c_str()));
}

TEST_F(Modules, TheProgramAndALibraryItLoadedShareHandlesAndTheLastError) {
    Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    HMODULE module = LoadLibrary(kLibrary);
    ASSERT_NE(module, nullptr);
    auto makeEvent = As<HANDLE()>(GetProcAddress(module, "FixtureMakeEvent"));
    auto close = As<BOOL(HANDLE)>(GetProcAddress(module, "FixtureClose"));
    ASSERT_TRUE(makeEvent && close);

    HANDLE made = makeEvent();
    ASSERT_NE(made, nullptr);
    // The event was made inside the library, so this works only if both sides use one handle
    // table.
    EXPECT_TRUE(SetEvent(made));
    EXPECT_EQ(WaitForSingleObject(made, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(made));

    // Created already signalled, so an open handle would make the wait below return at once with
    // success. WAIT_FAILED therefore shows that the library's close took effect here.
    HANDLE own = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(close(own));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // What the library's call failed with is the program's last error.
    SetLastError(0);
    EXPECT_FALSE(close(own));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(FreeLibrary(module));
}

// A second program of the world that loads the fixture library and keeps it.
class HeldModules : public ModuleWorld {
protected:
    // Lies in the same folder as the library, so the holder can load it by its bare name.
    static constexpr const char* kHolder = "C:\\Apps\\Vellora\\Holder.exe";

    void SetUp() override {
        ModuleWorld::SetUp();
        m_report = m_world->Folder() / "report.txt";
        Place("library_holder", "WKS1", kHolder);
        Place(kLibrary, "WKS1", std::string(kProgramFolder) + "\\" + kLibrary);
    }
    void TearDown() override {
        // Null when no holder was started.
        if (m_holder.hProcess) {
            // The holder keeps the library until it ends, so it is killed. The wait lets it finish
            // before the base TearDown takes its world away.
            kill(static_cast<int>(m_holder.dwProcessId), SIGKILL);
            WaitForSingleObject(m_holder.hProcess, INFINITE);
            CloseHandle(m_holder.hProcess);
            CloseHandle(m_holder.hThread);
        }
        ModuleWorld::TearDown();
    }

    // Starts the holder and waits (bounded) until it has loaded what it was given.
    void StartHolder(const std::string& libraries) {
        // The child takes a copy of the environment when it is created, so the variable can go
        // again once this function returns.
        ScopedEnvironment report("VL_TEST_REPORT", m_report.string());
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        // CreateProcessA takes a writable command line, hence a string of its own instead of a
        // literal.
        std::string commandLine = std::string(kHolder) + " " + libraries;
        ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &m_holder));
        // At most 1000 rounds of 10 ms, about ten seconds, so a holder that never reports fails
        // the test instead of hanging it.
        for (int i = 0; i < 1000 && Report().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Report(), "loaded\n");
    }
    // A file that does not exist yet reads as empty, which is what the wait in StartHolder relies
    // on.
    std::string Report() const {
        std::ifstream file(m_report);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void EndHolder() {
        // SIGKILL gives the holder no chance to call FreeLibrary, so the hold on the file must end
        // with the process itself.
        ASSERT_EQ(kill(static_cast<int>(m_holder.dwProcessId), SIGKILL), 0);
        EXPECT_EQ(WaitForSingleObject(m_holder.hProcess, INFINITE), WAIT_OBJECT_0);
    }

    std::filesystem::path m_report;
    PROCESS_INFORMATION m_holder{};
};

TEST_F(HeldModules, ALibraryAnotherProgramLoadedIsHeldUntilThatProgramEnds) {
    StartHolder(kLibrary);
    std::string path = std::string(kProgramFolder) + "\\" + kLibrary;
    SetLastError(0);
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    EndHolder();
    EXPECT_TRUE(DeleteFile(path.c_str()));
}

TEST_F(HeldModules, EnumProcessModulesGivesTheProgramThenItsLibrariesAsFarAsTheBufferHolds) {
    StartHolder(kLibrary);
    HANDLE process = OpenProcess(0x410, FALSE, m_holder.dwProcessId);
    ASSERT_NE(process, nullptr);
    // The holder has two modules, itself and the library, and needed must say so however small the
    // buffer is.
    constexpr DWORD kAll = 2 * sizeof(HMODULE);
    // The byte count is cut down to whole handles: one byte short of a handle writes nothing, and
    // room for three writes the two there are.
    struct Case {
        DWORD bytes;
        std::size_t written;
    } cases[] = {
        {0, 0},
        {sizeof(HMODULE) - 1, 0},
        {sizeof(HMODULE), 1},  // the program alone, as a caller that wants the first one asks
        {3 * sizeof(HMODULE), 2},
    };
    HMODULE library = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A value that no module is expected to have, so a slot that was not written can be told
        // apart.
        HMODULE unset = reinterpret_cast<HMODULE>(0x1);
        HMODULE modules[3] = {unset, unset, unset};
        DWORD needed = 0;
        ASSERT_TRUE(EnumProcessModules(process, modules, c.bytes, &needed));
        EXPECT_EQ(needed, kAll);
        // Checks both directions: slots below written were filled, those from written on were left
        // alone.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(modules[i] == unset, i >= c.written) << i;
        if (c.written >= 1) {
            // The program's own module has the same handle value in the holder as in this process.
            EXPECT_EQ(modules[0], GetModuleHandle(nullptr));
        }
        // Just the last row has room for the library's handle, which the name lookup below needs.
        if (c.written == 2)
            library = modules[1];
    }
    char name[MAX_PATH] = {};
    // A null module means the program of the given process, so the holder is expected here and not
    // Client.exe.
    EXPECT_EQ(GetModuleFileNameExA(process, nullptr, name, MAX_PATH), std::strlen(kHolder));
    EXPECT_STREQ(name, kHolder);
    std::string expected = std::string(kProgramFolder) + "\\" + kLibrary;
    EXPECT_EQ(GetModuleFileNameExA(process, library, name, MAX_PATH), expected.size());
    EXPECT_EQ(name, expected);
    SetLastError(0);
    // A handle that was not in the list gives length 0 and an error, not the program's name.
    EXPECT_EQ(GetModuleFileNameExA(process, reinterpret_cast<HMODULE>(0x12340000), name, MAX_PATH),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(process);
}

}  // namespace
