// vlworld: creates, inspects and changes a world of Vellora's stand-ins.
#include "commands.h"

#include "world/world.h"

#include <cstdlib>
#include <iostream>

namespace vl::vlworld {

// Runs one command per process: main takes off a leading --world, looks the first remaining word
// up in this table and calls the function of the entry. The same table supplies the help text and
// the flag names for parsing, so a command becomes known, documented and parsed through its one
// entry. The exit code is the command's own, 2 for wrong usage, or 1 for another standard
// exception. The table is built on the first call and then kept, so references to its entries stay
// valid.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"init",
         "init [--force]",
         "create the default world (--force replaces an existing one)",
         {"force"},
         InitCommand},
        {"show",
         "show [machines|accounts|files|registry|services|events|programs|directory|faults|all] "
         "[--machine NAME]",
         "list what the world holds",
         {},
         ShowCommand},
        {"fault",
         "fault add OPERATION --code CODE [--machine NAME] [--match GLOB] [--nth N | --count N]\n"
         "       fault list | fault clear",
         "manage fault rules",
         {},
         FaultCommand},
        {"run",
         "run MACHINE [--as ACCOUNT] [--folder PATH] -- PROGRAM [ARGS...]",
         "run a program on a machine of the world",
         {},
         RunCommand},
        {"dir",
         "dir show DN | dir set DN ATTRIBUTE VALUE... (~DEL clears)",
         "show or change a directory object",
         {},
         DirCommand},
        {"service",
         "service start|stop|status [NAME] [--machine NAME]",
         "control services through the machine's service control manager",
         {},
         ServiceCommand},
        {"mail",
         "mail list ACCOUNT [FOLDER] | mail show NUMBER\n"
         "       mail watch ACCOUNT [--count N] [--timeout SECONDS]\n"
         "       mail send --as ACCOUNT --to DN [--subject TEXT] [--body TEXT]",
         "list mailboxes, show a message, send plain mail",
         {},
         MailCommand},
        {"forms", "forms list", "list the organization forms library", {}, FormsCommand},
        {"distribute",
         "distribute [--from FOLDER] [--machine NAME] [--folder PATH]",
         "put the built distribution (setup and the product files) into C:\\VLSETUP on ADMIN1",
         {},
         DistributeCommand},
        {"where", "where", "print the world folder", {}, WhereCommand},
    };
    return commands;
}

namespace {

void PrintUsage(std::ostream& out) {
    out << "usage: vlworld [--world FOLDER] COMMAND ...\n\n";
    for (const Command& command : Commands())
        out << "  vlworld " << command.usage << "\n      " << command.summary << "\n";
    // The order given here holds because main writes the folder from --world over VL_WORLD.
    out << "\nThe world is the folder named by --world, else VL_WORLD, else "
        << world::World::DefaultFolder().string() << ".\n";
}

}  // namespace

}  // namespace vl::vlworld

int main(int argc, char** argv) {
    using namespace vl::vlworld;
    std::vector<std::string> words(argv + 1, argv + argc);
    // Recognized only as the very first word and only with a value after it; a lone --world falls
    // through and is reported as an unknown command.
    if (words.size() >= 2 && words[0] == "--world") {
        // The choice travels in the environment, so the commands need no parameter for it. It has
        // to be set before anything looks for the world, and the final 1 replaces a value that is
        // already there.
        setenv("VL_WORLD", words[1].c_str(), 1);
        words.erase(words.begin(), words.begin() + 2);
    }
    // Asking for help prints to standard output and succeeds. Giving no command, also after
    // --world FOLDER, prints the same text to standard error and returns 2.
    if (words.empty() || words[0] == "help" || words[0] == "--help") {
        PrintUsage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    for (const Command& command : Commands()) {
        if (words[0] != command.name)
            continue;
        try {
            // The command's own name is left out, so for "mail show 5" word 0 is "show" and word 1
            // is "5". Parsing happens inside the try block so that a UsageError from it is
            // answered with the command's usage as well.
            Arguments arguments({words.begin() + 1, words.end()}, command.flags);
            return command.run(arguments);
        } catch (const UsageError& error) {
            // This handler stands ahead of the general one so that usage mistakes get the usage
            // text and code 2.
            std::cerr << "vlworld " << command.name << ": " << error.what() << "\n"
                      << "usage: vlworld " << command.usage << "\n";
            return 2;
        } catch (const std::exception& error) {
            std::cerr << "vlworld " << command.name << ": " << error.what() << "\n";
            return 1;
        }
    }
    std::cerr << "vlworld: unknown command \"" << words[0] << "\" (try: vlworld help)\n";
    return 2;
}
