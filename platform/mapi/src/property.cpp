// Properties between their C++ form and SPropValue.
#include "mapi/property.h"

#include "mapi/errors.h"
#include "mapi/memory.h"
#include "world/text.h"

#include <cstring>

namespace vl::mapi {

namespace {

// A NUL-terminated copy in a buffer linked to parent.
template <typename Char>
Char* CopyText(const std::basic_string<Char>& text, void* parent) {
    // MAPIAllocateMore ties the block to parent, so it is released when parent is freed and must
    // not be freed by itself.
    void* place = nullptr;
    SCODE sc =
        MAPIAllocateMore(static_cast<ULONG>((text.size() + 1) * sizeof(Char)), parent, &place);
    if (sc != S_OK)
        return nullptr;
    std::memcpy(place, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<Char*>(place);
}

LPBYTE CopyBytes(const Blob& bytes, void* parent) {
    void* place = nullptr;
    // Empty data still gets one byte, because a null result is how callers recognise a failed
    // allocation.
    if (MAPIAllocateMore(static_cast<ULONG>(bytes.size() ? bytes.size() : 1), parent, &place) !=
        S_OK)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(place, bytes.data(), bytes.size());
    return static_cast<LPBYTE>(place);
}

template <typename T>
T* NewArray(std::size_t count, void* parent) {
    void* place = nullptr;
    // As in CopyBytes, a count of zero asks for one byte so that null keeps meaning failure. The
    // elements are left uninitialised for the caller to fill.
    if (MAPIAllocateMore(static_cast<ULONG>(count ? count * sizeof(T) : 1), parent, &place) != S_OK)
        return nullptr;
    return static_cast<T*>(place);
}

std::u16string Wide(const std::string& text) {
    return world::Utf8ToUtf16(text);
}

std::string FromWide(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length])
        ++length;
    return world::Utf16ToUtf8(std::u16string_view(text, length));
}

}  // namespace

// Measures the payload as held here, without terminators, counts or pointers: the list "ab", "cde"
// gives 5. Text counts its UTF-8 bytes even when the tag says PT_UNICODE. The visitor needs an
// overload for each alternative of the variant.
std::size_t Property::DataSize() const {
    struct Measure {
        std::size_t operator()(LONG) const { return sizeof(LONG); }
        std::size_t operator()(bool) const { return sizeof(USHORT); }
        std::size_t operator()(ULONGLONG) const { return sizeof(FILETIME); }
        std::size_t operator()(const std::string& text) const { return text.size(); }
        std::size_t operator()(const Blob& bytes) const { return bytes.size(); }
        std::size_t operator()(const std::vector<LONG>& items) const {
            return items.size() * sizeof(LONG);
        }
        std::size_t operator()(const std::vector<std::string>& items) const {
            std::size_t size = 0;
            for (const auto& item : items)
                size += item.size();
            return size;
        }
        std::size_t operator()(const std::vector<Blob>& items) const {
            std::size_t size = 0;
            for (const auto& item : items)
                size += item.size();
            return size;
        }
    };
    return std::visit(Measure{}, value);
}

// Lists the types that ToPropValue and FromPropValue have a case for. ApplySetProps relies on this
// to tell an unsupported type from a bad value, so a new type has to be added in all three places.
bool IsSupportedType(ULONG type) {
    switch (type) {
        case PT_NULL:
        case PT_LONG:
        case PT_ERROR:
        case PT_BOOLEAN:
        case PT_OBJECT:
        case PT_STRING8:
        case PT_UNICODE:
        case PT_SYSTIME:
        case PT_BINARY:
        case PT_MV_LONG:
        case PT_MV_STRING8:
        case PT_MV_UNICODE:
        case PT_MV_BINARY:
            return true;
        default:
            return false;
    }
}

// Fills one SPropValue and links the text, bytes and arrays it points to to parent. On failure out
// may be half filled and earlier blocks stay linked, so the caller has to free parent rather than
// use the result.
SCODE ToPropValue(const Property& property, SPropValue& out, void* parent) {
    // Members of the Value union differ in size, so clearing it first keeps the bytes beyond a
    // short member, such as the 16-bit boolean, from holding leftovers.
    std::memset(&out, 0, sizeof out);
    out.ulPropTag = property.tag;
    PV& v = out.Value;
    try {
        switch (property.Type()) {
            case PT_NULL:
            case PT_LONG:
            case PT_OBJECT:
                v.l = property.AsLong();
                return S_OK;
            case PT_ERROR:
                v.err = property.AsLong();
                return S_OK;
            case PT_BOOLEAN:
                v.b = property.AsBool() ? 1 : 0;
                return S_OK;
            case PT_SYSTIME:
                // FILETIME holds the 64-bit time as two halves: 0x0000000100000002 becomes low 2
                // and high 1. FromPropValue joins them again.
                v.ft.dwLowDateTime = static_cast<DWORD>(property.AsTime() & 0xFFFFFFFF);
                v.ft.dwHighDateTime = static_cast<DWORD>(property.AsTime() >> 32);
                return S_OK;
            case PT_STRING8:
                v.lpszA = CopyText(property.AsString(), parent);
                return v.lpszA ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
            case PT_UNICODE:
                v.lpszW = CopyText(Wide(property.AsString()), parent);
                return v.lpszW ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
            case PT_BINARY:
                v.bin.cb = static_cast<ULONG>(property.AsBinary().size());
                v.bin.lpb = CopyBytes(property.AsBinary(), parent);
                return v.bin.lpb ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
            case PT_MV_LONG: {
                const auto& items = std::get<std::vector<LONG>>(property.value);
                v.MVl.cValues = static_cast<ULONG>(items.size());
                v.MVl.lpl = NewArray<LONG>(items.size(), parent);
                if (!v.MVl.lpl)
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                for (std::size_t i = 0; i < items.size(); ++i)
                    v.MVl.lpl[i] = items[i];
                return S_OK;
            }
            case PT_MV_STRING8:
            case PT_MV_UNICODE: {
                const auto& items = std::get<std::vector<std::string>>(property.value);
                bool wide = property.Type() == PT_MV_UNICODE;
                // One array of untyped pointers serves both string kinds, since narrow and wide
                // text pointers have the same size.
                void** array = NewArray<void*>(items.size(), parent);
                if (!array)
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    array[i] = wide ? static_cast<void*>(CopyText(Wide(items[i]), parent))
                                    : static_cast<void*>(CopyText(items[i], parent));
                    if (!array[i])
                        return MAPI_E_NOT_ENOUGH_MEMORY;
                }
                // Both arrays have the same layout: a count and a pointer to the texts.
                v.MVszA.cValues = static_cast<ULONG>(items.size());
                v.MVszA.lppszA = reinterpret_cast<LPSTR*>(array);
                return S_OK;
            }
            case PT_MV_BINARY: {
                const auto& items = std::get<std::vector<Blob>>(property.value);
                v.MVbin.cValues = static_cast<ULONG>(items.size());
                v.MVbin.lpbin = NewArray<SBinary>(items.size(), parent);
                if (!v.MVbin.lpbin)
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    v.MVbin.lpbin[i].cb = static_cast<ULONG>(items[i].size());
                    v.MVbin.lpbin[i].lpb = CopyBytes(items[i], parent);
                    if (!v.MVbin.lpbin[i].lpb)
                        return MAPI_E_NOT_ENOUGH_MEMORY;
                }
                return S_OK;
            }
        }
    } catch (const std::bad_variant_access&) {
        return MAPI_E_INVALID_TYPE;
    }
    return MAPI_E_INVALID_TYPE;
}

SCODE ToPropValueArray(std::span<const Property> properties, ULONG* count, LPSPropValue* values) {
    if (!count || !values)
        return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *values = nullptr;
    void* buffer = nullptr;
    // An empty set still allocates one slot, so the caller receives a real buffer to free along
    // with a count of 0.
    std::size_t slots = properties.empty() ? 1 : properties.size();
    SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(slots * sizeof(SPropValue)), &buffer);
    if (sc != S_OK)
        return sc;
    auto* array = static_cast<LPSPropValue>(buffer);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        // All nested data is linked to the one buffer. That is why a single MAPIFreeBuffer undoes
        // everything on failure, and why the caller later frees only the array.
        sc = ToPropValue(properties[i], array[i], buffer);
        if (sc != S_OK) {
            MAPIFreeBuffer(buffer);
            return sc;
        }
    }
    *count = static_cast<ULONG>(properties.size());
    *values = array;
    return S_OK;
}

// Copies everything out, so the result does not depend on the caller's memory. A null pointer
// gives no value unless its count is zero, in which case the result is an empty list or binary.
std::optional<Property> FromPropValue(const SPropValue& value) {
    const PV& v = value.Value;
    ULONG tag = value.ulPropTag;
    switch (PROP_TYPE(tag)) {
        case PT_NULL:
        case PT_LONG:
        case PT_OBJECT:
            return Property::Long(tag, v.l);
        case PT_ERROR:
            return Property{tag, static_cast<LONG>(v.err)};
        case PT_BOOLEAN:
            return Property::Bool(tag, v.b != 0);
        case PT_SYSTIME:
            // The high half is widened before the shift, because shifting a 32-bit value by 32 is
            // undefined.
            return Property::Time(
                tag, (static_cast<ULONGLONG>(v.ft.dwHighDateTime) << 32) | v.ft.dwLowDateTime);
        case PT_STRING8:
            if (!v.lpszA)
                return std::nullopt;
            return Property::String(tag, v.lpszA);
        case PT_UNICODE:
            if (!v.lpszW)
                return std::nullopt;
            // Wide text is turned into UTF-8, while 8-bit text is taken byte for byte. Both string
            // types therefore share one C++ form, and ToPropValue widens again when the tag asks
            // for it.
            return Property::String(tag, FromWide(v.lpszW));
        case PT_BINARY:
            if (v.bin.cb && !v.bin.lpb)
                return std::nullopt;
            return Property::Binary(tag, Blob(v.bin.lpb, v.bin.lpb + v.bin.cb));
        case PT_MV_LONG:
            if (v.MVl.cValues && !v.MVl.lpl)
                return std::nullopt;
            return Property{tag, std::vector<LONG>(v.MVl.lpl, v.MVl.lpl + v.MVl.cValues)};
        case PT_MV_STRING8:
        case PT_MV_UNICODE: {
            std::vector<std::string> items;
            bool wide = PROP_TYPE(tag) == PT_MV_UNICODE;
            if (v.MVszA.cValues && !v.MVszA.lppszA)
                return std::nullopt;
            for (ULONG i = 0; i < v.MVszA.cValues; ++i) {
                // A single null entry rejects the whole list rather than leaving a gap that would
                // shift the later items.
                if (wide ? !v.MVszW.lppszW[i] : !v.MVszA.lppszA[i])
                    return std::nullopt;
                items.push_back(wide ? FromWide(v.MVszW.lppszW[i])
                                     : std::string(v.MVszA.lppszA[i]));
            }
            return Property{tag, std::move(items)};
        }
        case PT_MV_BINARY: {
            std::vector<Blob> items;
            if (v.MVbin.cValues && !v.MVbin.lpbin)
                return std::nullopt;
            for (ULONG i = 0; i < v.MVbin.cValues; ++i) {
                const SBinary& item = v.MVbin.lpbin[i];
                if (item.cb && !item.lpb)
                    return std::nullopt;
                items.emplace_back(item.lpb, item.lpb + item.cb);
            }
            return Property{tag, std::move(items)};
        }
        default:
            return std::nullopt;
    }
}

// Only the type of wantedTag matters; the result keeps the identifier of the property. Asking for
// PT_UNICODE on 0x3001001E gives 0x3001001F.
std::optional<Property> Coerce(const Property& property, ULONG wantedTag) {
    ULONG wanted = PROP_TYPE(wantedTag);
    if (wanted == PT_UNSPECIFIED || wanted == property.Type())
        return property;
    auto isText = [](ULONG type) { return type == PT_STRING8 || type == PT_UNICODE; };
    auto isTextList = [](ULONG type) { return type == PT_MV_STRING8 || type == PT_MV_UNICODE; };
    // Both text types hold the same UTF-8 string, so changing the tag is the whole conversion. A
    // single text never becomes a list or the reverse, and numbers are not converted at all.
    if ((isText(wanted) && isText(property.Type())) ||
        (isTextList(wanted) && isTextList(property.Type())))
        return Property{CHANGE_PROP_TYPE(property.tag, wanted), property.value};
    return std::nullopt;
}

}  // namespace vl::mapi
