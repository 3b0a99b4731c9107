// The form manager's objects as they make one another.
#pragma once

#include "com/ptr.h"
#include "mapi/form_library.h"
#include "mapi/form_manager.h"

#include <string>

namespace vl::mapi {

inline constexpr const char* kFormManagerComponent = "Form manager";
inline constexpr const char* kFormLibraryComponent = "Organization forms library";

// Each returns a new object with one reference, the caller's.
LPMAPIFORMINFO NewFormInfo(FormDescription description);
LPMAPIFORMCONTAINER NewOrganizationFormContainer(com::Ptr<IMAPISession> session);

// The home server of the session, whose fault rules the forms library follows; throws
// MapiFailure(MAPI_E_END_OF_SESSION) once the session has logged off.
std::string FormSessionServer(IMAPISession* session);

}  // namespace vl::mapi
