// The reference-counting base of our own interface implementations: AddRef, Release and a
// QueryInterface that answers every interface the class derives from, with its base interfaces.
#pragma once

#include "com/unknown.h"

#include <atomic>
#include <initializer_list>
#include <type_traits>

namespace vl::com {

// An interface answers to its own identifier and, through its Base alias, to those of the
// interfaces it extends.
template <typename Interface>
bool AnswersTo(REFIID iid) {
    if (iid == Interface::kIid)
        return true;
    if constexpr (requires { typename Interface::Base; })
        return AnswersTo<typename Interface::Base>(iid);
    else
        return false;
}

struct InterfaceEntry {
    bool answers;
    IUnknown* pointer;
};

// Sets *object to the first entry that answers (adding a reference) or to null.
HRESULT AnswerQuery(void** object, std::initializer_list<InterfaceEntry> entries);

// Derive as RefCounted<IPrimary, IOther...>; the object starts with one reference, held by
// whoever created it, and deletes itself when the last one is released.
template <typename Primary, typename... Others>
class RefCounted : public Primary, public Others... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(object, {{AnswersTo<Primary>(iid), static_cast<Primary*>(this)},
                                    {AnswersTo<Others>(iid), static_cast<Others*>(this)}...});
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<ULONG> m_references{1};
};

}  // namespace vl::com
