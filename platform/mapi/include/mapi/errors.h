// Result codes of the messaging interface and the extended error record of GetLastError.
#pragma once

#include "com/unknown.h"
#include "win32/types.h"

// Gives the messaging calls one set of 32-bit results, in which the top bit alone separates
// failure from success. The MAPI_E_ codes have it set, so FAILED is true for them; zero and the
// MAPI_W_ codes leave it clear and pass SUCCEEDED. A caller that wants the text behind a failure
// hands the code back to the GetLastError of the object that returned it and receives a MAPIERROR,
// or null when that object's last recorded failure had a different result.
inline constexpr SCODE SUCCESS_SUCCESS = 0;

// The next four are aliases of the general COM codes, so either name matches in a comparison, but
// a switch that lists both names has a duplicate case and does not compile.
inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
// Win32 error 5 (access denied) wrapped as an HRESULT, the same number as COM's E_ACCESSDENIED.
inline constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005);

// The 4 in the upper half is FACILITY_ITF, whose codes have a meaning only together with the
// interface that returned them. The casts are there because these literals are unsigned and exceed
// the signed HRESULT: 0x80040102 becomes -2147221246.
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = static_cast<HRESULT>(0x80040103);
inline constexpr HRESULT MAPI_E_STRING_TOO_LONG = static_cast<HRESULT>(0x80040105);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = static_cast<HRESULT>(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = static_cast<HRESULT>(0x80040108);
inline constexpr HRESULT MAPI_E_OBJECT_CHANGED = static_cast<HRESULT>(0x80040109);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = static_cast<HRESULT>(0x8004010A);
inline constexpr HRESULT MAPI_E_BUSY = static_cast<HRESULT>(0x8004010B);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_DISK = static_cast<HRESULT>(0x8004010D);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = static_cast<HRESULT>(0x8004010E);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_VERSION = static_cast<HRESULT>(0x80040110);
// COM's CLASS_E_CLASSNOTAVAILABLE is also 0x80040111, so tell the two apart by the call that
// failed, not by the number.
inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT MAPI_E_SESSION_LIMIT = static_cast<HRESULT>(0x80040112);
inline constexpr HRESULT MAPI_E_USER_CANCEL = static_cast<HRESULT>(0x80040113);
inline constexpr HRESULT MAPI_E_UNABLE_TO_ABORT = static_cast<HRESULT>(0x80040114);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = static_cast<HRESULT>(0x80040115);
inline constexpr HRESULT MAPI_E_DISK_ERROR = static_cast<HRESULT>(0x80040116);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = static_cast<HRESULT>(0x80040117);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = static_cast<HRESULT>(0x80040118);
inline constexpr HRESULT MAPI_E_COMPUTED = static_cast<HRESULT>(0x8004011A);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = static_cast<HRESULT>(0x8004011C);
inline constexpr HRESULT MAPI_E_FAILONEPROVIDER = static_cast<HRESULT>(0x8004011D);
inline constexpr HRESULT MAPI_E_UNKNOWN_CPID = static_cast<HRESULT>(0x8004011E);
inline constexpr HRESULT MAPI_E_UNKNOWN_LCID = static_cast<HRESULT>(0x8004011F);
inline constexpr HRESULT MAPI_E_PASSWORD_CHANGE_REQUIRED = static_cast<HRESULT>(0x80040120);
inline constexpr HRESULT MAPI_E_PASSWORD_EXPIRED = static_cast<HRESULT>(0x80040121);
inline constexpr HRESULT MAPI_E_INVALID_WORKSTATION_ACCOUNT = static_cast<HRESULT>(0x80040122);
inline constexpr HRESULT MAPI_E_INVALID_ACCESS_TIME = static_cast<HRESULT>(0x80040123);
inline constexpr HRESULT MAPI_E_ACCOUNT_DISABLED = static_cast<HRESULT>(0x80040124);
inline constexpr HRESULT MAPI_E_END_OF_SESSION = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT MAPI_E_MISSING_REQUIRED_COLUMN = static_cast<HRESULT>(0x80040202);
inline constexpr HRESULT MAPI_E_BAD_VALUE = static_cast<HRESULT>(0x80040301);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = static_cast<HRESULT>(0x80040302);
inline constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = static_cast<HRESULT>(0x80040303);
inline constexpr HRESULT MAPI_E_UNEXPECTED_TYPE = static_cast<HRESULT>(0x80040304);
inline constexpr HRESULT MAPI_E_TOO_BIG = static_cast<HRESULT>(0x80040305);
inline constexpr HRESULT MAPI_E_DECLINE_COPY = static_cast<HRESULT>(0x80040306);
inline constexpr HRESULT MAPI_E_UNEXPECTED_ID = static_cast<HRESULT>(0x80040307);
inline constexpr HRESULT MAPI_E_UNABLE_TO_COMPLETE = static_cast<HRESULT>(0x80040400);
inline constexpr HRESULT MAPI_E_TIMEOUT = static_cast<HRESULT>(0x80040401);
inline constexpr HRESULT MAPI_E_TABLE_EMPTY = static_cast<HRESULT>(0x80040402);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = static_cast<HRESULT>(0x80040403);
inline constexpr HRESULT MAPI_E_INVALID_BOOKMARK = static_cast<HRESULT>(0x80040405);
inline constexpr HRESULT MAPI_E_WAIT = static_cast<HRESULT>(0x80040500);
// Distinct from MAPI_E_USER_CANCEL (0x80040113), which the address dialog gives; a test for one
// does not catch the other.
inline constexpr HRESULT MAPI_E_CANCEL = static_cast<HRESULT>(0x80040501);
inline constexpr HRESULT MAPI_E_NOT_ME = static_cast<HRESULT>(0x80040502);
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = static_cast<HRESULT>(0x80040600);
inline constexpr HRESULT MAPI_E_NOT_IN_QUEUE = static_cast<HRESULT>(0x80040601);
inline constexpr HRESULT MAPI_E_NO_SUPPRESS = static_cast<HRESULT>(0x80040602);
inline constexpr HRESULT MAPI_E_COLLISION = static_cast<HRESULT>(0x80040604);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);
inline constexpr HRESULT MAPI_E_NON_STANDARD = static_cast<HRESULT>(0x80040606);
inline constexpr HRESULT MAPI_E_NO_RECIPIENTS = static_cast<HRESULT>(0x80040607);
inline constexpr HRESULT MAPI_E_SUBMITTED = static_cast<HRESULT>(0x80040608);
inline constexpr HRESULT MAPI_E_HAS_FOLDERS = static_cast<HRESULT>(0x80040609);
inline constexpr HRESULT MAPI_E_HAS_MESSAGES = static_cast<HRESULT>(0x8004060A);
inline constexpr HRESULT MAPI_E_FOLDER_CYCLE = static_cast<HRESULT>(0x8004060B);
// After this result from ResolveName the list may still have changed, because the entries that did
// resolve already hold new value buffers.
inline constexpr HRESULT MAPI_E_AMBIGUOUS_RECIP = static_cast<HRESULT>(0x80040700);

// The top bit is clear, so these fit HRESULT without a cast and FAILED is false for them. A caller
// that checks only for failure misses the warning; it has to compare with the code itself.
inline constexpr HRESULT MAPI_W_NO_SERVICE = 0x00040203;
// The call succeeded as a whole though parts of it did not, so look at the individual results
// before using them.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;
inline constexpr HRESULT MAPI_W_POSITION_CHANGED = 0x00040481;
inline constexpr HRESULT MAPI_W_APPROX_COUNT = 0x00040482;
inline constexpr HRESULT MAPI_W_CANCEL_MESSAGE = 0x00040580;
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = 0x00040680;

// Belongs in MAPIERROR::ulVersion.
inline constexpr ULONG MAPI_ERROR_VERSION = 0;

// What an interface's GetLastError hands out, in one buffer freed with MAPIFreeBuffer.
struct MAPIERROR {
    ULONG ulVersion;
    // Both strings lie in the record's own buffer: never free them separately, and copy the text
    // if it must outlive the record.
    LPSTR lpszError;
    LPSTR lpszComponent;
    // Neither number is the HRESULT of the failed call, which the record does not carry; keep that
    // beside it when logging.
    ULONG ulLowLevelError;
    ULONG ulContext;
};
using LPMAPIERROR = MAPIERROR*;
