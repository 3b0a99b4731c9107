// Command-line arguments of vlworld: positional words and "--name value" options.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::vlworld {

// A usage error: printed as a sentence, exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // Options listed in flags take no value; "--" ends option parsing.
    Arguments(std::vector<std::string> words, const std::vector<std::string>& flags);

    const std::vector<std::string>& Positional() const { return m_positional; }
    const std::vector<std::string>& AfterDashes() const { return m_afterDashes; }
    std::string Word(std::size_t index, const char* what) const;
    std::optional<std::string> Option(const std::string& name) const;
    std::string Required(const std::string& name) const;
    bool Flag(const std::string& name) const;
    // Fails with a clear sentence for options that no command of this kind knows.
    void AllowOnly(const std::vector<std::string>& names) const;

private:
    std::vector<std::string> m_positional;
    std::vector<std::string> m_afterDashes;
    std::map<std::string, std::string> m_options;
};

}  // namespace vl::vlworld
