// Files and folders of the world's machines under the published Win32 names, and the
// whole-file helpers that other stand-ins open world files with.
#pragma once

#include "win32/types.h"

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

// Asynchronous I/O is not offered: every call that takes one wants nullptr.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL RemoveDirectory(LPCSTR pathName);
BOOL DeleteFile(LPCSTR fileName);
BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
// Renames a file, within its machine. A target that exists fails with 183 unless
// MOVEFILE_REPLACE_EXISTING; a target (or source) that a running program holds, a folder or a
// read-only file with 5; a target on another machine with 17.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
DWORD GetFileAttributes(LPCSTR fileName);
BOOL SetFileAttributes(LPCSTR fileName, DWORD fileAttributes);

HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findFileData);
BOOL FindNextFile(HANDLE findFile, LPWIN32_FIND_DATA findFileData);
BOOL FindClose(HANDLE findFile);

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR pathName);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);
UINT GetTempFileName(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                  LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                  DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);

namespace vl::win32 {

// A path as this process names it, made absolute: a relative path is taken against the
// current folder, one that starts with a single "\" against that folder's drive or share.
std::string FullWindowsPath(std::string_view path);

// Where a file named by this process lives in the world.
struct WorldFile {
    std::string machine;         // the machine whose disk holds it
    std::filesystem::path host;  // its place in the world's tree
    std::string windows;         // the full path, with the case found on disk
    std::string local;           // the same path as the owning machine sees it
};

// Resolves a path as this process sees it: 0, or 3, 53, 67, 123 (or a fault rule's code).
DWORD ResolveWorldFile(std::string_view path, WorldFile& file);

// Reads a whole file with the checks of CreateFile for reading: 0 or the Win32 code.
DWORD ReadWorldFile(std::string_view path, std::string& contents);
// Replaces a whole file (creating it) with the checks of CreateFile for writing: 0 or the
// Win32 code. A failure, or a process killed on the way, leaves the old contents.
DWORD WriteWorldFile(std::string_view path, std::string_view contents);

// Text mode: each "\n" is written as CR LF, and reading turns each CR LF back into "\n"
// (a lone CR stays).
std::string ToTextMode(std::string_view text);
std::string FromTextMode(std::string_view bytes);

}  // namespace vl::win32
