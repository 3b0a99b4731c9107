// VLTEXTS.EXE as delivered, in its own process in the world, driven by a script file as the
// administrator extension's launch would leave it to a person.
#include "texts_world.h"

#include <organization/scripted_program.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vl::texts::testing {
namespace {

class TextsProgramTest : public TextsWorld {
protected:
    // The program's exit code; its stderr (the script's failures) in m_errors.
    int RunProgram(const std::string& arguments, const std::string& script) {
        std::filesystem::path program = organization::testing::Delivered("VLTEXTS.EXE");
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        organization::testing::ScriptedOutcome run = organization::testing::RunScripted(
            {.program = program,
             .scriptFile = m_folder / "texts.vlui",
             .script = script,
             .world = m_folder / "world",
             .environment = "VL_MACHINE=ADMIN1 VL_FOLDER='C:\\Work'",
             .arguments = arguments,
             .startFolder = m_folder});
        m_errors = run.errors;
        EXPECT_TRUE(run.exited);
        return run.exitCode;
    }
    // Lines of the script's failures.
    bool ScriptFailed() const { return m_errors.find("vl-ui:") != std::string::npos; }

    std::string m_errors;
};

// The administrator extension's road: one language on two servers, the second unreachable. The
// failed server is named, the exit code says nothing was saved, the reachable server has the
// texts; once the second server answers, the same run saves to both and ends with 0.
TEST_F(TextsProgramTest, ServerModeSavesToEveryServerAndExitsZeroOnlyWhenAllWereWritten) {
    PutFile(std::string(kShare1) + "GERMAN.INI", "[FORM]\r\nOKButton=Weiter\r\n");
    AddFault({.operation = "Reach", .code = 53, .match = "EXSRV2"});
    const std::string failedScript =
        R"(messagebox "Failed to open GERMAN.INI file. Loading defaults..." * MB_OK MB_NOICON IDOK
dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  set 1011 "Weiter!"
  click 1
  screenshot ")" +
        Screenshot("program_server_mode").string() +
        R"("
  click 2
messagebox "Failed to save GERMAN.INI to:\n\\\\EXSRV2\\ADD-INS\\VLADMIN\\i386\\GERMAN.INI" * MB_OK MB_ICONSTOP IDOK
messagebox "Save changes to GERMAN.INI ?" * MB_YESNOCANCEL MB_ICONQUESTION IDNO
)";
    EXPECT_EQ(RunProgram("/language=GERMAN /servers=EXSRV1,EXSRV2", failedScript), 1);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_EQ(Value(std::string(kShare1) + "GERMAN.INI", "FORM", "OKButton"), "Weiter!");

    ClearFaults();
    const std::string savedScript = R"(messagebox * * MB_OK MB_NOICON IDOK
dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  set 1011 "Los"
  click 1
)";
    EXPECT_EQ(RunProgram("/servers=EXSRV1,EXSRV2 /language=GERMAN", savedScript), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    for (const char* share : {kShare1, kShare2})
        EXPECT_EQ(Value(std::string(share) + "GERMAN.INI", "FORM", "OKButton"), "Los") << share;
}

TEST_F(TextsProgramTest, RefusedArgumentsEndWithTheirMessageAndExitCodeOne) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"/language=GERMAN", "\"Invalid command line arguments.\\n/language=GERMAN\""},
        {"'/language=..\\SYSTEM' /servers=EXSRV1",
         R"("The language name \"..\\SYSTEM\" is not a file name: it may not hold \"\\\", )"
         R"(\"/\", \":\", \"..\" or control characters.")"},
        {"/language=GERMAN '/servers=EXSRV1\\C$'",
         R"("The server name \"EXSRV1\\C$\" is not a machine name: it may not hold \"\\\", )"
         R"(\"/\" or control characters.")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunProgram(c.arguments, "messagebox " + c.message + " * MB_OK MB_NOICON IDOK\n"),
                  1)
            << c.arguments;
        EXPECT_FALSE(ScriptFailed()) << c.arguments << ": " << m_errors;
    }
}

TEST_F(TextsProgramTest, AnInteractiveRunSavesInTheCurrentFolder) {
    PutFile("C:\\Work\\ENGLISH.INI", "[FORM]\r\nOKButton=OK\r\n");
    const std::string script = R"(dialog "Language Manager v3.0 - [ENGLISH]"
  tab 0x3020 1
  set 1011 "Okay"
  click 1
)";
    EXPECT_EQ(RunProgram("", script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_EQ(Value("C:\\Work\\ENGLISH.INI", "FORM", "OKButton"), "Okay");
}

// Both previews from the delivered program, as a person would open them from the Preview button;
// their pictures stay in the build.
TEST_F(TextsProgramTest, ThePreviewButtonShowsBothFormsWithThePagesTexts) {
    const char* const pictures[] = {"program_preview_change_form",
                                    "program_preview_change_form_organization",
                                    "program_preview_validation_form"};
    for (const char* name : pictures)
        std::filesystem::remove(Screenshot(name));
    // Without ENGLISH.INI the pages start at the defaults and count as modified.
    const std::string script =
        R"(messagebox "Failed to open ENGLISH.INI file. Loading defaults..." * MB_OK MB_NOICON IDOK
dialog "Language Manager v3.0 - [ENGLISH]"
  expect-text 100 "&Preview >"
  tab 0x3020 3
  set 1011 "Authorize changes for %s"
  click 100
  click 100
  click 2
messagebox "Save changes to ENGLISH.INI ?" * MB_YESNOCANCEL MB_ICONQUESTION IDNO
menu 101
menu 102
dialog 136
  expect-text 2001 "&Address:"
  screenshot ")" +
        Screenshot("program_preview_change_form").string() +
        R"("
  tab 1001 3
  expect-text 1107 "Clear"
  screenshot ")" +
        Screenshot("program_preview_change_form_organization").string() +
        R"("
  close
dialog 102
  expect-text 1052 "Accept"
  screenshot ")" +
        Screenshot("program_preview_validation_form").string() +
        R"("
  close
)";
    EXPECT_EQ(RunProgram("", script), 1);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    for (const char* name : pictures)
        EXPECT_TRUE(std::filesystem::exists(Screenshot(name))) << name;
}

// The German file exists on EXSRV1 only. Started for EXSRV2, the program says it loads the
// defaults and saves a new file there; started for "EXSRV1, EXSRV2" (the blank ends the value)
// it edits EXSRV1's file alone; started for both servers it reads nothing and OK writes the
// texts it shows to both, so EXSRV1's own text gives way to the default.
TEST_F(TextsProgramTest, ALanguageFileMissingOnOneServer) {
    const std::string file1 = std::string(kShare1) + "GERMAN.INI";
    const std::string file2 = std::string(kShare2) + "GERMAN.INI";
    PutFile(file1, "[FORM]\r\nOKButton=Weiter\r\n");
    const std::string missing =
        "messagebox \"Failed to open GERMAN.INI file. Loading defaults...\" * MB_OK MB_NOICON "
        "IDOK\n";

    const std::string onlyTheMissingOne = missing +
                                          R"(dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  expect-text 1011 "OK"
  click 2
messagebox "Save changes to GERMAN.INI ?" * MB_YESNOCANCEL MB_ICONQUESTION IDYES
)";
    EXPECT_EQ(RunProgram("/language=GERMAN /servers=EXSRV2", onlyTheMissingOne), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_EQ(Value(file2, "FORM", "OKButton"), "OK");
    EXPECT_EQ(Value(file1, "FORM", "OKButton"), "Weiter");

    ASSERT_TRUE(DeleteFile(file2.c_str()));
    const std::string blankAfterTheComma = R"(dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  expect-text 1011 "Weiter"
  set 1011 "Weiter >"
  click 1
)";
    EXPECT_EQ(RunProgram("/language=GERMAN /servers=EXSRV1, EXSRV2", blankAfterTheComma), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_EQ(Value(file1, "FORM", "OKButton"), "Weiter >");
    EXPECT_FALSE(Exists(file2));

    const std::string both = missing + R"(dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  expect-text 1011 "OK"
  click 1
)";
    EXPECT_EQ(RunProgram("/language=GERMAN /servers=EXSRV1,EXSRV2", both), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    for (const std::string& file : {file1, file2})
        EXPECT_EQ(Value(file, "FORM", "OKButton"), "OK") << file;
}

}  // namespace
}  // namespace vl::texts::testing
