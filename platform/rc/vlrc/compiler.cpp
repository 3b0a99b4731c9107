// Compiling one script.
#include "compiler.h"

#include "predefined_names.h"
#include "preprocessor.h"
#include "rc/resource_blob.h"
#include "script_parser.h"

namespace vl::rc {

// Builds the blob by letting the parser pull its tokens through the preprocessor. Macros must
// exist before the script is read: built-in names go in first, so a command-line definition of the
// same name replaces them.
CompileResult Compile(const CompileOptions& options) {
    Preprocessor preprocessor(options.includeDirs);
    DefinePredefinedNames(preprocessor);
    for (const auto& define : options.defines) {
        preprocessor.DefineFromCommandLine(define);
    }
    preprocessor.Open(options.script);
    ScriptParser parser(preprocessor);
    std::vector<BlobEntry> entries = parser.Parse();

    CompileResult result;
    result.blob = WriteResourceBlob(entries);
    // Asked for after Parse, because an included file is recorded when its #include is reached.
    result.dependencies = preprocessor.Files();
    result.dependencies.insert(result.dependencies.end(), parser.DataFiles().begin(),
                               parser.DataFiles().end());
    return result;
}

}  // namespace vl::rc
