/*
 * Sorts a command line's words into positional words, named options and the words after a bare
 * "--". The constructor does all the sorting in one pass; afterwards the const methods only look
 * things up, answering bad input with UsageError or, for an optional value, with nullopt.
 */
#include "arguments.h"

#include <algorithm>

namespace vl::vlworld {

Arguments::Arguments(std::vector<std::string> words, const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            // The rest is kept unparsed, so in "a -- --b" the word "--b" lands here and not among
            // the options.
            m_afterDashes.assign(words.begin() + static_cast<long>(i) + 1, words.end());
            return;
        }
        if (word.rfind("--", 0) == 0 && word.size() > 2) {
            std::string name = word.substr(2);
            if (auto eq = name.find('='); eq != std::string::npos) {
                // The name ends at the first "=", so "--match=a=b" stores "a=b" under "match".
                m_options[name.substr(0, eq)] = name.substr(eq + 1);
            } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                m_options[name] = "";
            } else {
                if (i + 1 >= words.size())
                    throw UsageError("The option --" + name + " needs a value.");
                // The next word is taken whatever it looks like, and ++i keeps it from being
                // sorted a second time.
                m_options[name] = words[++i];
            }
            continue;
        }
        m_positional.push_back(word);
    }
}

std::string Arguments::Word(std::size_t index, const char* what) const {
    if (index >= m_positional.size())
        throw UsageError(std::string("Missing ") + what + ".");
    return m_positional[index];
}

std::optional<std::string> Arguments::Option(const std::string& name) const {
    auto it = m_options.find(name);
    if (it == m_options.end())
        return std::nullopt;
    return it->second;
}

std::string Arguments::Required(const std::string& name) const {
    auto value = Option(name);
    if (!value)
        throw UsageError("The option --" + name + " is required.");
    return *value;
}

bool Arguments::Flag(const std::string& name) const {
    return m_options.count(name) != 0;
}

void Arguments::AllowOnly(const std::vector<std::string>& names) const {
    for (const auto& [name, value] : m_options)
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw UsageError("Unknown option --" + name + ".");
}

}  // namespace vl::vlworld
