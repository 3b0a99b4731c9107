// The property rules and their sections in a language file.
#include "rules/property_rules.h"

#include "ini_rewrite.h"
#include "non_empty_strings.h"
#include "rule_files.h"

#include "win32/profile.h"

using vl::rules::IsPropertySlot;

// Each slot's section name is set once here and no other method changes it. SetRule and ReadIni
// replace only type, mask and items, so a slot keeps its section for as long as the object lives.
CPropertyRules::CPropertyRules() {
    for (int slot = 0; slot < vl::rules::kPropertySlotCount; ++slot)
        m_slots[slot].sectionName = vl::rules::PropertySlotSectionName(slot);
}

bool CPropertyRules::GetRule(int index, int& type, CStringList& items, CString& mask) const {
    if (!IsPropertySlot(index))
        return false;
    const Slot& slot = m_slots[index];
    type = slot.type;
    mask = slot.mask;
    // The stored items hold no empty entry already, so the effect here is to replace whatever the
    // caller's list held.
    vl::rules::CopyNonEmptyStrings(slot.items, items);
    return true;
}

bool CPropertyRules::SetRule(int index, int type, const CStringList& items, const CString& mask) {
    if (!IsPropertySlot(index))
        return false;
    Slot& slot = m_slots[index];
    slot.type = type;
    slot.mask = mask;
    // Empty items must not reach the file, because reading stops at the first empty value: A, an
    // empty item and B, written as Item1 to Item3, would come back as A alone.
    vl::rules::CopyNonEmptyStrings(items, slot.items);
    return true;
}

bool CPropertyRules::GetType(int index, int& type) const {
    if (!IsPropertySlot(index))
        return false;
    type = m_slots[index].type;
    return true;
}

bool CPropertyRules::SetType(int index, int type) {
    if (!IsPropertySlot(index))
        return false;
    m_slots[index].type = type;
    return true;
}

CString CPropertyRules::FilePath(const CString& serverOrPath, const CString& language,
                                 bool fullPath) {
    return fullPath ? serverOrPath : vl::rules::ProductFolderFile(serverOrPath, language + ".INI");
}

// Each section is deleted before it is written, so an item that was removed leaves no key.
bool CPropertyRules::WriteIni(const CString& serverOrPath, const CString& language,
                              bool fullPath) const {
    vl::rules::IniRewrite file(FilePath(serverOrPath, language, fullPath), "VLR");
    // No write is checked in this loop. IniRewrite remembers the first failure and skips the
    // writes after it, and Commit then returns false without replacing the file.
    for (const Slot& slot : m_slots) {
        file.DeleteSection(slot.sectionName);
        CString type;
        type.Format("%d", slot.type);
        file.WriteValue(slot.sectionName, "Type", type);
        file.WriteValue(slot.sectionName, "Mask", vl::rules::ProfileValueText(slot.mask));
        vl::rules::WriteNumberedValues(file, slot.sectionName, "Item%d", slot.items);
    }
    return file.Commit();
}

bool CPropertyRules::ReadIni(const CString& serverOrPath, const CString& language, bool fullPath) {
    CString path = FilePath(serverOrPath, language, fullPath);
    for (Slot& slot : m_slots) {
        slot.type = static_cast<int>(GetPrivateProfileInt(slot.sectionName, "Type", 0, path));
        slot.mask = vl::rules::ReadProfileText(path, slot.sectionName, "Mask");
        // ReadNumberedValues only appends, so without this a second read would put the file's
        // items behind the old ones.
        slot.items.RemoveAll();
        vl::rules::ReadNumberedValues(path, slot.sectionName, "Item%d", slot.items);
    }
    return true;
}
