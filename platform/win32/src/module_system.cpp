// The system's libraries and the table of their functions, which other stand-ins register into.
#include "module_system.h"

#include "win32/module.h"

#include <world/text.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vl::win32 {

namespace {

// Every machine has these files in its system folder, but for the messaging library (where
// messaging is installed) and the directory API's message library (where the directory is).
constexpr std::string_view kSystemLibraries[] = {"ADVAPI32.DLL", "DAPI.DLL",  "KERNEL32.DLL",
                                                 "MAPI32.DLL",   "PSAPI.DLL", "USER32.DLL"};

// Built on first use, so registrations from static initialisers work in any order.
struct ExportTable {
    ExportTable() {
        for (const auto& entry : BuiltInSystemExports())
            functions[{entry.library, entry.name}] = entry.function;
    }

    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, FARPROC> functions;
};

ExportTable& Exports() {
    static ExportTable table;
    return table;
}

}  // namespace

bool IsSystemLibrary(std::string_view fileName) {
    return std::find(std::begin(kSystemLibraries), std::end(kSystemLibraries), fileName) !=
           std::end(kSystemLibraries);
}

FARPROC FindSystemExport(std::string_view fileName, std::string_view name) {
    ExportTable& table = Exports();
    std::lock_guard lock(table.mutex);
    auto it = table.functions.find({std::string(fileName), std::string(name)});
    return it == table.functions.end() ? nullptr : it->second;
}

void RegisterSystemExport(std::string_view library, std::string_view name, FARPROC function) {
    ExportTable& table = Exports();
    std::lock_guard lock(table.mutex);
    table.functions[{vl::world::FoldCase(library), std::string(name)}] = function;
}

}  // namespace vl::win32
