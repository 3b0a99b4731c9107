// The language names with their identifiers, and the loaded text tables.
#include "language/language_set.h"

namespace {

struct Language {
    const char* name;
    WORD id;  // the Windows primary language identifier (LANG_ value)
};

// The position of a name is its language index everywhere in the system, and the list is in
// alphabetical order because the language dialog shows it sorted.
constexpr Language kLanguages[CLanguageSet::kLanguageCount] = {
    {"AFRIKAANS", 0x36},  {"ALBANIAN", 0x1C},   {"ARABIC", 0x01},     {"BASQUE", 0x2D},
    {"BELARUSIAN", 0x23}, {"BULGARIAN", 0x02},  {"CATALAN", 0x03},    {"CHINESE", 0x04},
    {"CROATIAN", 0x1A},   {"CZECH", 0x05},      {"DANISH", 0x06},     {"DUTCH", 0x13},
    {"ENGLISH", 0x09},    {"ESTONIAN", 0x25},   {"FAEROESE", 0x38},   {"FARSI", 0x29},
    {"FINNISH", 0x0B},    {"FRENCH", 0x0C},     {"GERMAN", 0x07},     {"GREEK", 0x08},
    {"HEBREW", 0x0D},     {"HINDI", 0x39},      {"HUNGARIAN", 0x0E},  {"ICELANDIC", 0x0F},
    {"INDONESIAN", 0x21}, {"ITALIAN", 0x10},    {"JAPANESE", 0x11},   {"KOREAN", 0x12},
    {"LATVIAN", 0x26},    {"LITHUANIAN", 0x27}, {"MACEDONIAN", 0x2F}, {"MALAY", 0x3E},
    {"NEUTRAL", 0x00},    {"NORWEGIAN", 0x14},  {"POLISH", 0x15},     {"PORTUGUESE", 0x16},
    {"ROMANIAN", 0x18},   {"RUSSIAN", 0x19},    {"SERBIAN", 0x1A},    {"SLOVAK", 0x1B},
    {"SLOVENIAN", 0x24},  {"SPANISH", 0x0A},    {"SWAHILI", 0x41},    {"SWEDISH", 0x1D},
    {"THAI", 0x1E},       {"TURKISH", 0x1F},    {"UKRAINIAN", 0x22},  {"VIETNAMESE", 0x2A},
};

bool IsLanguage(int languageIndex) {
    return languageIndex >= 0 && languageIndex < CLanguageSet::kLanguageCount;
}

}  // namespace

CLanguageSet::CLanguageSet() = default;

CString CLanguageSet::LoadLanguage(const CString& folder, int languageIndex, CWinApp& app) {
    // Without a name the file would be folder + ".INI", and the table would carry an index that
    // names no language.
    if (!IsLanguage(languageIndex))
        return CString();
    auto table = std::make_unique<CLanguageStrings>();
    if (!table->ReadIni(folder + kLanguages[languageIndex].name + ".INI", app))
        return CString();
    table->SetLanguageIndex(languageIndex);
    CString report = table->GetMissingReport();
    m_tables.push_back(std::move(table));
    return report;
}

void CLanguageSet::EnsureEnglish() {
    if (GetEnglishStrings())
        return;
    m_tables.push_back(std::make_unique<CLanguageStrings>());
}

int CLanguageSet::IndexOfName(const CString& name) const {
    for (int i = 0; i < kLanguageCount; ++i)
        if (name == kLanguages[i].name)
            return i;
    return -1;
}

int CLanguageSet::IndexOfLanguageId(DWORD languageId) const {
    // A host whose language is unknown reports 0, which must not pick NEUTRAL's file.
    if ((languageId & 0xFFFF) == 0)
        return CLanguageStrings::kEnglish;
    for (int i = 0; i < kLanguageCount; ++i)
        if (languageId == kLanguages[i].id)
            return i;
    return -1;
}

CString CLanguageSet::NameOf(int languageIndex) const {
    return IsLanguage(languageIndex) ? CString(kLanguages[languageIndex].name) : CString();
}

const CLanguageStrings* CLanguageSet::GetEnglishStrings() const {
    for (const auto& table : m_tables)
        if (table->GetLanguageIndex() == CLanguageStrings::kEnglish)
            return table.get();
    return nullptr;
}

const CLanguageStrings* CLanguageSet::GetStringsByName(const CString& name) const {
    return StringsOfIndex(IndexOfName(name));
}

const CLanguageStrings* CLanguageSet::GetStringsByLanguageId(DWORD languageId) const {
    return StringsOfIndex(IndexOfLanguageId(languageId));
}

CString CLanguageSet::GetStringsLanguageName(int position) const {
    if (position < 0 || position >= GetStringsCount())
        return CString();
    return NameOf(m_tables[position]->GetLanguageIndex());
}

const CLanguageStrings* CLanguageSet::StringsOfIndex(int languageIndex) const {
    if (languageIndex == -1)
        return nullptr;
    for (const auto& table : m_tables)
        if (table->GetLanguageIndex() == languageIndex)
            return table.get();
    return GetEnglishStrings();
}
