// Writes the English language file of the distribution from the language table that the
// service, the forms and the language manager carry, so the shipped file never drifts from it.
#include <language/language_strings.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// A profile reader drops blanks around a value and one pair of quotes around it, so such a
// value is quoted to come back as it stands.
std::string ProfileValue(const std::string& text) {
    bool needsQuotes = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                         text.front() == '"' || text.front() == '\'');
    return needsQuotes ? "\"" + text + "\"" : text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vl_english_ini FILE\n";
        return 2;
    }
    CLanguageStrings strings;
    std::string text;
    for (const char* section : {"FORM", "REPLY MESSAGE"}) {
        text += std::string("[") + section + "]\r\n";
        for (int i = 0; i < CLanguageStrings::kCount; ++i) {
            if (std::string(strings.GetSection(i)) != section)
                continue;
            std::string value = static_cast<const char*>(strings.GetText(i));
            if (value.find_first_of("\r\n") != std::string::npos) {
                std::cerr << "vl_english_ini: the text " << strings.GetKey(i)
                          << " has a line end, which a language file cannot hold\n";
                return 1;
            }
            text += std::string(strings.GetKey(i)) + "=" + ProfileValue(value) + "\r\n";
        }
        text += "\r\n";
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "vl_english_ini: could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
