// Who may change each property when its change permission names selected users: per property
// slot the users' e-mail addresses, kept for all languages in the user-list file.
#pragma once

#include "rules/property_slots.h"

#include "mfc/cstring.h"
#include "mfc/string_list.h"

#include <array>

class CPropertyUserLists {
public:
    // 30 empty lists.
    CPropertyUserLists();

    // False for an index outside 0 to 29, the caller's list untouched; otherwise it is emptied
    // and gets the slot's entries.
    bool GetList(int index, CStringList& list) const;
    // False for an index outside 0 to 29, nothing changed. Empty entries are dropped.
    bool SetList(int index, const CStringList& list);

    // The file is serverOrPath itself when fullPath is set, otherwise "UserLists.INI" in the
    // product folder of that server's share. False when the file could not be written; it is
    // then as it was.
    bool WriteIni(const CString& serverOrPath, bool fullPath) const;
    // Replaces every list by the file's; a missing or unreadable file gives empty lists.
    // Always true.
    bool ReadIni(const CString& serverOrPath, bool fullPath);

private:
    struct Slot {
        CStringList users;
        CString sectionName;
    };

    static CString FilePath(const CString& serverOrPath, bool fullPath);

    std::array<Slot, vl::rules::kPropertySlotCount> m_slots;
};
