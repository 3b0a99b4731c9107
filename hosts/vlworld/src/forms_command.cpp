// vlworld forms: the organization forms library.
#include "commands.h"

#include <mapi/form_library.h>

#include <iostream>

namespace vl::vlworld {

int FormsCommand(const Arguments& arguments) {
    // Runs before the action is read, so a stray option is reported even when the action is
    // missing too.
    arguments.AllowOnly({});
    std::string action = arguments.Word(0, "action (list)");
    if (action != "list")
        throw UsageError("Unknown forms action \"" + action + "\".");
    // Takes the whole list up front; the count in the heading and the loop use the same result,
    // and an empty library prints just the heading with 0.
    auto forms = mapi::ListForms();
    std::cout << "Organization forms library: " << forms.size() << " forms\n";
    for (const auto& form : forms) {
        const auto& description = form.configuration.description;
        std::cout << "  " << description.messageClass << "  \"" << description.displayName << "\"  "
                  << description.clsid << "\n";
        // Output nests by indentation: form, then platform, then that platform's files and
        // registrations. A platform with a link still has its own files and registrations printed,
        // if it has any.
        for (const auto& platform : form.configuration.platforms) {
            std::cout << "    " << platform.name;
            if (!platform.linkTo.empty())
                std::cout << " (uses " << platform.linkTo << ")";
            std::cout << "\n";
            for (const auto& file : platform.files)
                std::cout << "      file " << file.name << "\n";
            for (const auto& registration : platform.registrations)
                std::cout << "      " << registration.name << " = " << registration.value << "\n";
        }
    }
    return 0;
}

}  // namespace vl::vlworld
