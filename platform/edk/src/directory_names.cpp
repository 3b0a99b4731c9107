// Listing directory names through one batch export of "Obj-Dist-Name".
#include "edk/directory_names.h"

#include "dapi_events.h"
#include "kit_results.h"
#include "mapi_copy.h"

#include <dapi/dapi.h>

#include <string>
#include <vector>

namespace vl::edk {

namespace {

// The export callback and the error callback share one context.
struct ExportContext {
    // In the order in which the export delivers its rows.
    std::vector<std::string> names;
    BatchEvents events;
};

// Runs once for each row during BatchExport. Returning TRUE even for rows it skips keeps the
// export going.
BOOL OnExported(ULONG row, LPVOID context, PDAPI_ENTRY entry) {
    // Row 0 carries the attribute names.
    if (row == 0 || !entry || entry->unAttributes == 0)
        return TRUE;
    // One attribute is requested, so the name is the first value. A value of another type, or
    // without text, adds no name and raises no error.
    const ATT_VALUE& value = entry->rgEntryValues[0];
    if (value.DapiType == DAPI_STRING8 && value.Value.pszA)
        static_cast<ExportContext*>(context)->names.emplace_back(value.Value.pszA, value.size);
    return TRUE;
}

// The run's context is an ExportContext, while BatchEvents::OnEvent casts its context to
// BatchEvents, so the member's address is passed on.
BOOL OnEvent(LPVOID context, PDAPI_EVENT event) {
    return BatchEvents::OnEvent(&static_cast<ExportContext*>(context)->events, event);
}

}  // namespace

HRESULT ListDistinguishedNames(LPCSTR server, LPCSTR baseDn, LPCSTR objectClass, LPSTR* names) {
    if (!names)
        return MAPI_E_INVALID_PARAMETER;
    *names = nullptr;
    if (!server || !*server || !baseDn || !*baseDn || !objectClass || !*objectClass)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("ListDistinguishedNames", baseDn); hr != S_OK)
        return hr;
    return Guarded([&] {
        std::string classes = std::string(objectClass) + '\0';  // and the list's own zero
        std::string attributeName = "Obj-Dist-Name";
        // The request points into these locals without owning them, so they have to stay alive
        // until BatchExport returns.
        ATT_VALUE attribute{};
        attribute.DapiType = DAPI_STRING8;
        attribute.Value.pszA = attributeName.data();
        attribute.size = static_cast<UINT>(attributeName.size());
        DAPI_ENTRY attributes{1, VALUE_ARRAY, &attribute};

        ExportContext context;
        BEXPORT_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.pszDSAName = server;
        parms.pszBasePoint = baseDn;
        parms.pszClasses = classes.c_str();
        parms.pAttributes = &attributes;
        parms.pvContext = &context;
        parms.pfnExportCallback = OnExported;
        parms.pfnErrorCallback = OnEvent;
        // An error discards the names collected so far, and the caller's pointer stays null.
        if (HRESULT hr = context.events.Result(BatchExport(&parms)); FAILED(hr))
            return hr;
        // The names "A" and "BC" become A, 0, B, C, 0, and the copy adds the last 0: six bytes.
        // With no names the caller still gets a buffer, holding a single zero.
        std::string list;
        for (const std::string& name : context.names)
            list.append(name).push_back('\0');
        // The empty name that ends the list is the copy's terminating zero.
        return CopyTextToMapiBuffer(list, names);
    });
}

}  // namespace vl::edk
