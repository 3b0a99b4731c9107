/*
 * Checks how error codes become the sentences shown to users. System codes take the system's own
 * message with the code in signed decimal, while MAPI codes are looked up in a table and shown in
 * lowercase hexadecimal. Both fall back to the same default sentence when the code has no text.
 * AppendMapiErrorText puts such a sentence on a new line under a caller's heading, and the support
 * contact text varies with the kind of build.
 */
#include "library/error_text.h"

#include "library/build_kind.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

TEST(Win32ErrorText, IsTheSystemSentenceWithoutItsLineBreakThenTheCode) {
    struct Case {
        DWORD code;
        const char* expected;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified. (2)"},
        {ERROR_ACCESS_DENIED, "Access is denied. (5)"},
        {ERROR_MORE_DATA, "More data is available. (234)"},
        {ERROR_BAD_NETPATH, "The network path was not found. (53)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32ErrorText(c.code), c.expected) << c.code;
}

// System messages may hold placeholders such as %1. There are no arguments to fill them with, so
// they must come through unchanged rather than be expanded or make the lookup fail.
TEST(Win32ErrorText, KeepsTheInsertsOfASystemTextAsTheyStand) {
    EXPECT_EQ(Win32ErrorText(ERROR_MR_MID_NOT_FOUND),
              "The system cannot find message text for message number 0x%1 in the message file "
              "for %2. (317)");
}

TEST(Win32ErrorText, AnUnknownCodeGivesTheDefaultTextWithTheCodeInSignedDecimal) {
    EXPECT_EQ(Win32ErrorText(4711), "An unknown problem occurred. (4711)");
    // The code is printed as a signed 32-bit number: 0xC0000001 is 3221225473, and less 4294967296
    // that gives -1073741823.
    EXPECT_EQ(Win32ErrorText(0xC0000001), "An unknown problem occurred. (-1073741823)");
}

TEST(MapiErrorText, TakesTheTableTextAndTheCodeInLowercaseHexadecimal) {
    // The table holds small codes as well as full HRESULT values, and 3 and 0x80040111 share one
    // sentence, so only the number in parentheses tells them apart. Small codes are hexadecimal
    // too: 14 ends in (e) and 25 in (19). Values with the top bit set need the cast because
    // HRESULT is signed.
    struct Case {
        HRESULT code;
        const char* expected;
    } cases[] = {
        {3, "MAPI failed to login. (3)"},
        {static_cast<HRESULT>(0x80040111), "MAPI failed to login. (80040111)"},
        {5, "Insufficient memory. (5)"},
        {14,
         "The recipient could not be resolved to any address. The recipient might not exist or "
         "might be unknown or the logon settings may be incorrect. (e)"},
        {25, "One or more recipients were invalid or did not resolve to any address. (19)"},
        {0x00040203, "Warning: No service. (40203)"},
        {0x00040680, "Warning: Partial completion. (40680)"},
        {static_cast<HRESULT>(0x80004005), "The MAPI call failed. (80004005)"},
        {static_cast<HRESULT>(0x8004010A), "The object has been deleted. (8004010a)"},
        {static_cast<HRESULT>(0x80040113), "The user cancelled the operation. (80040113)"},
        {static_cast<HRESULT>(0x8004011C), "Unconfigured. (8004011c)"},
        {static_cast<HRESULT>(0x80040405), "An invalid table bookmark was specified. (80040405)"},
        {static_cast<HRESULT>(0x8004060B), "Folder cycle. (8004060b)"},
        {static_cast<HRESULT>(0x80040700), "An ambiguous recipient was specified. (80040700)"},
        {static_cast<HRESULT>(0x80070057), "An invalid parameter was specified. (80070057)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapiErrorText(c.code), c.expected) << std::hex << c.code;
}

TEST(MapiErrorText, CodesBesideTheTableTakeTheDefaultText) {
    // Several of these lie right next to a code that has a text, such as 4 between 3 and 5, or
    // 0x8004011B just below 0x8004011C, so a lookup that is off by one or takes ranges would be
    // caught. Zero gets the default sentence as well.
    for (std::uint32_t code : {0x0u, 0x4u, 0x80040104u, 0x8004011Bu, 0x80040404u, 0x80040603u,
                               0x80040125u, 0x00040380u}) {
        // The longest result has 30 characters before the code, eight digits and a closing
        // parenthesis, 40 bytes with the terminator.
        char expected[64];
        std::snprintf(expected, sizeof expected, "An unknown problem occurred. (%x)", code);
        EXPECT_EQ(MapiErrorText(static_cast<HRESULT>(code)), expected);
    }
}

TEST(AppendMapiErrorText, AddsALineFeedAndTheCodeText) {
    // The heading comes without a line break of its own; the function adds it and keeps what the
    // string already held.
    std::string text = "Could not initialize MAPI.";
    AppendMapiErrorText(text, MAPI_E_NOT_INITIALIZED);
    EXPECT_EQ(text, "Could not initialize MAPI.\nNot initialized. (80040605)");
}

TEST(SupportContactText, SeparatesTheAddressByABlankOnlyInTheAdministrationPrograms) {
    // The expected separator follows the build this test is compiled into, so one run checks one
    // of the two forms.
    const char* separator = kBuildKind == BuildKind::Administration ? " " : "\n";
    EXPECT_EQ(SupportContactText(),
              std::string("Please contact Kestrane at:") + separator + VL_SUPPORT_CONTACT);
}

}  // namespace
}  // namespace vl::library
