// Whether MAPIInitialize has succeeded in this process (and not been undone).
#pragma once

namespace vl::mapi {

bool MapiInitialized();

}  // namespace vl::mapi
