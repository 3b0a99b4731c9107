// vlworld service: starts, stops and describes services of the world's machines.
#include "commands.h"

#include "win32/errors.h"
#include "win32/service.h"
#include "world/identity.h"

#include <iostream>

namespace vl::vlworld {

namespace {

// In milliseconds, so a stop may take up to two minutes.
constexpr DWORD kStopTimeoutMs = 120000;

// Turns a system code into this command's exit status: 0 without output on success, otherwise 1
// after a line on the error stream. The callers rely on the zero to go on to their success line.
int Report(DWORD code, const std::string& what) {
    if (code == ERROR_SUCCESS)
        return 0;
    // A code without a known message gives null here, hence the fallback text; the number is
    // printed in both cases.
    const char* text = win32::SystemMessageText(code);
    std::cerr << "vlworld service: could not " << what << ": "
              << (text ? text : "an unknown problem occurred.") << " (" << code << ")\n";
    return 1;
}

}  // namespace

int ServiceCommand(const Arguments& arguments) {
    arguments.AllowOnly({"machine"});
    std::string action = arguments.Word(0, "action (start, stop or status)");
    std::string machine = arguments.Option("machine").value_or(world::CurrentMachine());
    // Status without a service name lists the machine's services. This has to come before the name
    // is read below, since the other forms need one.
    if (action == "status" && arguments.Positional().size() == 1) {
        for (const auto& service : win32::ListServices(machine))
            std::cout << win32::DescribeService(service) << "\n";
        return 0;
    }
    std::string name = arguments.Word(1, "service name");
    if (action == "start") {
        if (int failed = Report(win32::StartServiceOn(machine, name), "start " + name))
            return failed;
        std::cout << "Started " << name << " on " << machine << "\n";
        return 0;
    }
    if (action == "stop") {
        if (int failed =
                Report(win32::StopServiceOn(machine, name, kStopTimeoutMs), "stop " + name))
            return failed;
        std::cout << "Stopped " << name << " on " << machine << "\n";
        return 0;
    }
    if (action == "status") {
        auto service = win32::FindService(machine, name);
        // A missing service goes through Report with the matching system code, so it reads like a
        // failed start or stop and also returns 1.
        if (!service)
            return Report(ERROR_SERVICE_DOES_NOT_EXIST, "find " + name);
        std::cout << win32::DescribeService(*service) << "\n";
        return 0;
    }
    throw UsageError("Unknown service action \"" + action + "\".");
}

}  // namespace vl::vlworld
