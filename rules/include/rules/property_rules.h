// How users enter each property in the request form: per property slot an input type, a mask
// and a choice list, kept per language in the rule sections of that language's file.
#pragma once

#include "rules/property_slots.h"

#include "mfc/cstring.h"
#include "mfc/string_list.h"

#include <array>

class CPropertyRules {
public:
    // Every slot: type 0 (full edit), no choice items, an empty mask.
    CPropertyRules();

    // False for an index outside 0 to 29, the outputs untouched. The caller's list is emptied
    // and gets the slot's items.
    bool GetRule(int index, int& type, CStringList& items, CString& mask) const;
    // False for an index outside 0 to 29, nothing changed. Empty items are dropped.
    bool SetRule(int index, int type, const CStringList& items, const CString& mask);
    bool GetType(int index, int& type) const;
    bool SetType(int index, int type);

    // The file is serverOrPath itself when fullPath is set (language unused), otherwise the
    // language's file in the product folder of that server's share. Other sections of the file
    // stay as they are. False when the file could not be written; it is then as it was.
    bool WriteIni(const CString& serverOrPath, const CString& language, bool fullPath) const;
    // Replaces every rule by the file's; a missing or unreadable file gives the defaults.
    // Always true.
    bool ReadIni(const CString& serverOrPath, const CString& language, bool fullPath);

private:
    struct Slot {
        int type = 0;
        CStringList items;
        CString sectionName;
        CString mask;
    };

    static CString FilePath(const CString& serverOrPath, const CString& language, bool fullPath);

    std::array<Slot, vl::rules::kPropertySlotCount> m_slots;
};
