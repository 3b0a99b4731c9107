// Section lookup through the ELF section header table; only the needed parts are read.
#include "elf_section.h"

#include "rc/resource_error.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vl::rc {

namespace {

using Reason = ResourceError::Reason;

// Opens a module file and hands out byte ranges checked against its size, turning failures into
// ResourceError with the path in front. ReadElfSection uses it to read the ELF header, then the
// section name table, then one section header at a time until a name matches. The caller of each
// read passes the reason to report for a range outside the file, so the same short read can mean
// "not a module" at the header and "corrupt" later on.
class ElfFile {
public:
    explicit ElfFile(const std::filesystem::path& path) : m_path(path) {
        std::error_code error;
        bool exists = std::filesystem::exists(path, error);
        // When the check itself fails, for example for lack of permission on a parent folder,
        // error is set and the file is not reported as missing; the open below then gives the
        // cause.
        if (!exists && !error) {
            Fail(Reason::kNotFound, "no such file");
        }
        // On Linux a folder can be opened for reading as a stream, so it has to be turned away
        // before the open.
        if (std::filesystem::is_directory(path, error)) {
            Fail(Reason::kUnreadable, "is a folder");
        }
        m_stream.open(path, std::ios::binary);
        if (!m_stream) {
            Fail(Reason::kUnreadable, std::strerror(errno));
        }
        m_stream.seekg(0, std::ios::end);
        m_size = static_cast<std::uint64_t>(m_stream.tellg());
    }

    // Reads size bytes at offset; a range outside the file is a malformed module.
    std::vector<std::byte> Read(std::uint64_t offset, std::uint64_t size, Reason reason) {
        // Subtracting after the first test avoids overflow: offset + size could wrap past 64 bits
        // and look small.
        if (offset > m_size || size > m_size - offset) {
            Fail(reason, "truncated");
        }
        std::vector<std::byte> bytes(size);
        m_stream.seekg(static_cast<std::streamoff>(offset));
        m_stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        if (!m_stream) {
            Fail(Reason::kUnreadable, "read error");
        }
        return bytes;
    }

    template <typename T>
    T ReadStruct(std::uint64_t offset, Reason reason) {
        auto bytes = Read(offset, sizeof(T), reason);
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

    [[noreturn]] void Fail(Reason reason, const std::string& what) const {
        throw ResourceError(reason, m_path.string() + ": " + what);
    }

private:
    std::filesystem::path m_path;
    std::ifstream m_stream;
    std::uint64_t m_size = 0;
};

}  // namespace

std::optional<std::vector<std::byte>> ReadElfSection(const std::filesystem::path& path,
                                                     std::string_view name) {
    ElfFile file(path);
    // A file shorter than the ELF header is reported as not being a module, not as a corrupt one.
    auto header = file.ReadStruct<Elf64_Ehdr>(0, Reason::kNotAModule);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        file.Fail(Reason::kNotAModule, "not a 64-bit little-endian ELF file");
    }
    // No section table means no sections, which is a valid answer and not an error.
    if (header.e_shoff == 0 || header.e_shnum == 0) {
        return std::nullopt;
    }
    // Entries are located by multiplying with sizeof(Elf64_Shdr), so the file must use that same
    // entry size.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
        file.Fail(Reason::kCorrupt, "bad section header table");
    }
    auto sectionHeader = [&](std::uint32_t index) {
        return file.ReadStruct<Elf64_Shdr>(
            header.e_shoff + std::uint64_t{index} * sizeof(Elf64_Shdr), Reason::kCorrupt);
    };
    auto names = sectionHeader(header.e_shstrndx);
    auto nameTable = file.Read(names.sh_offset, names.sh_size, Reason::kCorrupt);
    for (std::uint32_t i = 0; i < header.e_shnum; ++i) {
        auto section = sectionHeader(i);
        if (section.sh_name >= nameTable.size()) {
            continue;
        }
        const char* start = reinterpret_cast<const char*>(nameTable.data()) + section.sh_name;
        // Bounded by the rest of the table, so a last name without its zero byte cannot run off
        // the end.
        std::size_t length = strnlen(start, nameTable.size() - section.sh_name);
        if (std::string_view(start, length) != name) {
            continue;
        }
        // Such a section occupies no space in the file, so its offset and size do not describe
        // bytes that could be read.
        if (section.sh_type == SHT_NOBITS) {
            file.Fail(Reason::kCorrupt, "section without contents");
        }
        return file.Read(section.sh_offset, section.sh_size, Reason::kCorrupt);
    }
    return std::nullopt;
}

}  // namespace vl::rc
