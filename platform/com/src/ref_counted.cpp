// The shared part of QueryInterface for our implementations.
#include "com/ref_counted.h"

namespace vl::com {

HRESULT AnswerQuery(void** object, std::initializer_list<InterfaceEntry> entries) {
    if (!object)
        return E_POINTER;
    for (const InterfaceEntry& entry : entries) {
        if (entry.answers) {
            entry.pointer->AddRef();
            *object = entry.pointer;
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

}  // namespace vl::com
