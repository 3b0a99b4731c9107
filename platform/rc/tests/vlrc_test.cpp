// The vlrc command: exit status, messages and the files it writes for the build.
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

class VlrcTest : public ScriptTest {
protected:
    // Runs vlrc with the arguments; returns its exit status and keeps what it printed.
    int Run(const std::string& arguments) {
        // popen captures only standard output, so errors are redirected into it. The command goes
        // through a shell, which splits the arguments at spaces.
        std::string command = std::string(RC_TEST_VLRC) + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return -1;
        }
        // The output kept is that of the last run only.
        m_output.clear();
        char buffer[512];
        // A line longer than the buffer arrives in pieces and is joined here. Reading to the end
        // before pclose also lets the command finish writing.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            m_output += buffer;
        }
        int status = pclose(pipe);
        // pclose returns a wait status, which holds an exit code only if the process exited by
        // itself. Being ended by a signal gives -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Read(const std::filesystem::path& path) {
        std::ifstream stream(path, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    std::string m_output;
};

TEST_F(VlrcTest, FaultyScriptFailsWithFileAndLineAndWritesNothing) {
    auto script = Write("bad.rc", "1 RCDATA { 1 }\n\n2 DIALOG 0, 0\nBEGIN\nEND\n");
    auto blob = m_dir / "bad.vlres";
    EXPECT_EQ(Run("-o " + blob.string() + " " + script.string()), 1);
    EXPECT_EQ(m_output, Where("bad.rc", 4) + "expected ',' but found 'BEGIN'\n");
    EXPECT_FALSE(std::filesystem::exists(blob));
}

TEST_F(VlrcTest, WritesBlobAssemblerFileAndDependencies) {
    Write("include/ids.h", "#define IDI_APP 130\n");
    // The script names the icon without a folder, so the copy is placed beside the script.
    std::filesystem::copy(RC_TEST_DATA_DIR "/app.ico", m_dir / "app.ico");
    auto script = Write("good.rc", "#include \"ids.h\"\nIDI_APP ICON \"app.ico\"\n");
    auto blob = m_dir / "out" / "good.vlres";
    std::filesystem::create_directories(blob.parent_path());
    auto asmFile = m_dir / "out" / "good.s";
    auto depfile = m_dir / "out" / "good.d";
    // This has to stop the test, because the checks below read the files that the run writes. The
    // command's output is shown to explain a failure.
    ASSERT_EQ(
        Run("-I " + (m_dir / "include").string() + " --asm " + asmFile.string() + " --depfile " +
            depfile.string() + " -o " + blob.string() + " " + script.string()),
        0)
        << m_output;
    // A successful run prints nothing.
    EXPECT_EQ(m_output, "");

    // The lambda turns the characters read into a vector of bytes. It returns a copy, since the
    // view refers to its local string.
    auto file = vl::rc::ResourceFile::FromBlob([&] {
        std::string bytes = Read(blob);
        auto view = std::as_bytes(std::span(bytes));
        return std::vector<std::byte>(view.begin(), view.end());
    }());
    EXPECT_NE(file.Find(vl::rc::kTypeGroupIcon, 130), nullptr);

    std::string assembler = Read(asmFile);
    // The "a" flag marks the section as allocated, so it is loaded into memory with the module.
    EXPECT_NE(assembler.find(".section .vlrsrc,\"a\""), std::string::npos) << assembler;
    // The assembler file names the blob by path instead of holding its bytes, so the blob must
    // still be there when it is assembled.
    EXPECT_NE(assembler.find(".incbin \"" + blob.string() + "\""), std::string::npos) << assembler;

    // This is a make rule with both outputs as targets. The header and the icon are listed after
    // the script, so a change to either one rebuilds the outputs.
    EXPECT_EQ(Read(depfile), blob.string() + " " + asmFile.string() + ": \\\n  " + script.string() +
                                 " \\\n  " + (m_dir / "include/ids.h").string() + " \\\n  " +
                                 (m_dir / "app.ico").string() + "\n");
}

// Status 2 sets misuse apart from a faulty script, which gives 1.
TEST_F(VlrcTest, MisuseShowsTheUsage) {
    EXPECT_EQ(Run(""), 2);
    EXPECT_NE(m_output.find("usage: vlrc"), std::string::npos);
    EXPECT_EQ(Run("--frobnicate -o x.vlres x.rc"), 2);
    EXPECT_NE(m_output.find("unexpected argument --frobnicate"), std::string::npos);
}

}  // namespace
