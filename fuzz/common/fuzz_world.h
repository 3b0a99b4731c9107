// The world a fuzz target runs in: made once per process in a temporary folder, gone at exit.
#pragma once

#include <world/builder.h>

#include <filesystem>

namespace vl::fuzz {

// A fresh folder under the system's temporary folder, removed by the destructor.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Site East with the Exchange server EXSRV1 (and its ADD-INS share) and the workstation WKS1,
// where this process runs as ACME\jdoe.
vl::world::TemporaryWorld& NetworkWorld();

}  // namespace vl::fuzz
