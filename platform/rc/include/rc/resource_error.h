// The one error type of the resource reader: a module that cannot be read, or resource data
// that does not have the layout of its type.
#pragma once

#include <stdexcept>
#include <string>

namespace vl::rc {

class ResourceError : public std::runtime_error {
public:
    enum class Reason {
        kNotFound,    // no such file
        kUnreadable,  // the file exists but cannot be read
        kNotAModule,  // not a 64-bit little-endian ELF file
        kCorrupt,     // the resource section or a resource's data is malformed
    };

    ResourceError(Reason reason, const std::string& what)
        : std::runtime_error(what), m_reason(reason) {}

    Reason GetReason() const { return m_reason; }

private:
    Reason m_reason;
};

}  // namespace vl::rc
