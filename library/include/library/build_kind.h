// Which deliverables this copy of the library is built for. The sources are compiled once per
// kind, because the service, the administration programs and the workstation programs each
// carry their own variant of some functions.
#pragma once

#ifndef VL_BUILD_KIND
#error "VL_BUILD_KIND must be defined: 0 service, 1 administration, 2 workstation"
#endif

namespace vl::library {

enum class BuildKind {
    Service,         // the request-processing service
    Administration,  // setup, remote configuration, the administrator extension, the language
                     // manager
    Workstation,     // the two forms, the client extension's setup and removal programs
};

inline constexpr BuildKind kBuildKind = static_cast<BuildKind>(VL_BUILD_KIND);

static_assert(VL_BUILD_KIND >= 0 && VL_BUILD_KIND <= 2, "VL_BUILD_KIND is 0, 1 or 2");

}  // namespace vl::library
