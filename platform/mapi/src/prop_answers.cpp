// GetProps, GetPropList, SetProps and DeleteProps over a set of properties.
#include "prop_answers.h"

#include "mapi/entry_access.h"
#include "mapi/errors.h"
#include "mapi/memory.h"

#include <algorithm>

namespace vl::mapi {

namespace {

// The value GetProps gives for a property the object has, asked for as tag.
Property Answer(const Property& property, ULONG tag, ULONG flags) {
    // Only a string asked for without a type needs a choice: MAPI_UNICODE selects PT_UNICODE,
    // otherwise the property keeps its own type. Any other untyped request passes through Coerce
    // unchanged.
    ULONG wanted = tag;
    if (PROP_TYPE(tag) == PT_UNSPECIFIED && property.IsString())
        wanted = CHANGE_PROP_TYPE(tag, (flags & MAPI_UNICODE) ? PT_UNICODE : property.Type());
    auto value = Coerce(property, wanted);
    if (!value)
        return Property::Error(tag, MAPI_E_NOT_FOUND);
    // Multi-valued properties are not measured here. The limit itself still passes: 32768 bytes
    // are returned, 32769 are not.
    bool large =
        (value->IsString() || value->Type() == PT_BINARY) && value->DataSize() > kLargeValueLimit;
    if (large)
        return Property::Error(tag, MAPI_E_NOT_ENOUGH_MEMORY);
    return std::move(*value);
}

HRESULT HandOverProblems(std::vector<SPropProblem> problems, LPSPropProblemArray* lppProblems) {
    if (!lppProblems)
        return S_OK;
    *lppProblems = nullptr;
    if (problems.empty())
        return S_OK;
    void* buffer = nullptr;
    // The size is counted from the offset of aProblem, so the element declared inside the
    // structure is not counted on top of the problems.
    ULONG size = static_cast<ULONG>(offsetof(SPropProblemArray, aProblem) +
                                    problems.size() * sizeof(SPropProblem));
    if (SCODE sc = MAPIAllocateBuffer(size, &buffer); sc != S_OK)
        return sc;
    auto* array = static_cast<LPSPropProblemArray>(buffer);
    array->cProblem = static_cast<ULONG>(problems.size());
    std::copy(problems.begin(), problems.end(), array->aProblem);
    *lppProblems = array;
    return S_OK;
}

}  // namespace

HRESULT AnswerGetProps(const std::vector<Property>& properties, LPSPropTagArray lpPropTagArray,
                       ULONG ulFlags, ULONG* lpcValues, LPSPropValue* lppPropArray) {
    if (!lpcValues || !lppPropArray)
        return MAPI_E_INVALID_PARAMETER;
    *lpcValues = 0;
    *lppPropArray = nullptr;
    std::vector<Property> answer;
    // Without a tag array each property is asked for under its own tag, so it keeps its type.
    if (!lpPropTagArray) {
        for (const Property& property : properties)
            answer.push_back(Answer(property, property.tag, ulFlags));
    } else {
        for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
            ULONG tag = lpPropTagArray->aulPropTag[i];
            // The match is by identifier alone; whether the stored type suits the requested one is
            // decided in Answer. A missing property still takes up a place, so answer i belongs to
            // requested tag i.
            auto found = std::find_if(properties.begin(), properties.end(),
                                      [&](const Property& p) { return p.Id() == PROP_ID(tag); });
            answer.push_back(found == properties.end() ? Property::Error(tag, MAPI_E_NOT_FOUND)
                                                       : Answer(*found, tag, ulFlags));
        }
    }
    if (SCODE sc = ToPropValueArray(answer, lpcValues, lppPropArray); sc != S_OK)
        return sc;
    // One unreadable property does not fail the call. The caller gets the whole array plus a
    // warning, and has to look for the PT_ERROR entries.
    bool errors = std::any_of(answer.begin(), answer.end(),
                              [](const Property& p) { return p.Type() == PT_ERROR; });
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

HRESULT AnswerGetPropList(const std::vector<Property>& properties,
                          LPSPropTagArray* lppPropTagArray) {
    if (!lppPropTagArray)
        return MAPI_E_INVALID_PARAMETER;
    *lppPropTagArray = nullptr;
    void* buffer = nullptr;
    ULONG count = static_cast<ULONG>(properties.size());
    // An object without properties still yields an allocated array, with cValues 0.
    if (SCODE sc = MAPIAllocateBuffer(CbNewSPropTagArray(count), &buffer); sc != S_OK)
        return sc;
    auto* array = static_cast<LPSPropTagArray>(buffer);
    array->cValues = count;
    for (ULONG i = 0; i < count; ++i)
        array->aulPropTag[i] = properties[i].tag;
    *lppPropTagArray = array;
    return S_OK;
}

HRESULT ApplySetProps(store::PropertyMap& properties, ULONG cValues, LPSPropValue lpPropArray,
                      LPSPropProblemArray* lppProblems,
                      const std::function<bool(ULONG id)>& isComputed) {
    if (cValues > 0 && !lpPropArray)
        return MAPI_E_INVALID_PARAMETER;
    std::vector<SPropProblem> problems;
    // Each value is judged on its own: a rejected one is noted with its index in the caller's
    // array and the rest are still applied. So S_OK does not mean that everything was set; the
    // problem array tells.
    for (ULONG i = 0; i < cValues; ++i) {
        const SPropValue& value = lpPropArray[i];
        ULONG type = PROP_TYPE(value.ulPropTag);
        ULONG id = PROP_ID(value.ulPropTag);
        // Error values stand for properties the caller could not read; they are passed over.
        if (type == PT_ERROR)
            continue;
        SCODE problem = S_OK;
        std::optional<Property> property;
        // The order of the tests decides which problem is reported: a computed property with an
        // unsupported type gives MAPI_E_INVALID_TYPE. The value is converted only once type and
        // identifier are accepted.
        if (id == PROP_ID_NULL || !IsSupportedType(type))
            problem = MAPI_E_INVALID_TYPE;
        else if (isComputed(id))
            problem = MAPI_E_COMPUTED;
        else if (!(property = FromPropValue(value)))
            problem = MAPI_E_BAD_VALUE;
        if (problem != S_OK) {
            problems.push_back({i, value.ulPropTag, problem});
            continue;
        }
        // The map is keyed by identifier without the type, so setting 0x3001001F replaces a value
        // held as 0x3001001E. When an identifier occurs twice in the input, the later value stays.
        properties.insert_or_assign(id, std::move(*property));
    }
    return HandOverProblems(std::move(problems), lppProblems);
}

HRESULT ApplyDeleteProps(store::PropertyMap& properties, LPSPropTagArray lpPropTagArray,
                         LPSPropProblemArray* lppProblems,
                         const std::function<bool(ULONG id)>& isComputed) {
    if (!lpPropTagArray)
        return MAPI_E_INVALID_PARAMETER;
    std::vector<SPropProblem> problems;
    for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
        ULONG tag = lpPropTagArray->aulPropTag[i];
        // The type in the tag plays no part in deletion. A tag listed twice is erased the first
        // time and reported as MAPI_E_NOT_FOUND the second.
        if (isComputed(PROP_ID(tag)))
            problems.push_back({i, tag, MAPI_E_COMPUTED});
        else if (properties.erase(PROP_ID(tag)) == 0)
            problems.push_back({i, tag, MAPI_E_NOT_FOUND});
    }
    return HandOverProblems(std::move(problems), lppProblems);
}

}  // namespace vl::mapi
