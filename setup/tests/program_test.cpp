// VLSetup.exe as delivered, in its own process in the administration world on ADMIN1, every
// window driven by a script file as a person would, with a screenshot of each.
#include "setup_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace vl::setup::testing {
namespace {

class SetupProgramTest : public SetupWorld {
protected:
    static std::filesystem::path Screenshot(const std::string& name) {
        std::filesystem::path folder = VL_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        return folder / (name + ".png");
    }
    // Runs the program under the script; its exit code, its stderr in m_errors.
    int RunProgram(const std::string& script) {
        const char* dist = std::getenv("VL_DIST_DIR");
        EXPECT_NE(dist, nullptr);
        std::filesystem::path program = std::filesystem::path(dist ? dist : "") / "VLSetup.exe";
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::path scriptFile = m_folder / "setup.vlui";
        std::ofstream(scriptFile) << script;
        std::filesystem::path errors = m_folder / "errors.txt";
        std::string command =
            "cd '" + m_folder.string() + "' && VL_WORLD='" + (m_folder / "world").string() +
            "' VL_MACHINE=ADMIN1 VL_FOLDER='C:\\VLSETUP' VL_UI_SCRIPT='" + scriptFile.string() +
            "' QT_QPA_PLATFORM=offscreen '" + program.string() + "' 2>'" + errors.string() + "'";
        int status = std::system(command.c_str());
        std::ifstream log(errors);
        std::stringstream text;
        text << log.rdbuf();
        m_errors = text.str();
        EXPECT_TRUE(WIFEXITED(status));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ScriptFailed() const { return m_errors.find("vl-ui:") != std::string::npos; }
    static std::string Shot(const std::string& name) {
        return "  screenshot \"" + Screenshot(name).string() + "\"\n";
    }

    std::string m_errors;
};

TEST_F(SetupProgramTest, CancelInTheWizardEndsWithTheCancelMessage) {
    const std::string script = "dialog 992\n" + Shot("initializing") + "  wait\n" +
                               "dialog \"Vellora Setup v3.0\"\n" + Shot("site_mode") +
                               "  click 2\n"
                               "messagebox * * MB_OK * IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
}

}  // namespace
}  // namespace vl::setup::testing
