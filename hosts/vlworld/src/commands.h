// The commands of vlworld; each lives in its own file.
#pragma once

#include "arguments.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vl::vlworld {

struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    std::vector<std::string> flags;
    // A plain function pointer, so the functions declared below fit it directly. The int is 0 for
    // success in the commands here, while wrong usage leaves as a UsageError instead of a return
    // value.
    int (*run)(const Arguments& arguments);
};

// Returned by const reference: callers read the list and don't own it.
const std::vector<Command>& Commands();

int InitCommand(const Arguments& arguments);
int ShowCommand(const Arguments& arguments);
int FaultCommand(const Arguments& arguments);
int RunCommand(const Arguments& arguments);
int WhereCommand(const Arguments& arguments);
int DirCommand(const Arguments& arguments);
int ServiceCommand(const Arguments& arguments);
int MailCommand(const Arguments& arguments);
int FormsCommand(const Arguments& arguments);
int DistributeCommand(const Arguments& arguments);

}  // namespace vl::vlworld
