/*
 * Supplies file contents for product files without a built copy: the English language file is
 * generated from the built-in string table, and another name yields a one-sentence placeholder.
 */
#include "provision_stand_ins.h"
#include "provision_names.h"

#include <language/language_strings.h>
#include <win32/files.h>
#include <world/text.h>

namespace vl::vlworld {

namespace {

// Both sections in the table's order, each value on one line as it stands.
std::string EnglishLanguageFile() {
    CLanguageStrings strings;
    std::string text;
    for (const char* section : {"FORM", "REPLY MESSAGE"}) {
        text += std::string("[") + section + "]\n";
        // The whole table is scanned once per section, so keys keep their table order within it.
        for (int i = 0; i < CLanguageStrings::kCount; ++i)
            if (strings.GetSection(i) == section)
                text += strings.GetKey(i) + "=" + strings.GetText(i) + "\n";
        text += "\n";
    }
    return win32::ToTextMode(text);
}

}  // namespace

std::string StandInFile(const std::string& name) {
    // Case is ignored, as Windows does for file names.
    if (world::EqualsNoCase(name, provision::kEnglishFile))
        return EnglishLanguageFile();
    return win32::ToTextMode(name +
                             " is not built yet: this placeholder stands in its place until it "
                             "is, and the next provision copies the built file.\n");
}

}  // namespace vl::vlworld
