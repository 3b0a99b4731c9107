// One language's texts of the forms and the reply mail: 74 entries addressed by index, each with
// its INI section and key, starting out as the built-in English defaults.
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"

#include <array>

class CWinApp;

class CLanguageStrings : public CObject {
public:
    static constexpr int kCount = 74;
    // The language index of ENGLISH in CLanguageSet, the default and the fallback.
    static constexpr int kEnglish = 12;

    CLanguageStrings();

    // Reads the file at path through the application's profile functions. TRUE when the file
    // exists, whatever was found in it; FALSE, with nothing changed, when it does not. An entry
    // that is missing or empty keeps its text and is named in the missing-entry report.
    BOOL ReadIni(const CString& path, CWinApp& app);
    // Copies the language index, the texts and the missing-entry report.
    virtual void CopyFrom(const CLanguageStrings& other);

    // An index outside 0-73 gives the empty string.
    const CString& GetText(int index) const;
    const CString& GetSection(int index) const;
    const CString& GetKey(int index) const;
    // An index outside 0-73 changes nothing.
    void SetText(int index, const CString& text);

    int GetLanguageIndex() const { return m_languageIndex; }
    void SetLanguageIndex(int languageIndex) { m_languageIndex = languageIndex; }
    // Empty unless the last ReadIni missed entries.
    const CString& GetMissingReport() const { return m_missingReport; }

private:
    int m_languageIndex = kEnglish;
    std::array<CString, kCount> m_texts;
    CString m_missingReport;
};
