// Processes of the world: starting programs, their exit codes, finding the program file of a
// running process, and opening files with the shell.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

// The exit code of a process that still runs.
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
// How a started program shows its window (also ShowWindow's values).
inline constexpr INT SW_SHOWNORMAL = 1;
inline constexpr INT SW_SHOW = 5;

struct STARTUPINFO {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFO = STARTUPINFO*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;  // the primary thread; signalled when the process ends
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program on this process's machine as its account. The program is lpApplicationName,
// or else the command line's first token (quoted or up to a blank; ".exe" added when it has no
// extension; a bare name is looked for in this program's folder, the current folder, the system
// folder and the Windows folder). A program on a share runs on this machine. The program gets
// the command line after its first token as its arguments, split by the usual rules of quotes
// and backslashes. Failures: 2 or 3 for a program that is not there, 193 for a file that is no
// program, 267 for a working folder that is not there, the network codes of the path.
// dwCreationFlags must be 0 and lpEnvironment null (this process's environment).
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                   LPSECURITY_ATTRIBUTES lpProcessAttributes,
                   LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                   DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                   LPSTARTUPINFO lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFO lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);

// STILL_ACTIVE while the process runs, then its exit code (0 to 255; a process ended by a
// signal gives 128 + the signal). Only the starter of a process learns its exit code: for a
// process opened with OpenProcess that has ended it reads 0.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;

// Opens a running program of the world on this machine by its process id (the system's); a
// process that does not exist or runs on another machine fails with ERROR_INVALID_PARAMETER.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// The process's modules as far as the world knows them: its program first, then the libraries
// it loaded, in load order. As many handles as fit in cb bytes are written; *lpcbNeeded is the
// size of them all, so a caller with room for one handle gets the program and TRUE.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);
// The path of the program (hModule null or the program's handle) or of a library the process
// loaded, as its machine sees it, truncated to nSize - 1 characters; the length. Another handle
// fails with ERROR_INVALID_HANDLE.
DWORD GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize);

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

// The 32-bit layout of the entry, whose size callers give as 296.
struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];  // the program's path as its machine sees it
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;

// A snapshot of the world's programs running on this machine (INVALID_HANDLE_VALUE on failure).
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// dwSize must be at least 296 (ERROR_BAD_LENGTH); the end gives ERROR_NO_MORE_FILES.
BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);

// Opens a file with the shell (lpOperation null or "open"). A program (".exe") is started as
// CreateProcess does, with lpParameters after its quoted path and lpDirectory as its working
// folder; any other file (a document, a help file) is recorded in the world as opened. The file
// is taken relative to lpDirectory or, without one, to the current folder. Above 32 on success,
// else 2 (file not found), 3 (path not found), 5, 11 (not a program) or 31 (another verb).
HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                       LPCSTR lpDirectory, INT nShowCmd);

namespace vl::win32 {

// A file that the shell opened in the world (what a user would have seen open on the screen).
struct ShellOpen {
    std::int64_t id = 0;
    std::string machine;
    std::string account;
    std::string verb;
    std::string file;  // the file's path as the machine sees it
    std::string parameters;
    std::string folder;
    std::int64_t openedAt = 0;  // the world's clock, seconds since 1970
};

// Every file opened with the shell in the current world, oldest first.
std::vector<ShellOpen> ShellOpens();

}  // namespace vl::win32
