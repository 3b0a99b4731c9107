// vlworld dir: shows and changes directory objects.
#include "commands.h"

#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <world/world.h>

#include <iostream>

namespace vl::vlworld {

namespace {

using world::Db;

int ShowObject(const std::string& dn) {
    directory::DirectorySchema().Ensure();
    // The lambda's result becomes the exit code: 1 when the object isn't found, 0 once everything
    // is printed. The object, its attributes and its children are all read within this one Read
    // call.
    return world::World::Current().Read([&](Db& db) {
        auto object = directory::FindObject(db, dn);
        if (!object) {
            std::cerr << "vlworld dir show: there is no directory object " << dn << "\n";
            return 1;
        }
        std::cout << object->dn << "  (" << object->objectClass << ")\n";
        for (const auto& attribute : directory::ReadAttributes(db, *object)) {
            std::cout << "  " << attribute.name << ":";
            for (const auto& value : attribute.values)
                std::cout << " \"" << directory::ValueText(value) << "\"";
            std::cout << "\n";
        }
        // Lists the direct result of ListChildren by relative name, without descending further;
        // the full name of a child is needed to show it in turn.
        for (const auto& child : directory::ListChildren(db, object->dn))
            std::cout << "  below: " << child.relativeName << "  (" << child.objectClass << ")\n";
        return 0;
    });
}

int SetAttribute(const std::string& dn, const std::string& name,
                 const std::vector<std::string>& texts) {
    directory::DirectorySchema().Ensure();
    try {
        // Lookup, conversion and writing share one Write call, so the values are converted against
        // the same object and attribute they are written to.
        world::World::Current().Write([&](Db& db) {
            directory::DirectoryObject object = directory::GetObject(db, dn);
            const auto* attribute = directory::ResolveAttribute(db, object, name);
            // A missing attribute is thrown as a plain runtime_error, which the DirectoryError
            // handler below doesn't catch; it goes on to the caller.
            if (!attribute)
                throw std::runtime_error("There is no attribute \"" + name + "\".");
            std::vector<directory::Value> values;
            // A lone "~DEL" leaves the list empty, and writing an empty list is how the attribute
            // is cleared. Next to other values, as in "~DEL" "x", it is converted like any other
            // text.
            if (!(texts.size() == 1 && texts[0] == "~DEL"))
                for (const auto& text : texts)
                    values.push_back(directory::ValueFromText(*attribute, name, text));
            directory::WriteValues(db, object, *attribute, std::move(values));
        });
    } catch (const directory::DirectoryError& error) {
        std::cerr << "vlworld dir set: the directory refused the change: " << error.what() << "\n";
        return 1;
    }
    std::cout << "Set " << name << " of " << dn << "\n";
    return 0;
}

}  // namespace

int DirCommand(const Arguments& arguments) {
    // Neither action has options, so any option is refused before the words are looked at.
    arguments.AllowOnly({});
    std::string action = arguments.Word(0, "action (show or set)");
    std::string dn = arguments.Word(1, "distinguished name");
    if (action == "show")
        return ShowObject(dn);
    if (action == "set") {
        std::string name = arguments.Word(2, "attribute name");
        // Words 0 to 2 are action, object and attribute; the rest are values. Word(2) has already
        // thrown if there are fewer than three words, so begin() + 3 is at most end(), and with
        // exactly three the list is empty.
        std::vector<std::string> values(arguments.Positional().begin() + 3,
                                        arguments.Positional().end());
        if (values.empty())
            throw UsageError("Give the attribute's value (or ~DEL to clear it).");
        return SetAttribute(dn, name, values);
    }
    throw UsageError("Unknown dir action \"" + action + "\".");
}

}  // namespace vl::vlworld
