// The private-profile functions over whole INI files of the world. Every read takes the file
// as it is on disk; every write is one locked read-modify-write that replaces the whole file.
#include "win32/profile.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/last_error.h"

#include "files_world.h"
#include "profile_document.h"

#include "world/paths.h"

#include <cstring>
#include <optional>

namespace {

using vl::win32::profile::IniDocument;

// A file named without a folder is in the Windows folder, as on the platform.
std::string ProfilePath(std::string_view fileName) {
    if (fileName.find_first_of("\\/:") != std::string_view::npos)
        return std::string(fileName);
    char folder[MAX_PATH];
    UINT length = GetWindowsDirectory(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string(fileName);
    return vl::world::CombineWindowsPath(folder, fileName);
}

// The document of a file; a file that cannot be read is an empty one, with the code kept.
IniDocument ReadDocument(LPCSTR fileName, DWORD& code) {
    std::string contents;
    code =
        fileName ? vl::win32::ReadWorldFile(ProfilePath(fileName), contents) : ERROR_FILE_NOT_FOUND;
    return IniDocument(code ? std::string_view() : std::string_view(contents));
}

// At most size - 1 characters and the terminator; the count copied.
DWORD CopyValueOut(std::string_view value, LPSTR buffer, DWORD size) {
    std::size_t length = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// Each name and its zero, then one more zero. A list that does not fit is cut and still ends
// in two zeros; the count is then size - 2.
DWORD CopyListOut(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue,
                              LPSTR returnedString, DWORD size, LPCSTR fileName) {
    if (!returnedString || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD code = 0;
    IniDocument document = ReadDocument(fileName, code);
    if (!appName || !keyName) {
        SetLastError(code);
        return CopyListOut(appName ? document.KeyNames(appName) : document.SectionNames(),
                           returnedString, size);
    }
    if (auto value = document.Value(appName, keyName)) {
        SetLastError(ERROR_SUCCESS);
        return CopyValueOut(*value, returnedString, size);
    }
    // The default loses its trailing blanks, as the platform's does.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);
    SetLastError(code ? code : ERROR_FILE_NOT_FOUND);
    return CopyValueOut(fallback, returnedString, size);
}

// An optional sign and the digits that follow it, up to the first other character; a value
// without digits gives the default. Larger numbers wrap, as in 32-bit arithmetic.
UINT GetPrivateProfileInt(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName) {
    if (!appName || !keyName)
        return static_cast<UINT>(defaultValue);
    DWORD code = 0;
    std::optional<std::string> value = ReadDocument(fileName, code).Value(appName, keyName);
    if (!value)
        return static_cast<UINT>(defaultValue);
    std::string_view text = *value;
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    UINT number = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        number = number * 10 + static_cast<UINT>(text[digits++] - '0');
    if (digits == 0)
        return static_cast<UINT>(defaultValue);
    return negative ? 0u - number : number;
}

BOOL WritePrivateProfileString(LPCSTR appName, LPCSTR keyName, LPCSTR string, LPCSTR fileName) {
    if (!appName || !fileName)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // A value ends at a line break: what follows could otherwise pass for keys of its own.
    std::string_view value = string ? string : "";
    value = value.substr(0, value.find_first_of("\r\n"));
    DWORD code =
        vl::win32::files::UpdateWorldFile(ProfilePath(fileName), [&](std::string& contents, bool) {
            IniDocument document(contents);
            bool changed = !keyName  ? document.DeleteSection(appName)
                           : !string ? document.DeleteKey(appName, keyName)
                                     : document.SetValue(appName, keyName, value);
            if (changed)
                contents = document.Text();
            return changed;
        });
    return code ? vl::win32::Fail(code) : TRUE;
}
