// Finding one resource of a module by type, name and language, with the platform's failures.
#pragma once

#include "win32/types.h"

#include <rc/resource_file.h>

#include <memory>

namespace vl::win32 {

// MAKEINTRESOURCE(id), "#129" (the number 129) or a name.
vl::rc::ResourceName ResourceNameOf(LPCSTR name);

struct FoundResource {
    DWORD error = 0;  // 6, 1812, 1813, 1814 or 1815 when resource is null
    std::shared_ptr<const vl::rc::ResourceFile> file;  // keeps the resource alive
    const vl::rc::Resource* resource = nullptr;
};

// A null module is the running program.
FoundResource LookUpResource(HMODULE module, const vl::rc::ResourceName& type,
                             const vl::rc::ResourceName& name, WORD language);

}  // namespace vl::win32
