/*
 * Checks how version information is read from module files, both through a server's share and from
 * local paths. The fixture places a versioned module on the server; the tests ask for the size of
 * its version block, fetch the block into a buffer of that size and then look up values inside it.
 * The failure tests change one condition at a time, such as the buffer size, the resource's
 * content or whether the server can be reached, and check the error code reported.
 */
#include "win32/version.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/faults.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vl::win32::testing::ModuleWorld;

constexpr const char* kOnShare = "\\\\EXSRV1\\ADD-INS\\Vellora\\i386\\VLVersioned.exe";

class FileVersions : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        // The server's ADD-INS share maps to C:\exchsrvr\ADD-INS, so this is the file that
        // kOnShare names.
        Place("VLVersioned", "EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\i386\\VLVersioned.exe");
    }

    // The size has to be asked for first, since it determines the buffer for the second call. The
    // handle starts at 1 so that a 0 afterwards proves it was written. EXPECT is used because a
    // failing ASSERT returns without a value, which a function returning a vector cannot do.
    static std::vector<BYTE> ReadBlock(const char* path) {
        DWORD handle = 1;
        DWORD size = GetFileVersionInfoSizeA(path, &handle);
        EXPECT_NE(size, 0u) << GetLastError();
        EXPECT_EQ(handle, 0u);
        std::vector<BYTE> block(size);
        EXPECT_TRUE(GetFileVersionInfoA(path, handle, size, block.data()));
        return block;
    }

    // Fit only for string values: it reads up to the terminator and ignores the length. The text
    // is copied, so it outlives the block that the value points into.
    static std::string Text(const std::vector<BYTE>& block, const std::string& subBlock) {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!VerQueryValue(block.data(), subBlock.c_str(), &value, &length))
            return "<none>";
        return std::string(static_cast<const char*>(value));
    }
};

TEST_F(FileVersions, ACopyOnAShareKeepsItsVersionResource) {
    std::vector<BYTE> block = ReadBlock(kOnShare);
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\FileVersion"), "3, 0, 0, 1");

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 8u);  // two pairs; callers take the first
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0407);
    EXPECT_EQ(translation[1], 1200);

    // The first pair names the string table to look in: 0x0407 and 1200, which is 0x04B0, give
    // 040704B0.
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\InternalName", translation[0],
                  translation[1]);
    EXPECT_STREQ(key, "\\StringFileInfo\\040704B0\\InternalName");
    EXPECT_EQ(Text(block, key), "outlook");

    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), 9);
    EXPECT_EQ(fixed->dwProductVersionLS, 2720u);
    // Each DWORD holds two parts of the version: 0x00030000 is 3 and 0, and 1 is 0 and 1, matching
    // the text 3, 0, 0, 1 above.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 1u);
}

TEST_F(FileVersions, ValuesAreNamedWithoutRegardToCaseAndMissingOnesFail) {
    std::vector<BYTE> block = ReadBlock(kOnShare);
    EXPECT_EQ(Text(block, "\\stringfileinfo\\040904B0\\fileversion"), "3, 0, 0, 1");
    // Three ways to miss: a string absent from an existing table, a table that is absent, and a
    // node that has children but no value of its own.
    for (const char* missing : {"\\StringFileInfo\\040904b0\\CompanyName",
                                "\\StringFileInfo\\041104b0\\FileVersion", "\\VarFileInfo"}) {
        SCOPED_TRACE(missing);
        LPVOID value = nullptr;
        UINT length = 0;
        SetLastError(0);
        EXPECT_FALSE(VerQueryValue(block.data(), missing, &value, &length));
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
}

TEST_F(FileVersions, ABufferBelowTheSizeIsRefused) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(kOnShare, &handle);
    ASSERT_NE(size, 0u);
    std::vector<BYTE> block(size);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfo(kOnShare, 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// A module on a share may carry anything in its version resource, even nothing at all.
TEST_F(FileVersions, AnEmptyVersionResourceGivesABlockWithNothingToQuery) {
    std::filesystem::path host =
        Host("EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\i386\\VLVersioned.exe");
    std::string bytes;
    {
        std::ifstream in(host, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // In the resource section, the entry of type 16 gets a data size of 0.
    std::size_t blob = bytes.find("VLRS");
    ASSERT_NE(blob, std::string::npos);
    // Copies the bytes out because the offset need not be aligned for a 32-bit read.
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    bool emptied = false;
    for (std::uint32_t i = 0; i < word(blob + 8); ++i) {
        // Entries of 20 bytes start 16 bytes after the marker, so entry 2 begins at blob + 56 and
        // its data size is at blob + 72. Clearing only that field keeps the file's length and the
        // other offsets unchanged.
        std::size_t entry = blob + 16 + 20 * std::size_t{i};
        if (word(entry) == 16) {
            std::memset(bytes.data() + entry + 16, 0, 4);
            emptied = true;
        }
    }
    ASSERT_TRUE(emptied);
    // The unnamed stream is closed at the end of this statement, so the changed file is written
    // out before the queries below open it.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(kOnShare, &handle);
    ASSERT_NE(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfo(kOnShare, handle, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    SetLastError(0);
    // Size and fetch still succeed for the emptied resource; only the lookup fails, with a
    // different code from that of a missing name.
    EXPECT_FALSE(VerQueryValue(block.data(), "\\", &value, &length));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(FileVersions, FilesWithoutVersionInformationOrOutOfReachFail) {
    Place("VLFixture.dll", "WKS1", "C:\\Apps\\Vellora\\VLFixture.dll");
    std::ofstream(Host("WKS1", "C:\\Apps\\Vellora\\Readme.txt")) << "no module";
    // The rule is limited to EXSRV1, so only the share path in the table meets it and the local
    // paths keep their own errors.
    vl::world::World::Current().Write([](vl::world::Db& db) {
        vl::world::FaultRule rule;
        rule.machine = "EXSRV1";
        rule.operation = "Reach";
        rule.code = ERROR_BAD_NETPATH;
        vl::world::AddFaultRule(db, rule);
    });
    struct Case {
        const char* path;
        DWORD error;
    } cases[] = {
        {"C:\\Apps\\Vellora\\VLFixture.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"C:\\Apps\\Vellora\\Readme.txt", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"C:\\Apps\\Vellora\\Missing.exe", ERROR_FILE_NOT_FOUND},
        {"C:\\Apps\\Missing\\Missing.exe", ERROR_PATH_NOT_FOUND},
        {kOnShare, ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts at 1 to show that the handle is set to 0 even when the call fails.
        DWORD handle = 1;
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSize(c.path, &handle), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(handle, 0u);
        BYTE block[256];
        SetLastError(0);
        EXPECT_FALSE(GetFileVersionInfo(c.path, 0, sizeof block, block));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
