// vlrc: compiles a resource script into a resource blob, and optionally writes the assembler
// file that places the blob into a module's ".vlrsrc" section and a make-style dependency file.
#include "compiler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Runs one compilation from the command line. It reads the options, calls Compile once, and then
// writes the blob, the optional assembler file and the optional dependency file, in that order,
// through WriteFile. The first failing step ends the run, so later outputs are left as they were.
// The exit code is 2 for a command line it cannot use and 1 for a failed compilation or write;
// messages go to standard error.
constexpr const char* kUsage =
    "usage: vlrc [-I dir]... [-D name[=value]]... [--depfile file] [--asm file] -o blob "
    "script.rc\n";

// Writes through a temporary file, so a failed run never leaves a half-written output.
bool WriteFile(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path temporary = path;
    // The temporary file lies beside the target, so the rename does not have to cross file
    // systems.
    temporary += ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!stream) {
            std::cerr << "vlrc: cannot write " << temporary.string() << "\n";
            return false;
        }
    }
    std::error_code error;
    // With an error code the call reports failure through it instead of throwing, and the message
    // can name the target.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::cerr << "vlrc: cannot write " << path.string() << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

std::string MakeEscaped(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') {
            escaped += '\\';
        }
        if (c == '$') {
            escaped += '$';
        }
        escaped += c;
    }
    return escaped;
}

// Escapes a path for the quoted string of the .incbin line, where a bare quote would end the
// string.
std::string AsmEscaped(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

int main(int argc, char** argv) {
    vl::rc::CompileOptions options;
    std::filesystem::path output;
    std::filesystem::path depfile;
    std::filesystem::path asmFile;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Finds an option's value either attached, as in -Idir, or in the next argument. It
        // captures i by reference, so taking the next argument also makes the loop skip it.
        auto value = [&](std::string_view option) -> std::string {
            if (arg.size() > option.size()) {
                return std::string(arg.substr(option.size()));
            }
            if (i + 1 >= argc) {
                std::cerr << "vlrc: " << option << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg.starts_with("-I")) {
            options.includeDirs.emplace_back(value("-I"));
        } else if (arg.starts_with("-D")) {
            options.defines.push_back(value("-D"));
        } else if (arg == "-o") {
            output = value("-o");
        } else if (arg == "--depfile") {
            depfile = value("--depfile");
        } else if (arg == "--asm") {
            asmFile = value("--asm");
        } else if (!arg.starts_with("-") && options.script.empty()) {
            options.script = arg;
        } else {
            std::cerr << "vlrc: unexpected argument " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (options.script.empty() || output.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    vl::rc::CompileResult result;
    try {
        result = vl::rc::Compile(options);
    } catch (const vl::rc::CompileError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << options.script.string() << ": " << error.what() << "\n";
        return 1;
    }

    std::string_view blob(reinterpret_cast<const char*>(result.blob.data()), result.blob.size());
    if (!WriteFile(output, blob)) {
        return 1;
    }
    if (!asmFile.empty()) {
        // Absolute, so the assembler finds the blob whatever folder it runs in. The "a" flag makes
        // the section part of the loaded image, and the .note.GNU-stack section marks the object
        // as not needing an executable stack.
        std::string text = "\t.section .vlrsrc,\"a\"\n\t.balign 16\n\t.incbin \"" +
                           AsmEscaped(std::filesystem::absolute(output).string()) +
                           "\"\n\t.section .note.GNU-stack,\"\",%progbits\n";
        if (!WriteFile(asmFile, text)) {
            return 1;
        }
    }
    if (!depfile.empty()) {
        std::string text = MakeEscaped(std::filesystem::absolute(output).string());
        // The assembler file becomes a second target of the same rule, so a changed dependency
        // makes both outputs stale.
        if (!asmFile.empty()) {
            text += " " + MakeEscaped(std::filesystem::absolute(asmFile).string());
        }
        text += ":";
        for (const auto& dependency : result.dependencies) {
            // The backslash and line break continue the rule, giving one dependency per line.
            text += " \\\n  " +
                    MakeEscaped(std::filesystem::absolute(dependency).lexically_normal().string());
        }
        text += "\n";
        if (!WriteFile(depfile, text)) {
            return 1;
        }
    }
    return 0;
}
