// The service program's resources, read from the test service, which carries them as the
// service program does.
#include "frame/nt_service.h"
#include "frame_world.h"

#include <win32/errors.h>
#include <win32/eventlog.h>
#include <win32/format_message.h>
#include <win32/last_error.h>
#include <win32/memory.h>
#include <win32/module.h>
#include <win32/resource.h>
#include <win32/version.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::service::testing::FrameWorld;
using vl::service::testing::kProgramPath;

class Logger : public vl::service::CNtService {
public:
    Logger() : CNtService("KSVELLORA") {}
    bool Initialize() override { return true; }
    void Run() override {}
    void OnStop() override {}
    void OnShutdown() override {}
    void Cleanup() override {}
};

struct Message {
    DWORD id;
    WORD type;
    const char* text;
};
constexpr Message kMessages[] = {
    {100, EVENTLOG_INFORMATION_TYPE, "The Vellora service started successfully."},
    {101, EVENTLOG_ERROR_TYPE, "The Vellora service failed to initialize properly. %1"},
    {102, EVENTLOG_WARNING_TYPE,
     "The Vellora service encountered a problem while processing a message. %1"},
    {103, EVENTLOG_ERROR_TYPE, "The Vellora service encountered a problem."},
    {104, EVENTLOG_INFORMATION_TYPE, "The Vellora service shutdown successfully."},
    {105, EVENTLOG_ERROR_TYPE, "The Vellora service did not shutdown properly. %1"},
    {106, EVENTLOG_WARNING_TYPE, "A problem occurred in the Vellora service. %1"},
    {107, EVENTLOG_INFORMATION_TYPE, "The Vellora configuration has changed."},
};

using ServiceResources = FrameWorld;

TEST_F(ServiceResources, TheEventViewerShowsEachEventWithTheProgramsOwnText) {
    Logger service;
    for (const auto& message : kMessages) {
        SCOPED_TRACE(message.id);
        // A string given with a message that has no insertion point is stored, not shown.
        service.LogEvent(message.type, message.id, "Could not read the file.\nAccess is denied.");
        auto entries = vl::win32::ReadEventLog("EXSRV1");
        ASSERT_FALSE(entries.empty());
        std::string expected = message.text;
        if (auto insert = expected.find("%1"); insert != std::string::npos)
            expected.replace(insert, 2, "Could not read the file.  Access is denied.");
        EXPECT_EQ(vl::win32::FormatEventMessage(entries.back()), expected);
        EXPECT_EQ(entries.back().strings.size(), 1u);
    }
}

TEST_F(ServiceResources, TheMessageTableIsUsEnglishAndHoldsIdsOneHundredToOneHundredSeven) {
    HMODULE module = LoadLibraryEx(kProgramPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module) << GetLastError();
    EXPECT_TRUE(FindResourceEx(module, RT_MESSAGETABLE, MAKEINTRESOURCE(1),
                               MAKELANGID(0x09, SUBLANG_DEFAULT)));
    auto text = [&](DWORD id) -> std::optional<std::string> {
        LPSTR buffer = nullptr;
        DWORD length = FormatMessage(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     module, id, MAKELANGID(0x09, SUBLANG_DEFAULT),
                                     reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        if (length == 0)
            return std::nullopt;
        std::string result(buffer, length);
        LocalFree(buffer);
        return result;
    };
    for (const auto& message : kMessages)
        EXPECT_EQ(text(message.id), std::string(message.text) + "\r\n") << message.id;
    for (DWORD outside : {99u, 108u}) {
        EXPECT_FALSE(text(outside)) << outside;
        EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    }
    FreeLibrary(module);
}

TEST_F(ServiceResources, TheProgramCarriesItsVersionInUsEnglish) {
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSize(kProgramPath, &handle);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfo(kProgramPath, 0, size, block.data()));

    auto stringValue = [&](const char* name) {
        LPVOID value = nullptr;
        UINT length = 0;
        std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValue(block.data(), path.c_str(), &value, &length))
            return std::string("(missing)");
        return std::string(static_cast<const char*>(value));
    };
    EXPECT_EQ(stringValue("FileVersion"), "3, 0, 0, 1");
    EXPECT_EQ(stringValue("ProductVersion"), "3, 0, 0, 1");
    EXPECT_EQ(stringValue("InternalName"), "VELLORA");
    EXPECT_EQ(stringValue("OriginalFilename"), "VELLORA.EXE");

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
}

}  // namespace
