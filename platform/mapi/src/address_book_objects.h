// The objects of the address book: the read-only property base they share, the opening of
// containers and entries by entry identifier, and the values of a resolved entry.
#pragma once

#include "address_book_context.h"
#include "com/ref_counted.h"
#include "mapi/address_book.h"
#include "mapi/error_info.h"
#include "prop_answers.h"

#include <span>
#include <vector>

namespace vl::mapi {

// GetProps and GetPropList answer from Properties(); nothing can be changed.
template <typename Interface>
class AddressBookProp : public com::RefCounted<Interface> {
public:
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }
    HRESULT SaveChanges(ULONG ulFlags) override { return S_OK; }
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        return m_error.Guard([&] {
            return AnswerGetProps(Properties(), lpPropTagArray, ulFlags, lpcValues, lppPropArray);
        });
    }
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        return m_error.Guard([&] { return AnswerGetPropList(Properties(), lppPropTagArray); });
    }
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        if (lppUnk)
            *lppUnk = nullptr;
        return m_error.Fail(MAPI_E_NO_SUPPORT, "The property does not open as an object.");
    }
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        return m_error.Fail(MAPI_E_NO_ACCESS, "The address book cannot be changed.");
    }
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return m_error.Fail(MAPI_E_NO_ACCESS, "The address book cannot be changed.");
    }

protected:
    // All the object's properties, in identifier order; may throw MapiFailure.
    virtual std::vector<Property> Properties() = 0;

    ErrorInfo m_error{kAddressBookComponent};
};

// Opens the root container (an empty identifier), the global address list, a recipient of the
// directory or a one-off entry, with the interface asked for or its own. Throws MapiFailure.
HRESULT OpenAddressBookObject(const AddressBookRef& book, std::span<const BYTE> entryId,
                              LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                              LPUNKNOWN* lppUnk);

// The values of the entry as a resolved recipient (kResolvedTags). Throws MapiFailure for an
// identifier that names no entry.
std::vector<Property> ResolvedEntry(world::Db& db, std::span<const BYTE> entryId);

// A new address book (one reference, the caller's).
LPADRBOOK NewAddressBook(AddressBookRef book);

}  // namespace vl::mapi
