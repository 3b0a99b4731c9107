// Texts for system, messaging and directory failure codes, and the support sentence.
#include "library/error_text.h"

#include "library/text_helpers.h"
#include "mapi_error_table.h"

#include <mapi/memory.h>
#include <win32/format_message.h>
#include <win32/memory.h>
#include <win32/module.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#ifndef VL_SUPPORT_CONTACT
#error "VL_SUPPORT_CONTACT must name the product's support contact address"
#endif

namespace vl::library {

namespace {

constexpr const char* kUnknownProblem = "An unknown problem occurred.";

std::string CodeSuffixInHex(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, " (%x)", code);
    return text;
}

std::string MapiCodeOnlyText(HRESULT code) {
    const char* known = MapiCodeText(code);
    return std::string(known ? known : kUnknownProblem) +
           CodeSuffixInHex(static_cast<std::uint32_t>(code));
}

}  // namespace

std::string Win32ErrorText(DWORD code) {
    char buffer[256] = {};
    std::string text = kUnknownProblem;
    // Inserts ignored: a system text with "%1" in it has no arguments to take, and is kept as
    // it stands instead of failing to format.
    if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                      buffer, sizeof buffer, nullptr) != 0) {
        text = buffer;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
    }
    // Appended, never formatted: a system text may hold "%" characters of its own.
    return text + " (" + std::to_string(static_cast<LONG>(code)) + ")";
}

#if VL_BUILD_KIND != 0

std::string MapiErrorText(HRESULT code, LPMAPIERROR record) {
    // Owned from the start, so that the record is freed exactly once whatever happens.
    struct FreeWithMapi {
        void operator()(MAPIERROR* record) const { MAPIFreeBuffer(record); }
    };
    std::unique_ptr<MAPIERROR, FreeWithMapi> owned(record);
    std::string text = MapiCodeOnlyText(code);
    if (owned) {
        text += '\n';
        text += owned->lpszComponent ? owned->lpszComponent : "";
        text += ": ";
        text += owned->lpszError ? owned->lpszError : "";
    }
    return text;
}

void AppendMapiErrorText(std::string& text, HRESULT code, LPMAPIERROR record) {
    text += '\n';
    text += MapiErrorText(code, record);
}

std::string DapiErrorText(const DAPI_EVENT& event) {
    std::string text = "An unknown error occurred.";
    // Loaded for its message table only; none of its code runs.
    if (HMODULE library = LoadLibraryEx("dapi.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        LPSTR message = nullptr;
        DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
        if (FormatMessage(flags, library, event.dwDAPIError, 0x400,
                          reinterpret_cast<LPSTR>(&message), 0, nullptr) != 0 &&
            message) {
            // Kept exactly as the table has it, line break included.
            text = message;
            // An event never carries more strings than its array holds, whatever it claims.
            UINT count = std::min<UINT>(event.unSubst, DAPI_MAX_SUBST);
            for (UINT i = 1; i <= count; ++i) {
                const char* substitution = event.rgpszSubst[i - 1];
                ReplaceAll(text, "%" + std::to_string(i), substitution ? substitution : "");
            }
        }
        LocalFree(message);
        FreeLibrary(library);
    }
    return text + CodeSuffixInHex(event.dwDAPIError);
}

#else

std::string MapiErrorText(HRESULT code) {
    return MapiCodeOnlyText(code);
}

void AppendMapiErrorText(std::string& text, HRESULT code) {
    text += '\n';
    text += MapiErrorText(code);
}

std::string ReplaceLineFeeds(std::string_view text, std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            result += replacement;
        else
            result += c;
    }
    return result;
}

#endif

std::string SupportContactText() {
    constexpr char kSeparator = kBuildKind == BuildKind::Administration ? ' ' : '\n';
    return std::string("Please contact Kestrane at:") + kSeparator + VL_SUPPORT_CONTACT;
}

}  // namespace vl::library
