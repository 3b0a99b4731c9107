// Unpacking extension-data sections as the directory hands them out: any bytes give a result
// code or values that lie wholly inside their buffer, and values that pack again unpack the same.
#include <edk/packed_section.h>
#include <mapi/errors.h>
#include <mapi/memory.h>

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FreeBuffer {
    void* buffer;
    ~FreeBuffer() { MAPIFreeBuffer(buffer); }
};

// Reads every byte a value points to, so that a pointer outside the buffer shows at once.
std::size_t Touch(const SPropValue& value) {
    std::size_t sum = 0;
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_STRING8:
            VL_FUZZ_CHECK(value.Value.lpszA != nullptr);
            sum += std::strlen(value.Value.lpszA);
            break;
        case PT_BINARY:
            VL_FUZZ_CHECK(value.Value.bin.cb == 0 || value.Value.bin.lpb != nullptr);
            for (ULONG i = 0; i < value.Value.bin.cb; ++i)
                sum += value.Value.bin.lpb[i];
            break;
        default:
            break;
    }
    return sum;
}

bool SameValue(const SPropValue& a, const SPropValue& b) {
    if (a.ulPropTag != b.ulPropTag)
        return false;
    switch (PROP_TYPE(a.ulPropTag)) {
        case PT_LONG:
            return a.Value.l == b.Value.l;
        case PT_BOOLEAN:
            return a.Value.b == b.Value.b;
        case PT_SYSTIME:
            return a.Value.ft.dwLowDateTime == b.Value.ft.dwLowDateTime &&
                   a.Value.ft.dwHighDateTime == b.Value.ft.dwHighDateTime;
        case PT_STRING8:
            return std::strcmp(a.Value.lpszA, b.Value.lpszA) == 0;
        case PT_BINARY:
            return a.Value.bin.cb == b.Value.bin.cb &&
                   (a.Value.bin.cb == 0 ||
                    std::memcmp(a.Value.bin.lpb, b.Value.bin.lpb, a.Value.bin.cb) == 0);
        default:
            return true;
    }
}

// The section name as the layout holds it: UTF-16 up to the first 16-bit zero.
std::u16string NameOf(const std::uint8_t* data, std::size_t size) {
    std::u16string name;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            break;
        name += c;
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a ULONG size; the fuzzer never gives more than that.
    ULONG count = 0;
    LPSPropValue values = nullptr;
    HRESULT hr = vl::edk::UnpackSection(data, static_cast<ULONG>(size), &count, &values);
    FreeBuffer owned{values};
    if (hr != S_OK) {
        VL_FUZZ_CHECK(hr == MAPI_E_CALL_FAILED || hr == MAPI_E_VERSION ||
                      hr == MAPI_E_NOT_ENOUGH_MEMORY);
        VL_FUZZ_CHECK(count == 0 && values == nullptr);
        return 0;
    }
    VL_FUZZ_CHECK((count == 0) == (values == nullptr));
    std::size_t sum = 0;
    for (ULONG i = 0; i < count; ++i)
        sum += Touch(values[i]);
    (void)sum;

    std::u16string name = NameOf(data, size);
    ULONG packedSize = 0;
    LPBYTE packed = nullptr;
    hr = vl::edk::PackSection(name.c_str(), count, values, &packedSize, &packed);
    FreeBuffer ownedPacked{packed};
    if (hr != S_OK)
        return 0;  // values the writer refuses (identifier 0, an empty name) may still be read
    ULONG again = 0;
    LPSPropValue reread = nullptr;
    hr = vl::edk::UnpackSection(packed, packedSize, &again, &reread);
    FreeBuffer ownedReread{reread};
    VL_FUZZ_CHECK(hr == S_OK);
    VL_FUZZ_CHECK(again == count);
    for (ULONG i = 0; i < count; ++i)
        VL_FUZZ_CHECK(SameValue(values[i], reread[i]));
    return 0;
}
