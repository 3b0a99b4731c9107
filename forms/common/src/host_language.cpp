// Finding the host program's language.
#include "forms/host_language.h"

#include <language/language_set.h>
#include <language/language_strings.h>
#include <library/registry_key.h>
#include <mfc/window_api.h>
#include <win32/handles.h>
#include <win32/module.h>
#include <win32/process.h>
#include <win32/version.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace vl::forms {

namespace {

using EnumProcessModulesFunction = BOOL (*)(HANDLE, HMODULE*, DWORD, LPDWORD);
using GetModuleFileNameExFunction = DWORD (*)(HANDLE, HMODULE, LPSTR, DWORD);
using CreateSnapshotFunction = HANDLE (*)(DWORD, DWORD);
using ProcessWalkFunction = BOOL (*)(HANDLE, LPPROCESSENTRY32);

template <typename Function>
Function Find(HMODULE library, const char* name) {
    // The cast goes through void (*)(), a neutral step between unlike function types. A missing
    // export gives null, which the callers test before they call.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The library is loaded for this lookup only.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : m_module(LoadLibrary(name)) {}
    // Function pointers found in the library are valid only while it is loaded, so callers declare
    // this object first and it is unloaded last.
    ~LoadedLibrary() {
        if (m_module)
            FreeLibrary(m_module);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle() {
        // Both failure values are left alone: OpenProcess gives null, CreateToolhelp32Snapshot
        // gives INVALID_HANDLE_VALUE.
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// On Windows NT through the process's first module.
bool ProgramOfProcessNT(DWORD processId, std::string& path) {
    LoadedLibrary psapi("PSAPI.DLL");
    if (!psapi.Get())
        return false;
    auto enumModules = Find<EnumProcessModulesFunction>(psapi.Get(), "EnumProcessModules");
    auto fileName = Find<GetModuleFileNameExFunction>(psapi.Get(), "GetModuleFileNameExA");
    if (!enumModules || !fileName)
        return false;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process.Valid())
        return false;
    HMODULE module = nullptr;
    DWORD needed = 0;
    // There is room for one module, and the first one listed is the program itself; needed may
    // report more bytes than were filled.
    if (!enumModules(process.Get(), &module, sizeof(module), &needed))
        return false;
    char name[MAX_PATH] = {};
    if (fileName(process.Get(), module, name, MAX_PATH) == 0)
        return false;
    path = name;
    return !path.empty();
}

// Elsewhere through a walk of the running programs.
bool ProgramOfProcessWalk(DWORD processId, std::string& path) {
    LoadedLibrary kernel("Kernel32.dll");
    if (!kernel.Get())
        return false;
    auto snapshot = Find<CreateSnapshotFunction>(kernel.Get(), "CreateToolhelp32Snapshot");
    auto first = Find<ProcessWalkFunction>(kernel.Get(), "Process32First");
    auto next = Find<ProcessWalkFunction>(kernel.Get(), "Process32Next");
    if (!snapshot || !first || !next)
        return false;
    OwnedHandle processes(snapshot(TH32CS_SNAPPROCESS, 0));
    // A walk without a snapshot or a match still returns true but leaves the path empty, and
    // DetectHostLanguage turns that into 0.
    if (!processes.Valid())
        return true;
    PROCESSENTRY32 entry{};
    entry.dwSize = 296;
    for (BOOL more = first(processes.Get(), &entry); more; more = next(processes.Get(), &entry)) {
        if (entry.th32ProcessID == processId) {
            path = entry.szExeFile;
            break;
        }
    }
    return true;
}

DWORD LanguageOfProgram(const std::string& path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return 0;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return 0;
    LPVOID value = nullptr;
    UINT length = 0;
    // A translation pair is two words, language and code page; with fewer than 4 bytes the copy
    // below would read past the value.
    if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return 0;
    WORD translation[2] = {};
    std::memcpy(translation, value, sizeof(translation));
    // The low 10 bits are the primary language and the upper 6 the sublanguage: 0x0407 and 0x0C07
    // both give 7.
    DWORD result = translation[0] & 0x3FF;

    char internalNamePath[64];
    // The names are filed under the same pair in hexadecimal: 0x0407 and 0x04E4 give
    // \StringFileInfo\040704E4\InternalName, 37 characters, which fits the buffer.
    std::snprintf(internalNamePath, sizeof(internalNamePath),
                  "\\StringFileInfo\\%04X%04X\\InternalName", translation[0], translation[1]);
    if (!VerQueryValue(block.data(), internalNamePath, &value, &length) || !value)
        return result;
    std::string internalName(static_cast<const char*>(value));
    // Only the ASCII letters are lowered, so the comparison ignores case without depending on the
    // locale.
    for (char& c : internalName)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (internalName != "outlook")
        return result;
    if (!VerQueryValue(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return result;
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof(fixed));
    // The high word is the major version: 0x00090000 gives 9, and the key read below becomes
    // Software\Microsoft\Office\9.0\Outlook.
    DWORD major = fixed.dwProductVersionMS >> 16;
    // Version 8 itself keeps the resource's language.
    if (major <= 8)
        return result;
    library::CRegistryKey key;
    std::string keyPath = "Software\\Microsoft\\Office\\" + std::to_string(major) + ".0\\Outlook";
    DWORD uiLanguage = 0;
    // If the key or the number cannot be read, the language from the version resource stands.
    if (key.Open(keyPath, HKEY_CURRENT_USER, KEY_QUERY_VALUE, false) &&
        key.ReadNumber(uiLanguage, "LastUILanguage", true))
        result = uiLanguage & 0x3FF;
    return result;
}

}  // namespace

DWORD DetectHostLanguage(HWND host, library::CEnvironment& environment) {
    if (!host)
        return 0;
    DWORD processId = 0;
    GetWindowThreadProcessId(host, &processId);
    bool isNT = false;
    environment.IsWindowsNT(isNT);
    std::string path;
    bool found = isNT ? ProgramOfProcessNT(processId, path) : ProgramOfProcessWalk(processId, path);
    // Both tests are needed, since the process walk reports success even when it found no program.
    if (!found || path.empty())
        return 0;
    return LanguageOfProgram(path);
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileName(nullptr, path, MAX_PATH);
    // length is 0 on failure, which gives an empty program and so an empty folder.
    // C:\Forms\VLUForm.exe gives C:\Forms\, to which a file name can be appended directly.
    std::string program(path, length);
    std::size_t separator = program.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
}

std::string LanguageFilePath(DWORD languageId, int& languageIndex) {
    CLanguageSet languages;
    languageIndex = languages.IndexOfLanguageId(languageId);
    // NameOf gets only an index in range. For an unknown language the caller receives kEnglish in
    // languageIndex as well, so the index and the file name agree.
    if (languageIndex < 0 || languageIndex >= CLanguageSet::kLanguageCount)
        languageIndex = CLanguageStrings::kEnglish;
    return ProgramFolder() + std::string(languages.NameOf(languageIndex)) + ".INI";
}

}  // namespace vl::forms
