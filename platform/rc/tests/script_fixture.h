// Compiles scripts that a test writes into a fresh temporary folder.
#pragma once

#include "compiler.h"
#include "rc/resource_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Base for tests that need files. Each test gets its own folder, so files left by one test cannot
// be found by another's includes.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and m_dir
        // can be set only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "rc_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path Write(const std::filesystem::path& name, std::string_view text) {
        std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    vl::rc::CompileOptions Options(std::string_view script) {
        vl::rc::CompileOptions options;
        // The name is fixed, so a second script in the same test overwrites the first, and
        // expected errors can always name script.rc.
        options.script = Write("script.rc", script);
        return options;
    }

    vl::rc::ResourceFile Compile(const vl::rc::CompileOptions& options) {
        // The compiled blob is read back in memory, so a test covers writer and reader together.
        // The qualified name is needed because this member hides the function.
        return vl::rc::ResourceFile::FromBlob(vl::rc::Compile(options).blob);
    }
    vl::rc::ResourceFile Compile(std::string_view script) { return Compile(Options(script)); }

    // The error message of a script that must not compile.
    std::string Failure(const vl::rc::CompileOptions& options) {
        try {
            vl::rc::Compile(options);
        } catch (const vl::rc::CompileError& error) {
            return error.what();
        }
        // Reached only when nothing was thrown. The empty string then lets the caller's comparison
        // run.
        ADD_FAILURE() << "the script compiled";
        return {};
    }
    std::string Failure(std::string_view script) { return Failure(Options(script)); }

    // "folder/name:line: " as errors begin.
    std::string Where(const std::filesystem::path& name, int line) const {
        return (m_dir / name).lexically_normal().string() + ":" + std::to_string(line) + ": ";
    }

    std::filesystem::path m_dir;
};
