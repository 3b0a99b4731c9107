// Loading a module's resources and finding them by type, name and language.
#include "rc/resource_file.h"

#include "elf_section.h"
#include "rc/message_table.h"
#include "rc/resource_error.h"
#include "rc/string_table.h"

#include <dlfcn.h>
#include <link.h>

namespace vl::rc {

namespace {

// Reads the resource section out of an ELF file, parses it into a list and answers lookups by
// type, name and language. The loaders all go through FromBlob, which keeps the raw bytes in the
// object and parses the entries from them. Find does the matching, and FindString and FindMessage
// use it to get a block or table before they decode one entry from it.
constexpr std::string_view kSectionName = ".vlrsrc";
constexpr const char* kRunningProgram = "/proc/self/exe";

bool AcceptsAnyLanguage(std::uint16_t language) {
    return language == kLanguageNeutral || language == kLanguageUserDefault ||
           language == kLanguageSystemDefault;
}

}  // namespace

ResourceFile ResourceFile::LoadFile(const std::filesystem::path& path) {
    auto section = ReadElfSection(path, kSectionName);
    // When no section comes back, the result is an object without resources, so lookups on it find
    // nothing.
    return FromBlob(section ? std::move(*section) : std::vector<std::byte>(), path);
}

ResourceFile ResourceFile::LoadRunningProgram() {
    ResourceFile file = LoadFile(kRunningProgram);
    // The link is read only for the path kept in the object. If that fails, the path stays
    // /proc/self/exe and the loaded resources are still returned.
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(kRunningProgram, error);
    if (!error) {
        file.m_path = target;
    }
    return file;
}

ResourceFile ResourceFile::LoadModuleOf(const void* address) {
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        module == nullptr) {
        throw ResourceError(ResourceError::Reason::kNotFound, "no module holds the address");
    }
    // The program's own entry has no name; libraries carry the path they were loaded from.
    if (module->l_name == nullptr || module->l_name[0] == '\0') {
        return LoadRunningProgram();
    }
    return LoadFile(module->l_name);
}

ResourceFile ResourceFile::FromBlob(std::vector<std::byte> blob, std::filesystem::path path) {
    ResourceFile file;
    file.m_path = std::move(path);
    file.m_blob = std::move(blob);
    // An empty blob is not given to the parser. Otherwise the member is parsed, as the parameter
    // has been moved from.
    if (!file.m_blob.empty()) {
        file.m_resources = ReadResourceBlob(file.m_blob);
    }
    return file;
}

// An exact language match wins, then the first neutral entry, then the first entry in any language
// if the caller named no particular one. With entries for 0x0409 and 0x0407 only, 0x0407 gets the
// second, kLanguageNeutral the first and 0x0411 null. The pointer refers to m_resources, so it
// must not outlive this object.
const Resource* ResourceFile::Find(const ResourceName& type, const ResourceName& name,
                                   std::uint16_t language) const {
    const Resource* neutral = nullptr;
    const Resource* first = nullptr;
    for (const auto& resource : m_resources) {
        if (resource.type != type || resource.name != name) {
            continue;
        }
        if (resource.language == language) {
            return &resource;
        }
        if (resource.language == kLanguageNeutral && neutral == nullptr) {
            neutral = &resource;
        }
        if (first == nullptr) {
            first = &resource;
        }
    }
    if (neutral != nullptr) {
        return neutral;
    }
    return AcceptsAnyLanguage(language) ? first : nullptr;
}

std::optional<std::string> ResourceFile::FindString(std::uint16_t id,
                                                    std::uint16_t language) const {
    // The language is settled for the whole block: if the block found lacks the string, no other
    // language's block is tried.
    const Resource* block = Find(kTypeString, StringBlockName(id), language);
    if (block == nullptr) {
        return std::nullopt;
    }
    return FindInStringBlock(block->data, id);
}

std::optional<std::string> ResourceFile::FindMessage(std::uint32_t id,
                                                     std::uint16_t language) const {
    // Only the table named 1 is searched.
    const Resource* table = Find(kTypeMessageTable, 1, language);
    if (table == nullptr) {
        return std::nullopt;
    }
    return FindInMessageTable(table->data, id);
}

}  // namespace vl::rc
