// A delivered program run in its own process in a test's world, every window driven by a
// script file as a person would (the automation reads VL_UI_SCRIPT), with no display.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::organization::testing {

struct ScriptedRun {
    std::filesystem::path program;
    // Where the script is written; its stderr goes to errors.txt beside it.
    std::filesystem::path scriptFile;
    std::string script;
    std::filesystem::path world;
    // Further NAME='value' assignments for the program's environment (VL_MACHINE, VL_USER...).
    std::string environment;
    // The program's command line, as the shell is to read it.
    std::string arguments;
    // The folder the program starts in; empty leaves the test's own.
    std::filesystem::path startFolder;
};

struct ScriptedOutcome {
    bool exited = false;  // false when the program ended on a signal
    int exitCode = -1;
    std::string errors;

    // The automation's complaints, one a line: a window or control the script could not find,
    // an expectation not met.
    std::vector<std::string> Complaints() const;
    bool ScriptFailed() const { return !Complaints().empty(); }
};

ScriptedOutcome RunScripted(const ScriptedRun& run);

// Text as one of the script's quoted strings: quotes, backslashes and line ends escaped.
std::string ScriptQuoted(std::string_view text);

// A deliverable as the build put it into the distribution folder (VL_DIST_DIR).
std::filesystem::path Delivered(const std::string& fileName);

}  // namespace vl::organization::testing
