// The world a fuzz target runs in: made once per process in a temporary folder, gone at exit.
#include "fuzz_world.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vl::fuzz {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

vl::world::TemporaryWorld& NetworkWorld() {
    static vl::world::TemporaryWorld* world = [] {
        // Kept until exit; its destructor removes the folder.
        static vl::world::TemporaryWorld made;
        made.Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
        return &made;
    }();
    return *world;
}

}  // namespace vl::fuzz
