/*
 * Checks how a MAPI result code and an optional error record become one text, and that the record
 * is freed on the way. NewRecord builds a record as MAPI would, a test hands it to MapiErrorText
 * or AppendMapiErrorText, and the live buffer count must then be back where it started. The record
 * belongs to the called function from that point on and must not be used again.
 */
#include "library/error_text.h"

#include <mapi/memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vl::library {
namespace {

// A record the way an interface's GetLastError hands it out: one buffer, its texts linked to it.
LPMAPIERROR NewRecord(const char* component, const char* error) {
    void* buffer = nullptr;
    EXPECT_EQ(MAPIAllocateBuffer(sizeof(MAPIERROR), &buffer), S_OK);
    auto* record = static_cast<LPMAPIERROR>(buffer);
    auto copy = [&](const char* text) -> LPSTR {
        if (!text)
            return nullptr;
        void* place = nullptr;
        // Memory from MAPIAllocateMore hangs on the first buffer, so freeing the record also frees
        // its texts.
        EXPECT_EQ(MAPIAllocateMore(static_cast<ULONG>(std::strlen(text) + 1), buffer, &place),
                  S_OK);
        std::memcpy(place, text, std::strlen(text) + 1);
        return static_cast<LPSTR>(place);
    };
    record->ulVersion = MAPI_ERROR_VERSION;
    record->lpszComponent = copy(component);
    record->lpszError = copy(error);
    return record;
}

TEST(MapiErrorRecord, FollowsTheCodeAfterALineFeedAndIsFreed) {
    std::size_t before = vl::mapi::LiveBufferCount();
    LPMAPIERROR record = NewRecord("Message store", "The folder is gone.");
    // The record and its two texts count as three buffers.
    ASSERT_EQ(vl::mapi::LiveBufferCount(), before + 3);
    EXPECT_EQ(MapiErrorText(MAPI_E_NOT_FOUND, record),
              "Not found. (8004010f)\nMessage store: The folder is gone.");
    EXPECT_EQ(vl::mapi::LiveBufferCount(), before);
}

TEST(MapiErrorRecord, IsAppendedAfterTheTextToExtend) {
    std::size_t before = vl::mapi::LiveBufferCount();
    std::string text = "Could not retrieve the Inbox table.";
    AppendMapiErrorText(text, MAPI_E_CALL_FAILED, NewRecord("Table", "The table broke."));
    EXPECT_EQ(text,
              "Could not retrieve the Inbox table.\nThe MAPI call failed. (80004005)\n"
              "Table: The table broke.");
    EXPECT_EQ(vl::mapi::LiveBufferCount(), before);
}

TEST(MapiErrorRecord, WithoutItsTextsStillGivesTheShapeAndIsFreed) {
    std::size_t before = vl::mapi::LiveBufferCount();
    // Missing texts count as empty, and the separator between them stays.
    EXPECT_EQ(MapiErrorText(3, NewRecord(nullptr, nullptr)), "MAPI failed to login. (3)\n: ");
    EXPECT_EQ(vl::mapi::LiveBufferCount(), before);
}

TEST(MapiErrorRecord, NoneGivesTheCodeTextAlone) {
    EXPECT_EQ(MapiErrorText(MAPI_E_USER_CANCEL, nullptr),
              "The user cancelled the operation. (80040113)");
}

}  // namespace
}  // namespace vl::library
