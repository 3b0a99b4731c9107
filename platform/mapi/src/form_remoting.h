// The interfaces that a mail client and a form in another process hand each other.
#pragma once

namespace vl::mapi {

// Makes the form interfaces, messages and sessions able to cross processes; idempotent.
void RegisterFormInterfaces();

}  // namespace vl::mapi
