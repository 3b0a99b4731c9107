// Stores through the session's message stores table, folders through the store's properties
// and its receive folder.
#include "edk/store_lookup.h"

#include "kit_results.h"

#include <com/ptr.h>
#include <mapi/entry_access.h>
#include <mapi/entry_id.h>
#include <mapi/memory.h>
#include <mapi/rows.h>
#include <mapi/table.h>

#include <cstring>
#include <functional>
#include <memory>

namespace vl::edk {

namespace {

// Finds message stores and their well-known folders and gives back either opened objects or entry
// identifiers in MAPI buffers. Stores are found by scanning the session's stores table for a row
// that passes a test; the subtree, the outbox and the public folders come from a binary property
// of the store, and the Inbox from its receive folder. The public functions clear their outputs
// first, then check the source, then the fault rule, and only then call MAPI. What MAPI allocates
// goes straight into an owner, so early returns free it.
struct FreeRows {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};
struct FreeBuffer {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};

// The tag comes first because a row without the property carries an error value in that column,
// and the union then holds no binary. The length is compared before the bytes so that memcmp stays
// within the value.
bool IsProvider(const SPropValue& value, const MAPIUID& provider) {
    return value.ulPropTag == PR_MDB_PROVIDER && value.Value.bin.cb == sizeof provider.ab &&
           std::memcmp(value.Value.bin.lpb, provider.ab, sizeof provider.ab) == 0;
}

// The entry identifier of the first store whose row's second column (tag) passes the test.
HRESULT FindStore(LPMAPISESSION session, ULONG tag,
                  const std::function<bool(const SPropValue&)>& wanted, mapi::Blob& entryId) {
    com::Ptr<IMAPITable> table;
    if (HRESULT hr = session->GetMsgStoresTable(0, table.Out()); FAILED(hr))
        return hr;
    // The column order is relied on below: the entry identifier is property 0 and the tested
    // property is property 1.
    SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, tag}};
    LPSRowSet raw = nullptr;
    if (HRESULT hr = HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns),
                                    nullptr, nullptr, 0, &raw);
        FAILED(hr))
        return hr;
    std::unique_ptr<SRowSet, FreeRows> rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // A row whose entry identifier could not be given has another tag in column 0 and is
        // passed over, so one incomplete row does not end the search.
        if (row.cValues < 2 || row.lpProps[0].ulPropTag != PR_ENTRYID || !wanted(row.lpProps[1]))
            continue;
        const SBinary& bin = row.lpProps[0].Value.bin;
        // Copied, because the row memory is freed when this function returns.
        entryId.assign(bin.lpb, bin.lpb + bin.cb);
        return S_OK;
    }
    // Also the result for an empty table, where the loop body never runs.
    return MAPI_E_NOT_FOUND;
}

// The binary store property (a folder's entry identifier) in a new MAPI buffer.
HRESULT FolderOfStore(LPMDB store, ULONG tag, ULONG* entryIdSize, LPENTRYID* entryId) {
    SizedSPropTagArray(1, tags) = {1, {tag}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    HRESULT hr = store->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw);
    // Takes ownership before the result is looked at, so the array is freed on the failure paths
    // too.
    std::unique_ptr<SPropValue, FreeBuffer> values(raw);
    if (FAILED(hr))
        return hr;
    // GetProps succeeds with a warning when a property is missing and puts an error type in its
    // tag: 0x35E20102 for the outbox comes back as 0x35E2000A. Comparing the whole tag catches
    // this before the binary is read.
    if (count != 1 || !values || values->ulPropTag != tag)
        return MAPI_E_NOT_FOUND;
    // The value lies inside the property array that is about to be freed, so the caller gets a
    // copy of its own.
    return mapi::CopyEntryId(std::span<const BYTE>(values->Value.bin.lpb, values->Value.bin.cb),
                             entryIdSize, entryId);
}

// Checks the arguments of the folder lookups and the fault rule of the operation.
HRESULT BeginLookup(const char* operation, const void* source, ULONG* entryIdSize,
                    LPENTRYID* entryId) {
    // With either output missing nothing is written, not even to the other one. From here on both
    // are cleared, so a caller sees 0 and null after a failed check.
    if (!entryIdSize || !entryId)
        return MAPI_E_INVALID_PARAMETER;
    *entryIdSize = 0;
    *entryId = nullptr;
    if (!source)
        return MAPI_E_INVALID_PARAMETER;
    return CheckKitFault(operation, "");
}

}  // namespace

HRESULT OpenPublicStore(LPMAPISESSION session, LPMDB* publicStore) {
    if (!publicStore)
        return MAPI_E_INVALID_PARAMETER;
    *publicStore = nullptr;
    if (!session)
        return MAPI_E_INVALID_PARAMETER;
    // Any result other than S_OK ends the call, so a rule that sets a success code is returned to
    // the caller as well.
    if (HRESULT hr = CheckKitFault("OpenPublicStore", ""); hr != S_OK)
        return hr;
    return Guarded([&] {
        mapi::Blob entryId;
        // The provider identifier tells the public store from the mailbox stores in the same
        // table; the first match wins.
        HRESULT hr = FindStore(
            session, PR_MDB_PROVIDER,
            [](const SPropValue& value) { return IsProvider(value, pbExchangeProviderPublicGuid); },
            entryId);
        if (FAILED(hr))
            return hr;
        // The identifier is only lent for the call. MDB_NO_DIALOG keeps a service from waiting on
        // a logon dialog, and MAPI_BEST_ACCESS accepts read-only access where writing is not
        // granted.
        return session->OpenMsgStore(0, static_cast<ULONG>(entryId.size()),
                                     reinterpret_cast<LPENTRYID>(entryId.data()), nullptr,
                                     MDB_NO_DIALOG | MAPI_BEST_ACCESS, publicStore);
    });
}

HRESULT OpenPublicFolders(LPMDB publicStore, LPMAPIFOLDER* publicFolders) {
    if (!publicFolders)
        return MAPI_E_INVALID_PARAMETER;
    *publicFolders = nullptr;
    if (!publicStore)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("OpenPublicFolders", ""); hr != S_OK)
        return hr;
    return Guarded([&] {
        ULONG size = 0;
        LPENTRYID raw = nullptr;
        HRESULT hr = FolderOfStore(publicStore, PR_IPM_PUBLIC_FOLDERS_ENTRYID, &size, &raw);
        // Owned before the failure test, and kept until OpenEntry has used it.
        std::unique_ptr<ENTRYID, FreeBuffer> entryId(raw);
        if (FAILED(hr))
            return hr;
        ULONG type = 0;
        // Holds the reference until the type is known: an object of another type is released on
        // return, while a folder is detached and its reference passes to the caller.
        com::Ptr<IUnknown> folder;
        // With MAPI_DEFERRED_ERRORS a failure to open may surface only at the first use of the
        // folder, so S_OK here does not prove that it can be read.
        hr = publicStore->OpenEntry(size, entryId.get(), &IID_IMAPIFolder,
                                    MAPI_BEST_ACCESS | MAPI_DEFERRED_ERRORS, &type, folder.Out());
        if (FAILED(hr))
            return hr;
        if (type != MAPI_FOLDER)
            return MAPI_E_NOT_FOUND;
        *publicFolders = static_cast<LPMAPIFOLDER>(folder.Detach());
        return S_OK;
    });
}

HRESULT FindDefaultStore(LPMAPISESSION session, ULONG* entryIdSize, LPENTRYID* entryId) {
    if (HRESULT hr = BeginLookup("FindDefaultStore", session, entryIdSize, entryId); hr != S_OK)
        return hr;
    return Guarded([&] {
        mapi::Blob found;
        HRESULT hr = FindStore(
            session, PR_DEFAULT_STORE,
            [](const SPropValue& value) {
                // The tag is checked before the boolean, because a store without the property has
                // an error code in the same union.
                return value.ulPropTag == PR_DEFAULT_STORE && value.Value.b;
            },
            found);
        if (FAILED(hr))
            return hr;
        // The cast gives both returns of the lambda the same type, which the deduction of its
        // return type requires.
        return static_cast<HRESULT>(mapi::CopyEntryId(found, entryIdSize, entryId));
    });
}

HRESULT FindIpmSubtree(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId) {
    if (HRESULT hr = BeginLookup("FindIpmSubtree", store, entryIdSize, entryId); hr != S_OK)
        return hr;
    // The outputs were cleared by BeginLookup, so a store without this property leaves them at 0
    // and null along with MAPI_E_NOT_FOUND.
    return Guarded(
        [&] { return FolderOfStore(store, PR_IPM_SUBTREE_ENTRYID, entryIdSize, entryId); });
}

// Unlike its neighbours this asks the store for a receive folder instead of a property, so a store
// that has none passes its own error through.
HRESULT FindInbox(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId) {
    if (HRESULT hr = BeginLookup("FindInbox", store, entryIdSize, entryId); hr != S_OK)
        return hr;
    return Guarded([&] {
        // Every class is received in the Inbox, so the default class finds it.
        return store->GetReceiveFolder(nullptr, 0, entryIdSize, entryId, nullptr);
    });
}

HRESULT FindOutbox(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId) {
    if (HRESULT hr = BeginLookup("FindOutbox", store, entryIdSize, entryId); hr != S_OK)
        return hr;
    return Guarded(
        [&] { return FolderOfStore(store, PR_IPM_OUTBOX_ENTRYID, entryIdSize, entryId); });
}

}  // namespace vl::edk
