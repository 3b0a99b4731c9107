// The identifiers both forms share with the service: the two form classes and the string
// properties that requests and answers carry.
#pragma once

#include <mapi/property_tags.h>
#include <win32/types.h>

namespace vl::forms {

inline constexpr CLSID CLSID_RequestForm = {
    0x3C7A52E1, 0x94B0, 0x4D2F, {0xA8, 0x16, 0x5E, 0x0B, 0x7D, 0x19, 0xC2, 0x44}};
inline constexpr CLSID CLSID_AuthorizationForm = {
    0x3C7A52E1, 0x94B0, 0x4D2F, {0xA8, 0x16, 0x5E, 0x0B, 0x7D, 0x19, 0xC2, 0x45}};
inline constexpr const char* kRequestFormKey = "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}";
inline constexpr const char* kAuthorizationFormKey =
    "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C245}";

inline constexpr const char* kRequestClassPrefix = "IPM.VLUForm";
inline constexpr const char* kAuthorizationClassPrefix = "IPM.VLAForm";

// The 30 property slots: 28 text properties, then the manager and the direct reports.
inline constexpr int kSlotCount = 30;
inline constexpr int kTextSlotCount = 28;
inline constexpr int kManagerSlot = 28;
inline constexpr int kDirectReportsSlot = 29;

constexpr ULONG RequestTag(ULONG id) {
    return PROP_TAG(PT_STRING8, id);
}
inline constexpr ULONG PR_REQUESTER_NAME = RequestTag(0x6800);
inline constexpr ULONG PR_REQUESTER_ADDRESS = RequestTag(0x6801);
inline constexpr ULONG PR_AUTHORIZER_NAME = RequestTag(0x6802);
inline constexpr ULONG PR_MODIFIED_FLAGS = RequestTag(0x6803);
inline constexpr ULONG PR_ACCEPTED_FLAGS = RequestTag(0x6804);
// Slot i (0 to 27) at PR_NEW_VALUE_BASE + i * 0x10000.
inline constexpr ULONG PR_NEW_VALUE_BASE = RequestTag(0x6805);
inline constexpr ULONG PR_REQUESTER_GIVEN_NAME = RequestTag(0x6821);
inline constexpr ULONG PR_REQUESTER_SURNAME = RequestTag(0x6822);
inline constexpr ULONG PR_AUTHORIZER_COMMENTS = RequestTag(0x6823);
inline constexpr ULONG PR_AUTHORIZER_GIVEN_NAME = RequestTag(0x6824);
inline constexpr ULONG PR_AUTHORIZER_SURNAME = RequestTag(0x6825);
inline constexpr ULONG PR_FORM_LANGUAGE = RequestTag(0x6826);
inline constexpr ULONG PR_NEW_MANAGER = RequestTag(0x6827);
inline constexpr ULONG PR_NEW_DIRECT_REPORTS = RequestTag(0x6828);

constexpr ULONG NewValueTag(int slot) {
    return PR_NEW_VALUE_BASE + static_cast<ULONG>(slot) * 0x10000;
}

}  // namespace vl::forms
