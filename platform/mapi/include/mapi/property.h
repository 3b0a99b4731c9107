// Properties as C++ values: what the stores keep and what tables and property interfaces
// hand out as SPropValue arrays.
#pragma once

#include "mapi/property_value.h"

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vl::mapi {

using Blob = std::vector<BYTE>;

struct Property {
    // By type: PT_LONG, PT_ERROR, PT_OBJECT and PT_NULL a LONG; PT_BOOLEAN a bool; PT_SYSTIME
    // the FILETIME as one number; PT_STRING8 and PT_UNICODE UTF-8 text; PT_BINARY bytes; the
    // multi-valued types a vector of those.
    using Value = std::variant<LONG, bool, ULONGLONG, std::string, Blob, std::vector<LONG>,
                               std::vector<std::string>, std::vector<Blob>>;

    ULONG tag = 0;
    Value value;

    static Property Long(ULONG tag, LONG value) { return {tag, value}; }
    static Property Bool(ULONG tag, bool value) { return {tag, value}; }
    static Property Time(ULONG tag, ULONGLONG fileTime) { return {tag, fileTime}; }
    static Property String(ULONG tag, std::string text) { return {tag, std::move(text)}; }
    static Property Binary(ULONG tag, Blob bytes) { return {tag, std::move(bytes)}; }
    // The error value that stands for a property in GetProps and table rows.
    static Property Error(ULONG tag, SCODE code) {
        return {PROP_TAG(PT_ERROR, PROP_ID(tag)), static_cast<LONG>(code)};
    }

    ULONG Type() const { return PROP_TYPE(tag); }
    ULONG Id() const { return PROP_ID(tag); }
    bool IsString() const { return Type() == PT_STRING8 || Type() == PT_UNICODE; }

    // The value of the property's type; a wrong type throws std::bad_variant_access.
    LONG AsLong() const { return std::get<LONG>(value); }
    bool AsBool() const { return std::get<bool>(value); }
    ULONGLONG AsTime() const { return std::get<ULONGLONG>(value); }
    const std::string& AsString() const { return std::get<std::string>(value); }
    const Blob& AsBinary() const { return std::get<Blob>(value); }

    // The bytes of the value's data (what a large value is measured by).
    std::size_t DataSize() const;
};

// Whether we keep properties of the type.
bool IsSupportedType(ULONG type);

// The value as SPropValue; strings and bytes are allocated with MAPIAllocateMore on parent.
SCODE ToPropValue(const Property& property, SPropValue& out, void* parent);
// All values in one MAPI buffer, freed with MAPIFreeBuffer.
SCODE ToPropValueArray(std::span<const Property> properties, ULONG* count, LPSPropValue* values);
// nullopt for a type we do not keep or a value whose pointers are missing.
std::optional<Property> FromPropValue(const SPropValue& value);

// The property as a request for wantedTag gets it: the same value when the types agree or
// PT_UNSPECIFIED is asked for, the other width for strings, nullopt for another type.
std::optional<Property> Coerce(const Property& property, ULONG wantedTag);

}  // namespace vl::mapi
