// FormatMessage: finding the message text, filling its insertion points, handing it out.
#include "win32/format_message.h"

#include "resource_lookup.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/memory.h"

#include <rc/message_table.h>
#include <rc/resource_error.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Builds a message in three steps that stop at the first error: MessageText fetches the raw text
// from the caller's string, a module's message table or the system's table, Expand replaces the
// percent sequences, and Deliver copies the result to the caller's buffer or to a new LocalAlloc
// block. The helpers return a Win32 error code, with 0 for success, and FormatMessage turns a code
// into the last error and a result of 0. No state is kept here between calls.
constexpr DWORD kMaxWidthMask = 0x000000FF;

// The system's table holds English texts only.
bool SystemHasLanguage(DWORD language) {
    // PRIMARYLANGID keeps the low ten bits, so 0x0409 gives 0x09 and is accepted, while 0x0407
    // gives 0x07 and is refused. The cast drops the high bits, so the range check below is needed:
    // 0x10409 would otherwise pass as 0x0409.
    WORD primary = PRIMARYLANGID(static_cast<LANGID>(language));
    return language <= 0xFFFF && (primary == LANG_NEUTRAL || primary == 0x09);
}

DWORD ModuleMessage(HMODULE module, DWORD id, DWORD language, std::string& text) {
    auto found = vl::win32::LookUpResource(module, vl::rc::kTypeMessageTable, 1,
                                           static_cast<WORD>(language));
    if (!found.resource)
        return found.error;
    try {
        // An id that is not in the table and a table that cannot be read both end in the same
        // not-found code below.
        if (auto message = vl::rc::FindInMessageTable(found.resource->data, id)) {
            text = std::move(*message);
            return 0;
        }
    } catch (const vl::rc::ResourceError&) {
        // A damaged table has no message to give.
    }
    return ERROR_MR_MID_NOT_FOUND;
}

DWORD SystemMessage(DWORD id, DWORD language, std::string& text) {
    if (!SystemHasLanguage(language))
        return ERROR_RESOURCE_LANG_NOT_FOUND;
    const char* message = vl::win32::SystemMessageText(id);
    if (!message)
        return ERROR_MR_MID_NOT_FOUND;
    // The line break is added here, so it counts in the length that FormatMessage returns.
    text = std::string(message) + "\r\n";
    return 0;
}

DWORD MessageText(DWORD flags, LPCVOID source, DWORD id, DWORD language, std::string& text) {
    // A string source wins over the module and system flags, and the id and language are then
    // ignored.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source)
            return ERROR_INVALID_PARAMETER;
        text = static_cast<const char*>(source);
        return 0;
    }
    if (!(flags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM)))
        return ERROR_INVALID_PARAMETER;
    DWORD error = ERROR_MR_MID_NOT_FOUND;
    // With both flags set the module is asked first. Any failure there falls through to the
    // system's table, whose result then replaces the module's error.
    if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
        error = ModuleMessage(static_cast<HMODULE>(const_cast<void*>(source)), id, language, text);
        if (!error)
            return 0;
    }
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        error = SystemMessage(id, language, text);
    return error;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One pass over the text, so that inserted text is never read as escapes or inserts itself.
DWORD Expand(std::string_view text, DWORD flags, va_list* arguments, std::string& out) {
    const auto* inserts = reinterpret_cast<const DWORD_PTR*>(arguments);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign that is the last character has nothing to escape and is copied as it is.
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[i + 1];
        if (next == '0')
            return 0;  // the message ends here, without its line break
        // "%n" becomes a line break and any other non-digit stands for itself, so "%%" gives "%".
        // This happens even when inserts are ignored.
        if (!IsDigit(next)) {
            out += next == 'n' ? std::string_view("\r\n") : text.substr(i + 1, 1);
            ++i;
            continue;
        }
        // An insert number has at most two digits: "%123" is insert 12 followed by a plain "3".
        // The first digit is not 0 here, so the number is at least 1 and the index number - 1
        // cannot fall below zero.
        std::size_t end = i + 2;
        int number = next - '0';
        if (end < text.size() && IsDigit(text[end]))
            number = number * 10 + (text[end++] - '0');
        std::string_view format;
        // For "%1!s!" at i = 0, end is 2 and close is 4, so format is "s" and end moves to 5, past
        // the closing mark.
        if (end < text.size() && text[end] == '!') {
            std::size_t close = text.find('!', end + 1);
            if (close != std::string_view::npos) {
                format = text.substr(end + 1, close - end - 1);
                end = close + 1;
            } else if (!(flags & FORMAT_MESSAGE_IGNORE_INSERTS)) {
                return ERROR_INVALID_PARAMETER;
            }
        }
        if (flags & FORMAT_MESSAGE_IGNORE_INSERTS) {
            // The whole sequence is kept, format included, so that a later call can still fill it.
            // With an unclosed "!" only the number is copied here, and the rest follows as plain
            // text.
            out += text.substr(i, end - i);
        } else {
            // Inserts are strings; the variable argument form is not offered.
            if (!(flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) || !inserts ||
                (!format.empty() && format != "s"))
                return ERROR_INVALID_PARAMETER;
            // The array carries no count, so the caller must supply an entry for the highest
            // insert number in the text.
            const char* insert = reinterpret_cast<const char*>(inserts[number - 1]);
            out += insert ? insert : "(null)";
        }
        // The loop's own increment then lands on end, the first character after the sequence.
        i = end - 1;
    }
    return 0;
}

DWORD Deliver(const std::string& text, DWORD flags, LPSTR buffer, DWORD size) {
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // In this mode buffer is the address of a pointer and size is only a minimum: "abc" with
        // size 0 gets 4 bytes. The block passes to the caller, who releases it with LocalFree.
        SIZE_T bytes = std::max<SIZE_T>(size, text.size() + 1);
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (!block)
            return GetLastError();
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(buffer) = block;
        return 0;
    }
    // The size must also cover the closing zero, so "abc" needs 4. A buffer that is too small is
    // left unwritten.
    if (text.size() + 1 > size)
        return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace

DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                    LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    if (!lpBuffer || (dwFlags & kMaxWidthMask)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared before any work, so that a call that fails later leaves a null pointer and not an
    // old value.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
        *reinterpret_cast<LPSTR*>(lpBuffer) = nullptr;
    std::string message;
    std::string text;
    DWORD error = MessageText(dwFlags, lpSource, dwMessageId, dwLanguageId, message);
    if (!error)
        error = Expand(message, dwFlags, Arguments, text);
    if (!error)
        error = Deliver(text, dwFlags, lpBuffer, nSize);
    if (error) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(text.size());
}
