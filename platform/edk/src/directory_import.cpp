// The product's directory objects through batch import: one header line of column names (CR LF)
// and one line of values (no line end), TAB-separated 8-bit text in a temporary file.
#include "edk/directory_import.h"

#include "dapi_events.h"
#include "kit_results.h"

#include <dapi/dapi.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/system.h>
#include <world/text.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vl::edk {

namespace {

// Creates, probes and removes mailbox agents and admin extensions, each call being a batch import
// of a single row. The public functions check their arguments, then let CheckKitFault fail the
// operation, and only then build an ImportRow inside Guarded, so that exceptions leave as result
// codes. Import renders the row, writes it to a temporary file, runs BatchImport and takes the
// outcome from a BatchEvents. Probing and removing differ only in the mode they pass down through
// AgentByName or ExtensionByName to ImportByName. Nothing is kept between calls.
constexpr DWORD kImportFlags = 0x01800F84;
// Counts one line without its line end; the header and the values are measured separately.
constexpr std::size_t kMaxLineLength = 2047;
constexpr const char* kTempPrefix = "EXCH";

// What is imported: the columns and their values in the same order.
class ImportRow {
public:
    // Both lists grow together, so index i of one belongs to index i of the other, and the order
    // of the calls is the order of the columns. Returning the row lets calls be chained.
    ImportRow& Add(std::string column, std::string value) {
        m_columns.push_back(std::move(column));
        m_values.push_back(std::move(value));
        return *this;
    }

    // The file's text, or nothing when a value holds a separator or a line is too long.
    bool Text(std::string& text) const {
        // Obj-Class and Mode with the values Mailbox-Agent and Modify give "Obj-Class<TAB>Mode",
        // CR LF, "Mailbox-Agent<TAB>Modify".
        std::string header = Join(m_columns);
        std::string values = Join(m_values);
        // A tab would shift the later values to wrong columns and a line end would start another
        // row, so such a value is refused, not escaped.
        for (const std::string& value : m_values)
            if (value.find_first_of("\t\r\n") != std::string::npos)
                return false;
        // Extension data is what reaches this limit first: 1024 bytes become 2048 hex digits and
        // an equals sign, 2049 characters.
        if (header.size() > kMaxLineLength || values.size() > kMaxLineLength)
            return false;
        text = header + "\r\n" + values;
        return true;
    }

private:
    static std::string Join(const std::vector<std::string>& parts) {
        std::string line;
        // The separator depends on the line so far being non-empty, so the first part must not be
        // empty. Rows here start with Obj-Class and a fixed class name, which keeps both lines
        // aligned.
        for (const std::string& part : parts)
            line += (line.empty() ? "" : "\t") + part;
        return line;
    }

    std::vector<std::string> m_columns;
    std::vector<std::string> m_values;
};

// Call this directly after the failing call, since a later API call may replace the thread's last
// error. A last error of 0 still gives a failure, so a failed step can't be taken for S_OK.
HRESULT LastErrorResult() {
    DWORD code = GetLastError();
    return code ? HresultFromWin32(code) : MAPI_E_CALL_FAILED;
}

HRESULT WriteWholeFile(const std::string& path, const std::string& text) {
    // The temporary file already exists by now, so it is overwritten; CREATE_NEW would fail. Share
    // mode 0 keeps others out until the handle is closed, which is why the import has to wait for
    // this function to return.
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // A short write counts as a failure even when WriteFile reports success.
    HRESULT hr = ok && written == text.size() ? S_OK : LastErrorResult();
    // The handle is closed in either case, but a close error is reported only if the write
    // succeeded, so the earlier error wins.
    if (!CloseHandle(file) && hr == S_OK)
        hr = LastErrorResult();
    return hr;
}

// Writes the row into a new temporary file, imports it into the container on the server and
// deletes the file, whatever the outcome.
HRESULT Import(const std::string& server, const std::string& container, const ImportRow& row) {
    // The text is made before any file exists, so a refused row leaves nothing on disk.
    std::string text;
    if (!row.Text(text))
        return MAPI_E_INVALID_PARAMETER;
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    // With the number 0, GetTempFileName picks an unused name and creates an empty file under it.
    // From here on the path has to be deleted on every way out.
    if (GetTempPath(MAX_PATH, folder) == 0 || GetTempFileName(folder, kTempPrefix, 0, path) == 0)
        return LastErrorResult();
    HRESULT hr = WriteWholeFile(path, text);
    // A failed write skips the import but still reaches the deletion below.
    if (hr == S_OK) {
        BatchEvents events;
        BIMPORT_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.dwFlags = kImportFlags;
        parms.pszImportFile = path;
        parms.pszDSAName = server.c_str();
        parms.pszBasePoint = container.c_str();
        parms.chColSep = '\t';
        parms.chQuote = '"';
        parms.chMVSep = '%';
        // The callback gets this pointer back as its context and casts it to BatchEvents, so it
        // must point to exactly that type and live until BatchImport returns.
        parms.pvContext = &events;
        parms.pfnErrorCallback = BatchEvents::OnEvent;
        // The argument is evaluated first: the run has finished and filled events before Result
        // looks at them. The returned error count matters only when no error event was seen.
        hr = events.Result(BatchImport(&parms));
    }
    // The import's outcome is what the caller wants; a file left behind is only litter.
    DeleteFile(path);
    return hr;
}

// Null and empty texts both count as missing.
bool Given(LPCSTR text) {
    return text && *text;
}

// The common name and container of a mailbox agent's recipient path below the site.
bool SplitRecipientPath(std::string_view siteDn, std::string_view path, std::string& container,
                        std::string& commonName) {
    // The last slash divides the path: site "/o=Org/ou=Site" and path "/cn=Recipients/cn=Agent"
    // give the container "/o=Org/ou=Site/cn=Recipients" and the name "Agent".
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    std::string_view name = path.substr(slash + 1);
    // The prefix is optional and matched in any case. A last part of just "cn=" leaves an empty
    // name, which the return value refuses.
    if (name.size() >= 3 && world::EqualsNoCase(name.substr(0, 3), "cn="))
        name.remove_prefix(3);
    container = std::string(siteDn) + std::string(path.substr(0, slash));
    commonName = name;
    return !commonName.empty();
}

std::string AddInsContainer(std::string_view siteDn) {
    return std::string(siteDn) + "/cn=Configuration/cn=Add-Ins";
}

std::string HexText(const BYTE* bytes, std::size_t size) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// The 64-bit file version as its eight bytes in little-endian order: low half, then high half.
std::string VersionText(DWORD high, DWORD low) {
    // High 0x00050005 and low 0x0A280001 give "0100280a05000500".
    BYTE bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<BYTE>(low >> (8 * i));
        bytes[4 + i] = static_cast<BYTE>(high >> (8 * i));
    }
    return HexText(bytes, sizeof bytes);
}

HRESULT ComputerName(std::string& name) {
    char buffer[MAX_PATH] = {};
    // Goes in as the buffer's capacity and comes back as the name's length without its zero, which
    // assign below relies on.
    DWORD size = sizeof buffer;
    if (!GetComputerName(buffer, &size))
        return LastErrorResult();
    name.assign(buffer, size);
    return S_OK;
}

// The probe and the deletion share their row: the object named by class and common name.
HRESULT ImportByName(const char* operation, const char* mode, const std::string& server,
                     const std::string& container, std::string_view objectClass,
                     const std::string& commonName) {
    if (HRESULT hr = CheckKitFault(operation, commonName); hr != S_OK)
        return hr;
    // The row names the object and carries no other attribute, so in Modify mode there is nothing
    // to change and the result tells whether the import accepted the object.
    return Guarded([&] {
        return Import(server, container,
                      ImportRow()
                          .Add("Obj-Class", std::string(objectClass))
                          .Add("Mode", mode)
                          .Add("Common-Name", commonName));
    });
}

// Turns a recipient path into container and common name for both the probe and the removal. The
// operation name is passed along because fault rules are looked up by it.
HRESULT AgentByName(const char* operation, const char* mode, LPCSTR server, LPCSTR siteDn,
                    LPCSTR recipientPath) {
    std::string container;
    std::string commonName;
    if (!Given(server) || !Given(siteDn) || !Given(recipientPath) ||
        !SplitRecipientPath(siteDn, recipientPath, container, commonName))
        return MAPI_E_INVALID_PARAMETER;
    return ImportByName(operation, mode, server, container, "Mailbox-Agent", commonName);
}

HRESULT ExtensionByName(const char* operation, const char* mode, LPCSTR server, LPCSTR siteDn,
                        LPCSTR extensionName, LPCSTR machineType) {
    if (!Given(server) || !Given(siteDn) || !Given(extensionName) || !Given(machineType))
        return MAPI_E_INVALID_PARAMETER;
    // The common name must be composed as in CreateAdminExtension, name, colon, machine type, or
    // the object created there would not be found.
    return ImportByName(operation, mode, server, AddInsContainer(siteDn), "Admin-Extension",
                        std::string(extensionName) + ":" + machineType);
}

}  // namespace

HRESULT CreateMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath, LPCSTR displayName,
                           LPCSTR extensionName, LPCSTR account, const BYTE* extensionData,
                           ULONG extensionDataSize) {
    std::string container;
    std::string commonName;
    // Extension name and account may be missing, and the data pointer may be null as long as its
    // size is 0.
    if (!Given(server) || !Given(siteDn) || !Given(recipientPath) || !Given(displayName) ||
        (extensionDataSize && !extensionData) ||
        !SplitRecipientPath(siteDn, recipientPath, container, commonName))
        return MAPI_E_INVALID_PARAMETER;
    // Bad arguments are reported before any fault rule, and a fault stops the call before a file
    // is written.
    if (HRESULT hr = CheckKitFault("CreateMailboxAgent", commonName); hr != S_OK)
        return hr;
    return Guarded([&] {
        std::string computer;
        if (HRESULT hr = ComputerName(computer); hr != S_OK)
            return hr;
        ImportRow row;
        row.Add("Obj-Class", "Mailbox-Agent")
            .Add("Mode", "Create")
            .Add("Common-Name", commonName)
            .Add("Display-Name", displayName)
            .Add("Delivery-Mechanism", "0")
            .Add("Deliv-Ext-Cont-Types", "2A864886F7140501");
        // The bytes 01 FF become "=01ff". Optional columns are left out altogether when there is
        // no value, so header and values stay the same length.
        if (extensionDataSize)
            row.Add("Extension-Data", "=" + HexText(extensionData, extensionDataSize));
        if (Given(extensionName))
            row.Add("Extension-Name", extensionName);
        row.Add("Computer-Name", computer);
        if (Given(account))
            row.Add("Obj-Users", account);
        // The server's short name becomes a full directory name below the site's configuration;
        // the import itself still gets the short name.
        row.Add("Home-Server", std::string(siteDn) + "/cn=Configuration/cn=Servers/cn=" + server);
        return Import(server, container, row);
    });
}

HRESULT ProbeMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath) {
    return AgentByName("ProbeMailboxAgent", "Modify", server, siteDn, recipientPath);
}

HRESULT RemoveMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath) {
    return AgentByName("RemoveMailboxAgent", "Delete", server, siteDn, recipientPath);
}

HRESULT CreateAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName, LPCSTR machineType,
                             LPCSTR displayName, LPCSTR libraryFile, DWORD fileVersionHigh,
                             DWORD fileVersionLow) {
    if (!Given(server) || !Given(siteDn) || !Given(extensionName) || !Given(machineType) ||
        !Given(displayName) || !Given(libraryFile))
        return MAPI_E_INVALID_PARAMETER;
    // Extension "Sample" for machine type "I386" is named "Sample:I386", so one extension can have
    // an object for each machine type.
    std::string commonName = std::string(extensionName) + ":" + machineType;
    if (HRESULT hr = CheckKitFault("CreateAdminExtension", commonName); hr != S_OK)
        return hr;
    return Guarded([&] {
        return Import(server, AddInsContainer(siteDn),
                      ImportRow()
                          .Add("Obj-Class", "Admin-Extension")
                          .Add("Mode", "Create")
                          .Add("Admin-Display-Name", displayName)
                          .Add("Common-Name", commonName)
                          .Add("Admin-Extension-Dll", libraryFile)
                          .Add("File-Version", VersionText(fileVersionHigh, fileVersionLow)));
    });
}

HRESULT ProbeAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName,
                            LPCSTR machineType) {
    return ExtensionByName("ProbeAdminExtension", "Modify", server, siteDn, extensionName,
                           machineType);
}

HRESULT RemoveAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName,
                             LPCSTR machineType) {
    return ExtensionByName("RemoveAdminExtension", "Delete", server, siteDn, extensionName,
                           machineType);
}

}  // namespace vl::edk
