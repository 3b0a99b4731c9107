// The shared work of our IMAPIProp implementations: answering GetProps and GetPropList from an
// object's properties, and applying SetProps and DeleteProps to them.
#pragma once

#include "mapi/property.h"
#include "store_data.h"

#include <functional>
#include <vector>

namespace vl::mapi {

// A string or binary value bigger than this does not come back from GetProps: its place holds
// PT_ERROR with MAPI_E_NOT_ENOUGH_MEMORY, as large values are read as streams.
inline constexpr std::size_t kLargeValueLimit = 32 * 1024;

// properties: all the object has, in identifier order.
HRESULT AnswerGetProps(const std::vector<Property>& properties, LPSPropTagArray lpPropTagArray,
                       ULONG ulFlags, ULONG* lpcValues, LPSPropValue* lppPropArray);
HRESULT AnswerGetPropList(const std::vector<Property>& properties,
                          LPSPropTagArray* lppPropTagArray);

// isComputed tells which identifiers the object computes (they cannot be set or deleted).
HRESULT ApplySetProps(store::PropertyMap& properties, ULONG cValues, LPSPropValue lpPropArray,
                      LPSPropProblemArray* lppProblems,
                      const std::function<bool(ULONG id)>& isComputed);
HRESULT ApplyDeleteProps(store::PropertyMap& properties, LPSPropTagArray lpPropTagArray,
                         LPSPropProblemArray* lppProblems,
                         const std::function<bool(ULONG id)>& isComputed);

}  // namespace vl::mapi
