// The verification reminder and its alert dialog.
#include "verification_reminder.h"

#include "module.h"
#include "resource.h"

#include <mfc/window_api.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <win32/resource.h>
#include <win32/time.h>

#include <cctype>
#include <cstdio>
#include <limits>

namespace vl::clientext {

namespace {

// The form's class key, where the form manager writes the published interval.
constexpr const char* kReminderIntervalKey =
    "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\\ReminderInterval";
constexpr std::int64_t kSecondsPerDay = 86400;
// Seconds from 1601 (file times) to 1970.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;

struct Key {
    HKEY handle = nullptr;
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
};

// The text arrives as the dialog's creation parameter and is put into its control once, at
// WM_INITDIALOG. Only the OK command ends the dialog; FALSE leaves every other message to the
// default handling.
INT_PTR AlertDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemText(dialog, IDC_ALERT_TEXT, reinterpret_cast<LPCSTR>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// The outcome as the registry has it; the given reminder's mark is written on the way.
Reminder Decide(const std::string& address, std::int64_t& days) {
    // Each early return below closes the keys opened so far through their holders. An interval
    // that is missing, unreadable or no number counts as not verified, so the user is reminded
    // rather than passed over.
    Key intervalKey;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, kReminderIntervalKey, 0, KEY_READ, &intervalKey.handle) !=
        ERROR_SUCCESS)
        return Reminder::NotVerified;
    char text[257] = "";
    // One byte less than the buffer, because a registry string may be stored without its
    // terminator. A value longer than 256 bytes makes the query fail.
    DWORD size = 256;
    if (RegQueryValueEx(intervalKey.handle, nullptr, nullptr, nullptr,
                        reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return Reminder::NotVerified;
    // After the query size is the number of bytes read, so the terminator lands right behind them,
    // at index 256 at the latest.
    text[std::min<DWORD>(size, 256)] = '\0';
    std::optional<std::int32_t> interval = ParseInterval(text);
    if (!interval)
        return Reminder::NotVerified;
    // An interval of zero turns the reminder off, even for a user who has no recorded time.
    if (*interval == 0)
        return Reminder::None;

    // Opened for reading first, so that a user who may not write here is still told only
    // when a reminder is due.
    Key times;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kLastVerifiedKey, 0, KEY_QUERY_VALUE, &times.handle) !=
        ERROR_SUCCESS)
        return Reminder::NotVerified;
    DWORD stored = 0;
    DWORD type = 0;
    size = sizeof stored;
    // Each user has a value of his own, named by his whole address. One that is not exactly four
    // bytes long is treated like a missing one.
    if (RegQueryValueEx(times.handle, address.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS ||
        size != sizeof stored)
        return Reminder::NotVerified;
    // Zero is no time but the mark written below once a reminder was given. It keeps later runs
    // silent until RecordVerification stores a new time.
    if (stored == 0)
        return Reminder::None;
    // The stored time is an unsigned 32-bit count (good until 2106) and the difference is
    // taken in 64 bits, so that no date past 2038 wraps around.
    days = (CurrentTimeSeconds() - static_cast<std::int64_t>(stored)) / kSecondsPerDay;
    // Only whole days count. With an interval of 30, a time 30 days and 5 hours old gives days 30
    // and left 0, which is due; a day later left is -1, which is overdue. A stored time days ahead
    // of the clock makes days negative and so gives no reminder.
    std::int64_t left = static_cast<std::int64_t>(*interval) - days;
    if (left > 0)
        return Reminder::None;
    // When the mark cannot be written the reminder is still given, and it comes back at the next
    // run because the old time stays.
    Key writable;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kLastVerifiedKey, 0, KEY_SET_VALUE, &writable.handle) ==
        ERROR_SUCCESS) {
        DWORD given = 0;
        RegSetValueEx(writable.handle, address.c_str(), 0, REG_DWORD,
                      reinterpret_cast<const BYTE*>(&given), sizeof given);
    }
    return left < 0 ? Reminder::Overdue : Reminder::Due;
}

}  // namespace

// The days are used for the overdue text only; the other outcomes ignore them.
std::string ReminderText(Reminder reminder, std::int64_t days) {
    switch (reminder) {
        case Reminder::NotVerified:
            return "You have not verified your profile address book details. Please do so.";
        case Reminder::Due:
            return "You must verify your profile address book details as soon as possible.";
        case Reminder::Overdue: {
            char text[256];
            std::snprintf(text, sizeof text,
                          "It has been %lld day(s) since you have verified your profile address "
                          "book details. Please do so as soon as possible.",
                          static_cast<long long>(days));
            return text;
        }
        case Reminder::None:
            break;
    }
    return {};
}

// Reads like atoi but tells "no number" from zero, which matters because zero turns the reminder
// off. " 30 days" gives 30, while "days" and "-" give none.
std::optional<std::int32_t> ParseInterval(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is one above the 32-bit maximum to let the digits of -2147483648 through;
        // without the minus sign the range check below rejects 2147483648.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int64_t CurrentTimeSeconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A file time counts units of 100 nanoseconds in two 32-bit halves, so 10000000 of them make a
    // second. The high half is widened before the shift, which would otherwise push it out of its
    // 32 bits.
    std::uint64_t ticks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000) - kUnixEpochInFileTimeSeconds;
}

// Decide sets the mark before the alert is on the screen. For NotVerified it writes nothing, so
// that alert returns at each run until a time is recorded or the interval is set to zero.
void RunVerificationReminder(const std::string& address, HWND owner) {
    std::int64_t days = 0;
    Reminder reminder = Decide(address, days);
    std::string text = ReminderText(reminder, days);
    if (text.empty())
        return;
    // The call returns only after the dialog has ended, so the local text outlives the pointer
    // handed to it.
    DialogBoxParam(Module(), MAKEINTRESOURCE(IDD_ALERT), owner, &AlertDlgProc,
                   reinterpret_cast<LPARAM>(text.c_str()));
}

void RecordVerification(const std::string& address) {
    Key times;
    // Creates the key when it is not there yet and opens it otherwise, so the first verification
    // on a workstation needs no preparation.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kLastVerifiedKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                       &times.handle, nullptr) != ERROR_SUCCESS)
        return;
    // Kept as an unsigned 32-bit count, the form in which Decide reads it back; it also replaces
    // the zero mark of a reminder already given.
    DWORD now = static_cast<DWORD>(CurrentTimeSeconds());
    // A failure here only means the next reminder counts from the earlier time.
    RegSetValueEx(times.handle, address.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now),
                  sizeof now);
}

}  // namespace vl::clientext
