// The library's property sets as they meet outside data: the service's settings record and any
// set read from a packed extension-data section, and sets loaded from an archive. Whatever is
// read converts to MAPI values and packs again without reading outside its buffers.
#include "fuzz_check.h"

#include <library/property_set.h>
#include <library/service_settings.h>

#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mfc/archive.h>
#include <mfc/mem_file.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vl::library::CBinaryValue;
using vl::library::CPropertySet;
using vl::library::CPropertySetArray;

struct FreeBuffer {
    void* buffer;
    ~FreeBuffer() { MAPIFreeBuffer(buffer); }
};

// Unpacks what a set packed: the same values, in the same order.
void CheckPacked(CPropertySet& set) {
    set.m_name = vl::library::kServiceSettingsSection;
    CBinaryValue packed;
    if (!set.Pack(packed))
        return;  // values that the writer refuses (identifier 0) can still be read
    ULONG count = 0;
    LPSPropValue values = nullptr;
    HRESULT hr = vl::edk::UnpackSection(packed.GetData(), packed.GetSize(), &count, &values);
    FreeBuffer owned{values};
    VL_FUZZ_CHECK(hr == S_OK);
    LPSPropValue original = set.ToPropValues();
    VL_FUZZ_CHECK(count == set.GetValueCount());
    for (ULONG i = 0; i < count; ++i) {
        VL_FUZZ_CHECK(values[i].ulPropTag == original[i].ulPropTag);
        if (PROP_TYPE(values[i].ulPropTag) == PT_STRING8)
            VL_FUZZ_CHECK(std::strcmp(values[i].Value.lpszA, original[i].Value.lpszA) == 0);
    }
}

void ReadSection(const std::uint8_t* data, std::size_t size) {
    ULONG count = 0;
    LPSPropValue values = nullptr;
    if (vl::edk::UnpackSection(data, static_cast<ULONG>(size), &count, &values) != S_OK)
        return;
    FreeBuffer owned{values};
    if (auto settings = vl::library::ReadServiceSettings(count, values)) {
        VL_FUZZ_CHECK(settings->changePermissions.size() == vl::library::kChangePermissionCount);
        // The record written back is read back the same.
        CPropertySetArray sections;
        CBinaryValue packed;
        VL_FUZZ_CHECK(vl::library::AddServiceSettings(sections, *settings)->Pack(packed));
        ULONG againCount = 0;
        LPSPropValue again = nullptr;
        VL_FUZZ_CHECK(vl::edk::UnpackSection(packed.GetData(), packed.GetSize(), &againCount,
                                             &again) == S_OK);
        FreeBuffer ownedAgain{again};
        auto reread = vl::library::ReadServiceSettings(againCount, again);
        VL_FUZZ_CHECK(reread && *reread == *settings);
    }
    CPropertySet set;
    set.SetFromPropValues(count, values);
    for (int i = 0; i < set.GetSize(); ++i) {
        std::string text;
        LONG number = 0;
        ULONG length = 0;
        const BYTE* bytes = nullptr;
        ULONG id = PROP_ID(values[i].ulPropTag);
        set.GetString(id, text);
        set.GetLong(id, number);
        if (set.GetBinary(id, length, bytes) && length) {
            VL_FUZZ_CHECK(bytes != nullptr);
            volatile BYTE last = bytes[length - 1];  // inside the set's copy
            (void)last;
        }
    }
    CheckPacked(set);
}

std::vector<BYTE> Store(CPropertySet& set) {
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        set.Serialize(archive);
        archive.Close();
    }
    std::vector<BYTE> bytes(file.GetLength());
    file.Seek(0, CFile::begin);
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

bool Load(CPropertySet& set, const std::uint8_t* data, std::size_t size) {
    CMemFile file;
    file.Write(data, static_cast<UINT>(size));
    file.Seek(0, CFile::begin);
    CArchive archive(&file, CArchive::load);
    try {
        set.Serialize(archive);
        return true;
    } catch (CArchiveException* e) {
        e->Delete();
        return false;
    }
}

void ReadArchive(const std::uint8_t* data, std::size_t size) {
    CPropertySet set;
    if (!Load(set, data, size))
        return;
    CheckPacked(set);
    // Stored and loaded again, a set stores the same bytes.
    std::vector<BYTE> stored = Store(set);
    CPropertySet reloaded;
    VL_FUZZ_CHECK(Load(reloaded, stored.data(), stored.size()));
    VL_FUZZ_CHECK(reloaded.GetSize() == set.GetSize());
    VL_FUZZ_CHECK(Store(reloaded) == stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte says which reader the rest goes to.
    if (data[0] & 1)
        ReadArchive(data + 1, size - 1);
    else
        ReadSection(data + 1, size - 1);
    return 0;
}
