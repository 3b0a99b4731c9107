// The resources of one module (program or shared library), read from its ".vlrsrc" section,
// either from a file on disk or from a module of the running process.
#pragma once

#include "rc/resource_blob.h"
#include "rc/resource_name.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::rc {

// Finding a resource by language: one of exactly that language, else a neutral one; when the
// language asked for is neutral or a default (kLanguageNeutral, kLanguageUserDefault,
// kLanguageSystemDefault), else the first of any language in script order.
class ResourceFile {
public:
    // Throws ResourceError. A module without a ".vlrsrc" section is valid and has no resources.
    static ResourceFile LoadFile(const std::filesystem::path& path);
    static ResourceFile LoadRunningProgram();
    // The module of the running process whose code or data holds the address (a library is read
    // from the path it was loaded by).
    static ResourceFile LoadModuleOf(const void* address);
    // A blob as vlrc writes it; the path is only remembered.
    static ResourceFile FromBlob(std::vector<std::byte> blob, std::filesystem::path path = {});

    ResourceFile(ResourceFile&&) noexcept = default;
    ResourceFile& operator=(ResourceFile&&) noexcept = default;
    // Resources point into the file's bytes, so a copy could not share them.
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::span<const Resource> Resources() const { return m_resources; }

    // The resource and its data stay valid as long as this object lives; nullptr when absent.
    const Resource* Find(const ResourceName& type, const ResourceName& name,
                         std::uint16_t language = kLanguageNeutral) const;
    // A STRINGTABLE string; nullopt when it is missing or empty.
    std::optional<std::string> FindString(std::uint16_t id,
                                          std::uint16_t language = kLanguageNeutral) const;
    // A MESSAGETABLE text (ending in CR LF) by its full message code.
    std::optional<std::string> FindMessage(std::uint32_t id,
                                           std::uint16_t language = kLanguageNeutral) const;

private:
    ResourceFile() = default;

    std::filesystem::path m_path;
    std::vector<std::byte> m_blob;
    std::vector<Resource> m_resources;
};

}  // namespace vl::rc
