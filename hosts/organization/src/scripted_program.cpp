/*
 * Runs a program under a UI script through the shell and collects what it wrote to stderr.
 * RunScripted writes the script, waits for the program to end and returns its exit state with the
 * text of errors.txt, from which Complaints picks the automation's lines.
 */
#include "organization/scripted_program.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace vl::organization::testing {

std::vector<std::string> ScriptedOutcome::Complaints() const {
    std::vector<std::string> complaints;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (line.find("vl-ui:") != std::string::npos)
            complaints.push_back(line);
    return complaints;
}

ScriptedOutcome RunScripted(const ScriptedRun& run) {
    // The stream is a temporary, so the file is flushed and closed before the program starts.
    std::ofstream(run.scriptFile) << run.script;
    std::filesystem::path errors = run.scriptFile.parent_path() / "errors.txt";
    std::string command;
    // The shell changes folder before it uses the other paths, so with a start folder set they
    // need to be absolute.
    if (!run.startFolder.empty())
        command = "cd '" + run.startFolder.string() + "' && ";
    command += "VL_WORLD='" + run.world.string() + "' VL_UI_SCRIPT='" + run.scriptFile.string() +
               "' " + run.environment + " QT_QPA_PLATFORM=offscreen '" + run.program.string() +
               "' " + run.arguments + " 2>'" + errors.string() + "'";
    int status = std::system(command.c_str());
    ScriptedOutcome outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    std::ifstream log(errors);
    std::ostringstream text;
    text << log.rdbuf();
    outcome.errors = text.str();
    return outcome;
}

std::string ScriptQuoted(std::string_view text) {
    std::string quoted = "\"";
    // A line end becomes the two characters \n, so the quoted string stays on one script line; a"b
    // becomes "a\"b".
    for (char c : text) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::filesystem::path Delivered(const std::string& fileName) {
    const char* dist = std::getenv("VL_DIST_DIR");
    // Without VL_DIST_DIR the result is the bare file name, relative to the current folder.
    return std::filesystem::path(dist ? dist : "") / fileName;
}

}  // namespace vl::organization::testing
