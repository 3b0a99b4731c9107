// Naming, reading and value texts of the rule files.
#include "rule_files.h"

#include "win32/profile.h"

namespace vl::rules {

namespace {

constexpr DWORD kValueBufferSize = 1024;

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

bool IsQuote(char ch) {
    return ch == '"' || ch == '\'';
}

}  // namespace

CString ProductFolderFile(const CString& server, const CString& fileName) {
    return "\\\\" + server + "\\ADD-INS\\VLADMIN\\I386\\" + fileName;
}

CString ReadProfileText(const CString& path, const char* section, const char* key) {
    char buffer[kValueBufferSize];
    // The returned length leaves out the terminating null, so the string gets just the characters
    // read; a longer value is cut to fit the buffer.
    DWORD length = GetPrivateProfileString(section, key, "", buffer, kValueBufferSize, path);
    return CString(buffer, static_cast<int>(length));
}

void ReadNumberedValues(const CString& path, const char* section, const char* keyFormat,
                        CStringList& list) {
    // With Item1, Item2 and Item4 in the section, number 3 reads as empty and the list gets two
    // entries.
    for (int number = 1;; ++number) {
        CString key;
        key.Format(keyFormat, number);
        CString value = ReadProfileText(path, section, key);
        if (value.IsEmpty())
            break;
        list.AddTail(value);
    }
}

void WriteNumberedValues(IniRewrite& file, const char* section, const char* keyFormat,
                         const CStringList& list) {
    int number = 0;
    for (POSITION position = list.GetHeadPosition(); position;) {
        CString key;
        key.Format(keyFormat, ++number);
        file.WriteValue(section, key, ProfileValueText(list.GetNext(position)));
    }
}

CString ProfileValueText(const CString& value) {
    // An empty value reads back as empty without quotes, and front() and back() below need at
    // least one character.
    if (value.IsEmpty())
        return value;
    // The size test keeps out a lone quote character, which is its own front and back but encloses
    // nothing.
    bool enclosed = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    // The reader strips only the outer pair, so 'x' is written as "'x'" and comes back with its
    // single quotes.
    if (IsBlank(value.front()) || IsBlank(value.back()) || enclosed)
        return "\"" + value + "\"";
    return value;
}

}  // namespace vl::rules
