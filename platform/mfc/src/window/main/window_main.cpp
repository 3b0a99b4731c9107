// The start of a window program: Qt's application object, the window library and the
// messaging system's dialogs, then the class library's run of the program's application
// object. The arguments are the command line the world started the program with (VL_COMMAND_LINE
// after the program's own name), else the process's own arguments.
#include "mfc/win_app.h"
#include "win32/module.h"
#include "win32/process.h"
#include "window_system.h"
#include "world/programs.h"

#ifdef VL_MFC_WITH_MESSAGING
#include "mfc/messaging_dialogs.h"
#endif

#include <QApplication>

#include <cstdlib>
#include <string>

namespace {

// The command line after its first token (quoted, or up to a blank).
std::string ArgumentsOf(std::string_view commandLine) {
    std::size_t at = commandLine.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return {};
    if (commandLine[at] == '"') {
        std::size_t close = commandLine.find('"', at + 1);
        at = close == std::string_view::npos ? commandLine.size() : close + 1;
    } else {
        at = commandLine.find(' ', at);
        if (at == std::string_view::npos)
            at = commandLine.size();
    }
    std::size_t rest = commandLine.find_first_not_of(' ', at);
    return rest == std::string_view::npos ? std::string() : std::string(commandLine.substr(rest));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt keeps the count by reference for the application's life.
    static int qtArgc = argc;
    new QApplication(qtArgc, argv);
    vl::mfc::detail::EnsureGui();
#ifdef VL_MFC_WITH_MESSAGING
    vl::mfc::RegisterMessagingDialogs();
#endif
    std::string arguments;
    if (const char* commandLine = std::getenv(vl::world::kEnvCommandLine)) {
        arguments = ArgumentsOf(commandLine);
    } else {
        for (int i = 1; i < argc; ++i)
            arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
}
