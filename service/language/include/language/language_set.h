// The 48 languages the system knows, by upper-case name and Windows primary language
// identifier, and the text tables loaded for some of them, with English as the fallback.
#pragma once

#include "language/language_strings.h"

#include "mfc/cstring.h"
#include "mfc/object.h"

#include <memory>
#include <vector>

class CWinApp;

class CLanguageSet : public CObject {
public:
    static constexpr int kLanguageCount = 48;

    CLanguageSet();

    // Reads folder + name + ".INI" (folder ends in a backslash) into a new table, which is kept
    // only when the file exists. Returns that file's missing-entry report: empty when every entry
    // was found, when the file does not exist, or for an index outside 0-47.
    CString LoadLanguage(const CString& folder, int languageIndex, CWinApp& app);
    // Adds a table of English defaults unless an English table is held.
    void EnsureEnglish();

    // Case-sensitive; -1 for a name that is not one of the 48.
    int IndexOfName(const CString& name) const;
    // An identifier whose low 16 bits are 0 gives ENGLISH; one that is not among the 48 gives -1.
    int IndexOfLanguageId(DWORD languageId) const;
    // The empty string for an index outside 0-47.
    CString NameOf(int languageIndex) const;

    // The first English table, or nullptr.
    const CLanguageStrings* GetEnglishStrings() const;
    // nullptr for a name (identifier) that is not one of the 48; the English table, or nullptr,
    // for a language without a table of its own.
    const CLanguageStrings* GetStringsByName(const CString& name) const;
    const CLanguageStrings* GetStringsByLanguageId(DWORD languageId) const;

    int GetLanguageCount() const { return kLanguageCount; }
    int GetStringsCount() const { return static_cast<int>(m_tables.size()); }
    // The empty string for a position outside the tables.
    CString GetStringsLanguageName(int position) const;

private:
    const CLanguageStrings* StringsOfIndex(int languageIndex) const;

    std::vector<std::unique_ptr<CLanguageStrings>> m_tables;
};
