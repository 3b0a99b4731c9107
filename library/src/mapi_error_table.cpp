// The texts of messaging result codes: the simple interface's codes and the extended ones.
#include "mapi_error_table.h"

#include <cstdint>

namespace vl::library {

namespace {

// One row of the table below. The rows are constant data built at compile time, so a lookup needs
// no setup and no locking.
struct CodeText {
    // Unsigned, because codes from 0x80000000 up do not fit a signed 32-bit integer and would be
    // refused as narrowing in the braces of the table.
    std::uint32_t code;
    // Points to a string literal, which lives as long as the program, so MapiCodeText can hand it
    // out without a copy and nobody frees it.
    const char* text;
};

// Simple logon failure (3) and the extended logon failure share their text.
constexpr CodeText kCodeTexts[] = {
    {3, "MAPI failed to login."},
    {5, "Insufficient memory."},
    {8, "Too many MAPI sessions are open."},
    {14,
     "The recipient could not be resolved to any address. The recipient might not exist or might "
     "be unknown or the logon settings may be incorrect."},
    {15, "A recipient was not included in To, CC or BCC."},
    {18, "The text in the message was too large."},
    {21,
     "The recipient requested has not been or could not be resolved to a unique address list "
     "entry."},
    {25, "One or more recipients were invalid or did not resolve to any address."},
    {0x00040203, "Warning: No service."},
    {0x00040481, "Warning: Position has changed."},
    {0x00040482, "Warning: Approximate count."},
    {0x00040580, "Warning: Message was cancelled."},
    {0x00040680, "Warning: Partial completion."},
    {0x80004002, "Interface not supported."},
    {0x80004005, "The MAPI call failed."},
    {0x80040102, "No support."},
    {0x80040103, "Bad character width."},
    {0x80040105, "A specified string was too long."},
    {0x80040106, "Unknown flags were specified."},
    {0x80040107, "An invalid Entry ID was specified."},
    {0x80040108, "An invalid object was specified."},
    {0x80040109, "The object has changed."},
    {0x8004010A, "The object has been deleted."},
    {0x8004010B, "MAPI is currently busy."},
    {0x8004010D, "Not enough disk space."},
    {0x8004010E, "Not enough resources available."},
    {0x8004010F, "Not found."},
    {0x80040110, "Wrong version."},
    {0x80040111, "MAPI failed to login."},
    {0x80040112, "The session limit was reached."},
    {0x80040113, "The user cancelled the operation."},
    {0x80040114, "Unable to abort."},
    {0x80040115, "A network problem occurred."},
    {0x80040116, "A disk problem occurred."},
    {0x80040117, "Too complex."},
    {0x80040118, "A bad column was specified."},
    {0x8004011C, "Unconfigured."},
    {0x8004011D, "A provider failed."},
    {0x8004011E, "Unknown CPID."},
    {0x8004011F, "Unknown LCID."},
    {0x80040120, "The logon password must be changed."},
    {0x80040121, "The logon password has expired."},
    {0x80040122, "An invalid workstation account was specified."},
    {0x80040123, "Invalid access time."},
    {0x80040124, "The account has been disabled."},
    {0x80040200, "End of session."},
    {0x80040201, "An unknown entry ID was specified."},
    {0x80040202, "A required column was missing."},
    {0x80040301, "A bad property value was specified."},
    {0x80040302, "An invalid property type was specified."},
    {0x80040303, "No support for the specified property type."},
    {0x80040304, "An unexpected property type was specified."},
    {0x80040305, "The specified property is too big."},
    {0x80040306, "A copy of a specified property was declined."},
    {0x80040307, "An unexpected property ID was specified."},
    {0x80040400, "Unable to complete specified table operation."},
    {0x80040401, "Table operation timed out."},
    {0x80040402, "The specified table is empty."},
    {0x80040403, "The specified table is too big."},
    {0x80040405, "An invalid table bookmark was specified."},
    {0x80040500, "Transport waiting."},
    {0x80040501, "Transport cancelled."},
    {0x80040502, "Specified transport cannot handle message."},
    {0x80040600, "Corrupt store."},
    {0x80040601, "Not in queue."},
    {0x80040602, "No suppress."},
    {0x80040604, "A collision occurred."},
    {0x80040605, "Not initialized."},
    {0x80040606, "Non standard."},
    {0x80040607, "No recipients were specified."},
    {0x80040608, "Submitted."},
    {0x80040609, "The specified object has folders."},
    {0x8004060A, "The specified object has messages."},
    {0x8004060B, "Folder cycle."},
    {0x80040700, "An ambiguous recipient was specified."},
    {0x80070005, "No access."},
    {0x8007000E, "Not enough memory."},
    {0x80070057, "An invalid parameter was specified."},
};

}  // namespace

// Looks the code up in the table from top to bottom. No code occurs twice, so the order of the
// rows does not affect the result and a new row may go anywhere, provided its code is new. A text
// does not by itself mean failure: the warnings, such as 0x00040680, and the small codes, such as
// 3, have the top bit clear, so SUCCEEDED is true for them.
const char* MapiCodeText(HRESULT code) {
    // HRESULT is signed while the table is not: "Not found.", 0x8004010F, arrives as -2147221233.
    // The cast keeps the bits, so both sides compare as the same unsigned value.
    for (const auto& entry : kCodeTexts)
        if (entry.code == static_cast<std::uint32_t>(code))
            return entry.text;
    // Codes outside the table, zero among them, give null rather than a general text. The caller
    // has to test for it before building a std::string from the result, and can then choose its
    // own wording for an unlisted code.
    return nullptr;
}

}  // namespace vl::library
