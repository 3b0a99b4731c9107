// The messaging environment's tests: whether MAPI is initialised in this process, seen from a
// call that needs it.
#pragma once

#include "library_world.h"

#include <mapi/profiles.h>

namespace vl::library::testing {

class EnvironmentWorld : public LibraryWorld {
protected:
    static bool MapiIsInitialized() {
        LPPROFADMIN admin = nullptr;
        HRESULT hr = MAPIAdminProfiles(0, &admin);
        if (admin)
            admin->Release();
        return hr != MAPI_E_NOT_INITIALIZED;
    }
};

}  // namespace vl::library::testing
