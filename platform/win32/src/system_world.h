// How the stand-ins of this library meet the world: fault rules and the world's own failures.
#pragma once

#include "win32/types.h"

#include <functional>
#include <optional>
#include <string_view>

namespace vl::win32 {

// The code a fault rule makes this call on the current machine fail with. A process without a
// world (a unit test of a product class) has no fault rules.
std::optional<DWORD> WorldFault(std::string_view operation, std::string_view subject = {});

// Runs the world part of a call, which returns a Win32 code. The world's own failures never
// reach product code: a lock held too long elsewhere gives ERROR_BUSY, a failure of the world's
// database or file tree is told on standard error and gives ERROR_INVALID_DATA.
DWORD WorldCall(const char* function, const std::function<DWORD()>& body);

}  // namespace vl::win32
