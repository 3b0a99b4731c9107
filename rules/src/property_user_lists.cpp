// The per-property user lists and their file.
#include "rules/property_user_lists.h"

#include "ini_rewrite.h"
#include "non_empty_strings.h"
#include "rule_files.h"

using vl::rules::IsPropertySlot;

CPropertyUserLists::CPropertyUserLists() {
    for (int slot = 0; slot < vl::rules::kPropertySlotCount; ++slot)
        m_slots[slot].sectionName = vl::rules::PropertySlotSectionName(slot);
}

bool CPropertyUserLists::GetList(int index, CStringList& list) const {
    if (!IsPropertySlot(index))
        return false;
    vl::rules::CopyNonEmptyStrings(m_slots[index].users, list);
    return true;
}

bool CPropertyUserLists::SetList(int index, const CStringList& list) {
    if (!IsPropertySlot(index))
        return false;
    vl::rules::CopyNonEmptyStrings(list, m_slots[index].users);
    return true;
}

CString CPropertyUserLists::FilePath(const CString& serverOrPath, bool fullPath) {
    return fullPath ? serverOrPath : vl::rules::ProductFolderFile(serverOrPath, "UserLists.INI");
}

// Every slot keeps its section, an empty one when nobody is listed, so that the file names all
// 30 properties; a deleted section leaves no stale user behind.
bool CPropertyUserLists::WriteIni(const CString& serverOrPath, bool fullPath) const {
    vl::rules::IniRewrite file(FilePath(serverOrPath, fullPath), "VLU");
    for (const Slot& slot : m_slots) {
        file.DeleteSection(slot.sectionName);
        if (slot.users.IsEmpty())
            file.WriteEmptySection(slot.sectionName, "User1");
        vl::rules::WriteNumberedValues(file, slot.sectionName, "User%d", slot.users);
    }
    return file.Commit();
}

bool CPropertyUserLists::ReadIni(const CString& serverOrPath, bool fullPath) {
    CString path = FilePath(serverOrPath, fullPath);
    for (Slot& slot : m_slots) {
        slot.users.RemoveAll();
        vl::rules::ReadNumberedValues(path, slot.sectionName, "User%d", slot.users);
    }
    return true;
}
