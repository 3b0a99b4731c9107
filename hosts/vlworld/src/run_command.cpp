// vlworld run: runs a program as a process on one of the world's machines.
#include "commands.h"

#include "world/machines.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/schema.h"
#include "world/world.h"

#include <iostream>
#include <sys/wait.h>

namespace vl::vlworld {

// Resolves the machine, account, program and folder first, then starts the process and waits for
// it. The program's own exit code becomes the result, so a caller can use this command in the
// program's place.
int RunCommand(const Arguments& arguments) {
    arguments.AllowOnly({"as", "folder"});
    std::string machineName = arguments.Word(0, "machine name");
    const auto& command = arguments.AfterDashes();
    if (command.empty())
        throw UsageError("Name the program after \"--\".");
    world::World& world = world::World::Current();
    world::CoreSchema().Ensure(world);

    world::SpawnRequest request;
    // Fills request by reference. A name that cannot be resolved throws out of the lambda, so no
    // process is started with a half-filled request.
    world.Write([&](world::Db& db) {
        auto machine = world::FindMachine(db, machineName);
        if (!machine)
            throw std::runtime_error("The world has no machine " + machineName + ".");
        request.machine = machine->name;
        // The --as option wins over the machine's default account. A machine may have an empty
        // default, and then the option is required.
        std::string account = arguments.Option("as").value_or(machine->defaultAccount);
        if (account.empty())
            throw std::runtime_error("Machine " + machine->name +
                                     " has no default account; name one with --as.");
        auto found = world::FindQualifiedAccount(db, account, machine->domain);
        if (!found)
            throw std::runtime_error("The world has no account " + account + ".");
        request.account = found->Qualified();

        const std::string& program = command[0];
        // A Windows path is looked up on the machine only: if it is missing there, the run fails
        // without trying a host file of the same name.
        if (world::ParseWindowsPath(program)) {
            auto resolved = world::ResolvePath(db, program, machine->name);
            if (!resolved || !std::filesystem::is_regular_file(resolved.path.host))
                throw std::runtime_error("There is no program " + program + " on " + machine->name +
                                         ".");
            request.hostProgram = resolved.path.host;
            request.program = resolved.path.windows;
        } else if (std::filesystem::is_regular_file(program)) {
            // A program of the build, run as if installed in the machine's Windows folder.
            request.hostProgram = std::filesystem::absolute(program);
            // Only the file name is kept: build/tool.exe with the Windows folder C:\WINNT becomes
            // C:\WINNT\tool.exe.
            request.program =
                machine->windowsDir + "\\" + std::filesystem::path(program).filename().string();
            // Whoever inspects the process reads its program file at the path the world
            // records (its version resource, say), so the build's file is linked there unless
            // a program of that name is installed.
            auto installed = world::ResolvePath(db, request.program, machine->name);
            std::error_code ignored;
            // exists follows links, so a link whose target is gone counts as absent. The symlink
            // test adds links that still work, such as one from an earlier run of another build.
            // An installed regular file passes neither test and stays.
            if (installed && (!std::filesystem::exists(installed.path.host, ignored) ||
                              std::filesystem::is_symlink(installed.path.host, ignored))) {
                // A link cannot be created over an existing name, so the old one goes first;
                // remove deletes the link and not its target. Errors are ignored because the
                // process is started from hostProgram, not through the link.
                std::filesystem::remove(installed.path.host, ignored);
                std::filesystem::create_symlink(request.hostProgram, installed.path.host, ignored);
            }
        } else {
            throw std::runtime_error("There is no program " + program +
                                     " (give a Windows path on the machine or a file here).");
        }
        // Without --folder the program starts in the machine's Windows folder. The request takes
        // both forms of the folder, the host path and the Windows path.
        std::string folder = arguments.Option("folder").value_or(machine->windowsDir);
        auto resolvedFolder = world::ResolvePath(db, folder, machine->name);
        if (!resolvedFolder || !std::filesystem::is_directory(resolvedFolder.path.host))
            throw std::runtime_error("There is no folder " + folder + " on " + machine->name + ".");
        request.hostFolder = resolvedFolder.path.host;
        request.folder = resolvedFolder.path.windows;
    });
    request.arguments.assign(command.begin() + 1, command.end());
    // The program is quoted in each case, an argument only when it contains a space: tool.exe with
    // the arguments a and b c gives "C:\WINNT\tool.exe" a "b c".
    request.commandLine = "\"" + request.program + "\"";
    for (const auto& argument : request.arguments)
        request.commandLine +=
            " " + (argument.find(' ') != std::string::npos ? "\"" + argument + "\"" : argument);

    // Started after Write has returned, so the world is not held in that call for as long as the
    // program runs.
    world::Spawned spawned = world::SpawnProgram(request);
    int status = 0;
    waitpid(spawned.pid, &status, 0);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    std::cerr << "vlworld run: the program ended by signal " << WTERMSIG(status) << "\n";
    // Follows the shell convention for a process ended by a signal: signal 9 gives 137.
    return 128 + WTERMSIG(status);
}

}  // namespace vl::vlworld
