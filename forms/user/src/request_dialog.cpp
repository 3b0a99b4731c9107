// The request dialog.
#include "request_dialog.h"

#include "request_form.h"
#include "user_resources.h"

#include <com/ptr.h>
#include <forms/language_texts.h>
#include <library/caption_accelerator.h>
#include <library/error_text.h>
#include <mapi/mapi.h>
#include <mfc/data_exchange.h>
#include <mfc/list_controls.h>
#include <mfc/message_box.h>
#include <mfc/wait_cursor.h>
#include <mfc/win_app.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/sync.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace vl::forms {

namespace {

// Runs the request dialog: it shows one form's slots on tabbed pages, lets the user edit them and
// hands the result back to the form for sending. ShowForm waits for SetReady, then picks for each
// slot an edit, combo or list control from the slot's rule type, and ShowPage shows those of the
// chosen tab. The manager and the direct reports come from a list or the address book and go to
// the form when picked; the other texts are gathered in OnOK. The helpers before the dialog's
// methods turn addresses into directory entries and back.
constexpr const char* kNone = "(None)";
constexpr const char* kCloseQuestion =
    "Are you sure you want to cancel and loose all the changes ?";

// Accelerator letters of the General page go out in this order, not the slots'.
constexpr std::array<int, 10> kGeneralLabelOrder = {0, 1, 2, 4, 3, 5, 6, 8, 7, 9};

void ShowText(const std::string& text, UINT type = MB_OK) {
    AfxMessageBox(text.c_str(), type);
}

// Holds copies, because the rows that the values are read from are freed before the item is used.
struct ResolvedItem {
    std::vector<BYTE> entryId;
    std::string displayName;
};

// Each item an exact directory name in the global address list, or nullopt where it is none.
std::vector<std::optional<ResolvedItem>> ResolveInGlobalList(
    IMAPISession* session, const std::vector<std::string>& items) {
    // The result has one place per item from the start, so each early return hands back a vector
    // of the right size with nothing resolved, and callers may index it like their own list.
    std::vector<std::optional<ResolvedItem>> resolved(items.size());
    com::Ptr<IAddrBook> book;
    if (!session || FAILED(session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out())))
        return resolved;
    ULONG type = 0;
    com::Ptr<IMAPIContainer> root;
    // An entry id of length 0 opens the root container of the address book, whose hierarchy lists
    // the address lists.
    if (FAILED(book->OpenEntry(0, nullptr, nullptr, 0, &type,
                               reinterpret_cast<LPUNKNOWN*>(root.Out()))))
        return resolved;
    com::Ptr<IMAPITable> hierarchy;
    if (FAILED(root->GetHierarchyTable(0, hierarchy.Out())))
        return resolved;
    LPSRowSet rows = nullptr;
    if (FAILED(HrQueryAllRows(hierarchy.Get(), nullptr, nullptr, nullptr, 0, &rows)))
        return resolved;
    std::vector<BYTE> globalId;
    // Stops at the first list whose display type is DT_GLOBAL. The two properties are looked up by
    // tag, so their order within a row does not matter.
    for (ULONG r = 0; r < rows->cRows && globalId.empty(); ++r) {
        const SRow& row = rows->aRow[r];
        bool global = false;
        const SBinary* id = nullptr;
        for (ULONG v = 0; v < row.cValues; ++v) {
            if (row.lpProps[v].ulPropTag == PR_DISPLAY_TYPE)
                global = row.lpProps[v].Value.l == static_cast<LONG>(DT_GLOBAL);
            else if (row.lpProps[v].ulPropTag == PR_ENTRYID)
                id = &row.lpProps[v].Value.bin;
        }
        // The id is copied out because FreeProws below releases the memory it points into.
        if (global && id)
            globalId.assign(id->lpb, id->lpb + id->cb);
    }
    FreeProws(rows);
    if (globalId.empty())
        return resolved;
    com::Ptr<IMAPIContainer> list;
    if (FAILED(book->OpenEntry(static_cast<ULONG>(globalId.size()),
                               reinterpret_cast<LPENTRYID>(globalId.data()), nullptr,
                               MAPI_BEST_ACCESS, &type, reinterpret_cast<LPUNKNOWN*>(list.Out()))))
        return resolved;
    com::Ptr<IMAPITable> contents;
    if (FAILED(list->GetContentsTable(0, contents.Out())))
        return resolved;
    // SPropTagArray is declared with a single tag, so this struct of the same layout makes room
    // for two and is cast where it is passed.
    struct {
        ULONG cValues;
        ULONG aulPropTag[2];
    } columns = {2, {PR_ENTRYID, PR_DISPLAY_NAME}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The restriction points into this string and into value, so both have to live until the
        // query has returned.
        std::string anr = "EX:" + items[i];
        SPropValue value{};
        value.ulPropTag = PR_ANR;
        value.Value.lpszA = anr.data();
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty = {RELOP_EQ, PR_ANR, &value};
        LPSRowSet matches = nullptr;
        // A failed query leaves only this item unresolved; the others are still looked up.
        if (FAILED(HrQueryAllRows(contents.Get(), reinterpret_cast<LPSPropTagArray>(&columns),
                                  &restriction, nullptr, 0, &matches)))
            continue;
        // The first row with both an id and a name wins. A property that cannot be delivered comes
        // back with an error type in its tag, matches neither comparison and so leaves its pointer
        // null.
        for (ULONG r = 0; r < matches->cRows && !resolved[i]; ++r) {
            const SRow& row = matches->aRow[r];
            const SBinary* id = nullptr;
            const char* name = nullptr;
            for (ULONG v = 0; v < row.cValues; ++v) {
                if (row.lpProps[v].ulPropTag == PR_ENTRYID)
                    id = &row.lpProps[v].Value.bin;
                else if (row.lpProps[v].ulPropTag == PR_DISPLAY_NAME)
                    name = row.lpProps[v].Value.lpszA;
            }
            if (id && name)
                resolved[i] = ResolvedItem{std::vector<BYTE>(id->lpb, id->lpb + id->cb), name};
        }
        FreeProws(matches);
    }
    return resolved;
}

// A recipient list of the resolved items (PR_ENTRYID, PR_DISPLAY_NAME, PR_RECIPIENT_TYPE),
// freed with FreePadrlist; nullptr when there is none.
LPADRLIST RecipientList(const std::vector<std::optional<ResolvedItem>>& items) {
    // Counts only the resolved items, since the list is allocated in one piece for exactly that
    // many entries.
    ULONG count = static_cast<ULONG>(std::count_if(
        items.begin(), items.end(), [](const auto& item) { return item.has_value(); }));
    if (count == 0)
        return nullptr;
    LPADRLIST list = nullptr;
    if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(count), reinterpret_cast<LPVOID*>(&list))))
        return nullptr;
    // The count starts at 0 and grows with each finished entry, so FreePadrlist never meets an
    // entry that was not filled in, even when the loop stops early.
    list->cEntries = 0;
    for (const auto& item : items) {
        if (!item)
            continue;
        // Each entry gets a property block of its own, because FreePadrlist frees the blocks one
        // by one. The id and the name are allocated with MAPIAllocateMore against that block and
        // go with it.
        LPSPropValue values = nullptr;
        if (FAILED(MAPIAllocateBuffer(3 * sizeof(SPropValue), reinterpret_cast<LPVOID*>(&values))))
            break;
        LPVOID id = nullptr;
        LPVOID name = nullptr;
        MAPIAllocateMore(static_cast<ULONG>(item->entryId.size()), values, &id);
        MAPIAllocateMore(static_cast<ULONG>(item->displayName.size() + 1), values, &name);
        std::copy(item->entryId.begin(), item->entryId.end(), static_cast<BYTE*>(id));
        std::copy(item->displayName.c_str(),
                  item->displayName.c_str() + item->displayName.size() + 1,
                  static_cast<char*>(name));
        values[0] = {};
        values[0].ulPropTag = PR_ENTRYID;
        values[0].Value.bin = {static_cast<ULONG>(item->entryId.size()), static_cast<LPBYTE>(id)};
        values[1] = {};
        values[1].ulPropTag = PR_DISPLAY_NAME;
        values[1].Value.lpszA = static_cast<LPSTR>(name);
        values[2] = {};
        values[2].ulPropTag = PR_RECIPIENT_TYPE;
        values[2].Value.l = MAPI_TO;
        list->aEntries[list->cEntries++] = {0, 3, values};
    }
    return list;
}

// The picked entry's display name and address, read from the entry itself.
bool ReadPickedEntry(IAddrBook* book, const ADRENTRY& entry, std::string& name,
                     std::string& address) {
    // Cleared first, so that a caller who reuses its strings finds no earlier entry in them when
    // opening or reading fails.
    name.clear();
    address.clear();
    const SBinary* id = nullptr;
    for (ULONG v = 0; v < entry.cValues; ++v)
        if (entry.rgPropVals[v].ulPropTag == PR_ENTRYID)
            id = &entry.rgPropVals[v].Value.bin;
    if (!id)
        return false;
    ULONG type = 0;
    com::Ptr<IMAPIProp> opened;
    // With MAPI_DEFERRED_ERRORS the open may succeed although the entry cannot be reached; the
    // error then shows in GetProps.
    if (FAILED(book->OpenEntry(id->cb, reinterpret_cast<LPENTRYID>(id->lpb), nullptr,
                               MAPI_DEFERRED_ERRORS, &type,
                               reinterpret_cast<LPUNKNOWN*>(opened.Out()))))
        return false;
    struct {
        ULONG cValues;
        ULONG aulPropTag[2];
    } tags = {2, {PR_DISPLAY_NAME, PR_EMAIL_ADDRESS}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // A property that is missing gives a warning, which FAILED lets through. Its tag then carries
    // the error type, so the string stays empty and the function returns false.
    if (FAILED(opened->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values)))
        return false;
    for (ULONG v = 0; v < count; ++v) {
        if (values[v].ulPropTag == PR_DISPLAY_NAME)
            name = values[v].Value.lpszA;
        else if (values[v].ulPropTag == PR_EMAIL_ADDRESS)
            address = values[v].Value.lpszA;
    }
    MAPIFreeBuffer(values);
    return !name.empty() && !address.empty();
}

// Equal lengths are checked first because std::equal takes its second range to be as long as the
// first. The casts keep characters above 127 from reaching tolower as negative values.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

BEGIN_MESSAGE_MAP(CRequestDialog, CDialog)
ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelp)
ON_BN_CLICKED(IDC_SELECT_MANAGER, OnSelectManager)
ON_BN_CLICKED(IDC_CLEAR_MANAGER, OnClearManager)
ON_BN_CLICKED(IDC_SELECT_REPORTS, OnSelectDirectReports)
ON_CBN_SELCHANGE(IDC_LIST_BASE + kManagerSlot, OnManagerChange)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CRequestDialog::CRequestDialog()
    : CDialog(IDD_REQUEST), m_ready(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

// The mask edits are detached first, while their windows still exist, so that no window is left
// calling into a destroyed object. The working window is owned by this dialog and goes before it.
CRequestDialog::~CRequestDialog() {
    for (auto& edit : m_maskEdits) {
        if (edit && edit->GetSafeHwnd())
            edit->UnsubclassWindow();
    }
    if (m_working.GetSafeHwnd())
        m_working.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_ready)
        CloseHandle(m_ready);
}

BOOL CRequestDialog::Create() {
    return CDialog::Create(IDD_REQUEST, nullptr);
}

void CRequestDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TABS, m_tabs);
}

// Runs inside Create. The working window stays up from here until ShowForm has the first page on
// screen or gives up.
BOOL CRequestDialog::OnInitDialog() {
    if (m_working.Create(IDD_WORKING, this)) {
        m_working.SetDlgItemText(IDC_WORKING_TEXT, LanguageText(m_texts, "WorkingMessage").c_str());
        m_working.CenterWindow();
        m_working.SetWindowText(LanguageText(m_texts, "UserFormDisplay").c_str());
        m_working.ShowWindow(SW_SHOW);
    }
    // Runs DoDataExchange, which attaches m_tabs to its control; ShowForm cannot fill the tabs
    // before that.
    UpdateData(FALSE);
    return TRUE;
}

// The event is created as manual-reset and unset, so one call lets the waiting ShowForm go on and
// later ones pass without waiting.
void CRequestDialog::SetReady() {
    SetEvent(m_ready);
}

// Picks the one control that stands for a slot under its present rule type. An ordinary slot 5
// gives IDC_EDIT_BASE + 5 for types 0 and 1, IDC_COMBO_BASE + 5 for 2 and 3, and IDC_LIST_BASE + 5
// for 4. The manager slot uses its list for every type but 0, and the direct reports always use
// the edit. The result is -1 for a slot out of range, without a type or with an unknown one. A
// SetType call on m_rules therefore changes which control the other methods reach.
int CRequestDialog::ControlIdFor(int slot) const {
    int type = 0;
    if (slot < 0 || slot >= kSlotCount || !m_rules.GetType(slot, type))
        return -1;
    if (slot == kManagerSlot)
        return type != 0 ? IDC_LIST_BASE + slot : IDC_EDIT_BASE + slot;
    if (slot == kDirectReportsSlot)
        return IDC_EDIT_BASE + slot;
    switch (type) {
        case 0:
        case 1:
            return IDC_EDIT_BASE + slot;
        case 2:
        case 3:
            return IDC_COMBO_BASE + slot;
        case 4:
            return IDC_LIST_BASE + slot;
        default:
            return -1;
    }
}

// Gives an empty string for a slot that has no control.
std::string CRequestDialog::ControlText(int slot) const {
    CString text;
    int id = ControlIdFor(slot);
    if (id >= 0)
        GetDlgItemText(id, text);
    return std::string(text);
}

// Returns the place in the form's choices, not the row in the combo box, which is one higher
// because of the "(None)" row. Without a form or a match it is -1, so adding 1 lands on "(None)".
int CRequestDialog::ManagerChoiceIndex(const std::string& address) const {
    if (!m_form)
        return -1;
    const std::vector<std::string>& choices = m_form->ManagerChoices();
    auto found = std::find(choices.begin(), choices.end(), address);
    return found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
}

void CRequestDialog::FillManagerChoices(CComboBox& combo, const CStringList& items) {
    std::vector<std::string> texts;
    for (POSITION position = items.GetHeadPosition(); position;)
        texts.emplace_back(items.GetNext(position));
    std::vector<std::optional<ResolvedItem>> resolved =
        ResolveInGlobalList(m_form->GetSession(), texts);
    // The choices keep the addresses while the combo box shows the names. Both grow together and
    // unresolved items are left out of both, so choices[0] belongs to row 1. ManagerChoiceIndex
    // and OnManagerChange count on this.
    std::vector<std::string>& choices = m_form->ManagerChoices();
    choices.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!resolved[i])
            continue;
        choices.push_back(texts[i]);
        combo.AddString(resolved[i]->displayName.c_str());
    }
}

BOOL CRequestDialog::ShowForm(CRequestForm& form) {
    // Blocks without a time limit until SetReady has been called, so that call must come earlier
    // or from another thread.
    WaitForSingleObject(m_ready, INFINITE);
    m_form = &form;
    // A dialog already on screen only comes to the front; its controls are not filled again, so
    // what the user has typed stays.
    if (IsWindowVisible()) {
        BringWindowToTop();
        return TRUE;
    }
    BOOL result = TRUE;
    SetWindowText(LanguageText(m_texts, "UserFormDisplay").c_str());
    SetDlgItemText(IDC_HELP_BUTTON, LanguageText(m_texts, "HelpButton").c_str());
    SetDlgItemText(IDOK, LanguageText(m_texts, "SendButton").c_str());
    SetDlgItemText(IDCANCEL, LanguageText(m_texts, "CancelButton").c_str());
    SetDlgItemText(IDC_CLEAR_MANAGER, LanguageText(m_texts, "ClearButton").c_str());

    struct Group {
        const char* key;
        int first;
        int last;
    };
    // The slot ranges include both ends and together cover slots 0 to 29 without a gap.
    const Group groups[kPageCount] = {{"GeneralTab", 0, 9},
                                      {"PhoneTab", 10, 17},
                                      {"CustomTab", 18, 27},
                                      {"OrganizationTab", 28, 29}};
    m_tabs.DeleteAllItems();
    m_pageCount = 0;
    for (const Group& group : groups) {
        bool any = false;
        // A slot counts as soon as its mode is not 0, so a mode 2 slot brings up its page even if
        // this user turns out not to be on its list.
        for (int slot = group.first; slot <= group.last; ++slot)
            any = any || form.GetChangeMode(slot) != 0;
        if (!any)
            continue;
        std::string title = LanguageText(m_texts, group.key);
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        if (m_tabs.InsertItem(m_pageCount, &item) < 0) {
            ShowText("Could not create this forms window.\n" +
                     library::Win32ErrorText(GetLastError()));
            m_working.ShowWindow(SW_HIDE);
            return FALSE;
        }
        // Tabs are numbered without gaps, so the slot range is stored per tab. If no phone slot
        // can be changed, tab 1 is the custom page and holds 18 to 27.
        m_first[m_pageCount] = group.first;
        m_last[m_pageCount] = group.last;
        ++m_pageCount;
    }

    // A slot may have a control under each of the three bases. All are hidden here because
    // ShowPage touches only the one that fits the present type.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int base : {IDC_EDIT_BASE, IDC_COMBO_BASE, IDC_LIST_BASE})
            if (CWnd* control = GetDlgItem(base + slot))
                control->ShowWindow(SW_HIDE);
    }
    for (int id : {IDC_SELECT_MANAGER, IDC_CLEAR_MANAGER, IDC_SELECT_REPORTS})
        if (CWnd* button = GetDlgItem(id))
            button->ShowWindow(SW_HIDE);
    // Puts the tab control behind its sibling controls, so that it does not cover the fields lying
    // on it.
    m_tabs.SetWindowPos(&wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    m_managerChangeable = false;
    m_directReportsChangeable = false;
    for (int slot = 0; slot < kSlotCount && result; ++slot) {
        int mode = form.GetChangeMode(slot);
        bool changeable = mode != 0;
        // Mode 2 opens the slot only to users named in its list. The address has to match an entry
        // exactly, and the search ends at the first match.
        if (mode == 2) {
            CStringList list;
            m_userLists.GetList(slot, list);
            changeable = false;
            for (POSITION position = list.GetHeadPosition(); position && !changeable;)
                changeable = std::string(list.GetNext(position)) == form.GetEmailAddress();
        }
        const std::string& current = form.GetCurrentValue(slot);
        if (!changeable) {
            SetDlgItemText(IDC_EDIT_BASE + slot, current.c_str());
            SendDlgItemMessage(IDC_EDIT_BASE + slot, EM_SETREADONLY, TRUE, 0);
            // Type 0 makes ControlIdFor answer with the edit just filled. It has to be set before
            // ControlText reads the slot, and ShowPage later relies on it too.
            m_rules.SetType(slot, 0);
            m_shownAtStart[slot] = ControlText(slot);
            continue;
        }
        int type = 0;
        CStringList items;
        CString mask;
        m_rules.GetRule(slot, type, items, mask);
        if (slot == kManagerSlot) {
            m_managerChangeable = true;
            // A masked edit makes no sense for picking a manager, so type 1 becomes the list. Type
            // 0 stays an edit that is filled through the buttons.
            if (type == 1)
                type = 4;
            m_rules.SetType(slot, type);
        } else if (slot == kDirectReportsSlot) {
            m_directReportsChangeable = true;
            type = 0;
            // The changed type is written back because ControlIdFor reads it from m_rules and not
            // from the local variable.
            m_rules.SetType(slot, type);
        }
        int id = ControlIdFor(slot);
        if (id < 0) {
            result = FALSE;
            break;
        }
        CWnd* control = GetDlgItem(id);
        if (type == 1 && control) {
            // The object is kept in a member because the subclassed window calls into it for as
            // long as it stays attached.
            m_maskEdits[slot] = std::make_unique<CMaskEdit>();
            m_maskEdits[slot]->SubclassWindow(control->GetSafeHwnd());
            m_maskEdits[slot]->SetMask(mask);
        }
        if (type >= 2 && type <= 4) {
            auto* combo = static_cast<CComboBox*>(control);
            combo->ResetContent();
            if (slot == kManagerSlot) {
                combo->AddString(kNone);
                FillManagerChoices(*combo, items);
            } else {
                for (POSITION position = items.GetHeadPosition(); position;)
                    combo->AddString(items.GetNext(position));
            }
            if (type == 3) {
                // The mask belongs on the edit field inside the combo box, which is its child
                // window, not on the combo box itself.
                CWnd* field = combo->GetWindow(GW_CHILD);
                if (field) {
                    m_maskEdits[slot] = std::make_unique<CMaskEdit>();
                    m_maskEdits[slot]->SubclassWindow(field->GetSafeHwnd());
                    m_maskEdits[slot]->SetMask(mask);
                }
            }
        }
        if (type == 4 && slot == kManagerSlot) {
            auto* combo = static_cast<CComboBox*>(control);
            // An address at place 2 of the choices selects row 3; one that is not among them gives
            // -1 + 1 = 0, the "(None)" row.
            int selection = ManagerChoiceIndex(form.GetCurrentManager()) + 1;
            combo->SetCurSel(selection);
            if (selection > 0) {
                CString name;
                combo->GetLBText(selection, name);
                // Only the name changes here: the form keeps its new manager's address and takes
                // the name shown in the directory.
                form.SetNewManager(form.GetNewManager(), std::string(name));
            }
        } else if (type == 4) {
            // Searches from the top for the first item that begins with the value. Without a match
            // nothing is selected, and the text noted below is then not the current value.
            static_cast<CComboBox*>(control)->SelectString(-1, current.c_str());
        } else if (control) {
            control->SetWindowText(current.c_str());
        }
        // Read back after filling, so it holds what the control really shows. OnOK compares
        // against this to tell an edit by the user from a value that the control changed.
        m_shownAtStart[slot] = ControlText(slot);
    }
    if (!result) {
        m_working.ShowWindow(SW_HIDE);
        return FALSE;
    }

    struct LabelGroup {
        int reference;
        std::vector<int> slots;
    };
    std::vector<int> general(kGeneralLabelOrder.begin(), kGeneralLabelOrder.end());
    std::vector<int> phone = {10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<int> custom = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    // Each group shares one accelerator object, so the organization labels 28 and 29 are handled
    // in the same run as the custom ones.
    const LabelGroup labelGroups[] = {
        {IDC_LABEL_BASE + 0, general}, {IDC_LABEL_BASE + 10, phone}, {IDC_LABEL_BASE + 28, custom}};
    for (const LabelGroup& group : labelGroups) {
        library::CCaptionAccelerator accelerator(GetDlgItem(group.reference));
        for (int slot : group.slots) {
            CString label(LanguageText(m_texts, SlotLabelKey(slot)));
            accelerator.AssignAccelerator(label);
            SetDlgItemText(IDC_LABEL_BASE + slot, label);
        }
    }

    CenterWindow();
    ShowWindow(SW_SHOW);
    // Selecting a tab from code sends no TCN_SELCHANGE, so the page has to be shown by hand. With
    // no tabs at all GetCurSel gives -1, which ShowPage accepts.
    m_tabs.SetCurSel(0);
    ShowPage(m_tabs.GetCurSel());
    m_working.ShowWindow(SW_HIDE);
    return TRUE;
}

// Hides everything that is not on the page and then shows what is.
void CRequestDialog::ShowPage(int page) {
    bool valid = page >= 0 && page < m_pageCount;
    // For an invalid page the range is empty, as first lies above last, so the loop below skips no
    // slot and hides them all.
    int first = valid ? m_first[page] : kSlotCount;
    int last = valid ? m_last[page] : -1;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slot >= first && slot <= last)
            continue;
        if (CWnd* label = GetDlgItem(IDC_LABEL_BASE + slot))
            label->ShowWindow(SW_HIDE);
        int id = ControlIdFor(slot);
        if (CWnd* control = id >= 0 ? GetDlgItem(id) : nullptr)
            control->ShowWindow(SW_HIDE);
    }
    for (int id : {IDC_SELECT_MANAGER, IDC_CLEAR_MANAGER, IDC_SELECT_REPORTS})
        if (CWnd* button = GetDlgItem(id))
            button->ShowWindow(SW_HIDE);
    // Without any page (nothing may be changed) the dialog shows only its buttons.
    if (!valid)
        return;
    for (int slot = first; slot <= last; ++slot) {
        if (CWnd* label = GetDlgItem(IDC_LABEL_BASE + slot))
            label->ShowWindow(SW_SHOW);
        int id = ControlIdFor(slot);
        if (id < 0) {
            ShowText("Failed to retrieve control ID.");
            continue;
        }
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_SHOW);
    }
    // The buttons belong to the page that begins with the manager slot. Select and Clear appear
    // only beside the plain edit, since the list has its own names and a "(None)" row.
    if (first == kManagerSlot) {
        int type = 0;
        m_rules.GetType(kManagerSlot, type);
        if (m_managerChangeable && type == 0) {
            GetDlgItem(IDC_SELECT_MANAGER)->ShowWindow(SW_SHOW);
            GetDlgItem(IDC_CLEAR_MANAGER)->ShowWindow(SW_SHOW);
        }
        if (m_directReportsChangeable)
            GetDlgItem(IDC_SELECT_REPORTS)->ShowWindow(SW_SHOW);
    }
}

BOOL CRequestDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // The notification comes after the selection has moved, so GetCurSel already names the new
    // page.
    if (header && header->idFrom == IDC_TABS && header->code == TCN_SELCHANGE)
        ShowPage(m_tabs.GetCurSel());
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CRequestDialog::OnClearManager() {
    if (m_form)
        m_form->SetNewManager("", "");
    SetDlgItemText(IDC_EDIT_BASE + kManagerSlot, "");
}

// Runs when the user picks a row and once more from OnOK. Row 0 clears the manager; row n stands
// for choices[n - 1].
void CRequestDialog::OnManagerChange() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LIST_BASE + kManagerSlot));
    if (!m_form || !combo)
        return;
    int selection = combo->GetCurSel();
    if (selection < 0)
        return;
    if (selection == 0) {
        m_form->SetNewManager("", "");
        return;
    }
    const std::vector<std::string>& choices = m_form->ManagerChoices();
    // Guards the index below in case the box has more rows than there are choices.
    if (selection - 1 >= static_cast<int>(choices.size()))
        return;
    const std::string& address = choices[selection - 1];
    if (address == m_form->GetEmailAddress()) {
        ShowText(LanguageText(m_texts, "DifferentManager"));
        // Users cannot be their own manager, so the box goes back to the manager last accepted, or
        // to "(None)" if that one is not listed. SetCurSel sends no change message, so this
        // handler is not entered again.
        combo->SetCurSel(ManagerChoiceIndex(m_form->GetNewManager()) + 1);
        return;
    }
    CString name;
    combo->GetLBText(selection, name);
    m_form->SetNewManager(address, std::string(name));
}

void CRequestDialog::OnSelectManager() {
    if (!m_form || !m_form->GetSession())
        return;
    com::Ptr<IAddrBook> book;
    HRESULT hr = m_form->GetSession()->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr)) {
        ShowText("Could not open the address book.\n" + library::MapiErrorText(hr));
        return;
    }
    std::string caption = "Select Manager";
    // The address book opens again after a refused pick. The loop ends when a pick is taken, the
    // user cancels or the call fails.
    for (;;) {
        ADRPARM parameters{};
        parameters.ulFlags = DIALOG_MODAL | ADDRESS_ONE | AB_SELECTONLY | AB_RESOLVE;
        parameters.lpszCaption = caption.data();
        ULONG_PTR window = reinterpret_cast<ULONG_PTR>(GetSafeHwnd());
        LPADRLIST list = nullptr;
        hr = book->Address(&window, &parameters, &list);
        if (hr == MAPI_E_USER_CANCEL)
            return;
        if (FAILED(hr)) {
            // Any other failure would only come again: the command ends here.
            ShowText("Could not open the address book.\n" + library::MapiErrorText(hr));
            return;
        }
        std::string name;
        std::string address;
        if (list && list->cEntries > 0)
            ReadPickedEntry(book.Get(), list->aEntries[0], name, address);
        // The name and address were copied into strings above, so the list can go before they are
        // used.
        if (list)
            FreePadrlist(list);
        if (!address.empty() && address == m_form->GetEmailAddress()) {
            ShowText(LanguageText(m_texts, "DifferentManager"));
            continue;
        }
        m_form->SetNewManager(address, name);
        SetDlgItemText(IDC_EDIT_BASE + kManagerSlot, name.c_str());
        return;
    }
}

void CRequestDialog::OnSelectDirectReports() {
    if (!m_form || !m_form->GetSession())
        return;
    com::Ptr<IAddrBook> book;
    HRESULT hr = m_form->GetSession()->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr)) {
        ShowText("Could not open the address book.\n" + library::MapiErrorText(hr));
        return;
    }
    std::string caption = "Select Notification Recipients";
    std::string wellTitle = "Recipients";
    // Begins with the reports chosen so far, and after a refusal holds the refused selection, so
    // the user can correct it instead of starting over.
    std::vector<std::string> start = m_form->GetNewDirectReports();
    for (;;) {
        ADRPARM parameters{};
        parameters.ulFlags = DIALOG_MODAL | AB_SELECTONLY | AB_RESOLVE;
        parameters.lpszCaption = caption.data();
        parameters.cDestFields = 1;
        LPSTR titles[1] = {wellTitle.data()};
        parameters.lppszDestTitles = titles;
        ULONG_PTR window = reinterpret_cast<ULONG_PTR>(GetSafeHwnd());
        // Built anew on each round because the previous list has been freed. Addresses that the
        // global list does not resolve are missing from the preselection.
        LPADRLIST list = RecipientList(ResolveInGlobalList(m_form->GetSession(), start));
        hr = book->Address(&window, &parameters, &list);
        if (FAILED(hr)) {
            // The list went in filled, so it has to be freed on cancel and failure as well.
            if (list)
                FreePadrlist(list);
            if (hr != MAPI_E_USER_CANCEL)
                ShowText("Could not open the address book.\n" + library::MapiErrorText(hr));
            return;
        }
        std::vector<std::string> addresses;
        std::string text;
        for (ULONG e = 0; list && e < list->cEntries; ++e) {
            std::string name;
            std::string address;
            if (!ReadPickedEntry(book.Get(), list->aEntries[e], name, address))
                continue;
            // Addresses differing only in case count as one person: after "/cn=ann", a picked
            // "/CN=ANN" is skipped together with its name, so the text and the addresses stay in
            // step.
            if (std::any_of(addresses.begin(), addresses.end(), [&](const std::string& taken) {
                    return EqualIgnoringCase(taken, address);
                }))
                continue;
            // The separator goes before every name after the first one taken.
            if (!addresses.empty())
                text += ",";
            addresses.push_back(address);
            text += name;
        }
        if (list)
            FreePadrlist(list);
        if (std::find(addresses.begin(), addresses.end(), m_form->GetEmailAddress()) !=
            addresses.end()) {
            ShowText(LanguageText(m_texts, "DifferentReportingPerson"));
            // One match with the user's own address sends the whole selection back to the address
            // book; nothing reaches the form until a round passes.
            start = addresses;
            continue;
        }
        // The form gets the addresses together with the joined names, while the edit shows only
        // the names.
        m_form->SetNewDirectReports(addresses, text);
        SetDlgItemText(IDC_EDIT_BASE + kDirectReportsSlot, text.c_str());
        return;
    }
}

void CRequestDialog::OnOK() {
    if (!m_form)
        return;
    HRESULT hr = S_OK;
    {
        // The block ends the wait cursor before the message box below appears.
        CWaitCursor wait;
        for (int slot = 0; slot < kTextSlotCount; ++slot) {
            std::string text = ControlText(slot);
            // A control the user left as it was filled asks for no change, also where a mask
            // or a restricted choice could not show the current value.
            m_form->SetNewValue(
                slot, text == m_shownAtStart[slot] ? m_form->GetCurrentValue(slot) : text);
        }
        // Takes over the row selected now, because a row set from code in ShowForm has sent no
        // change message.
        OnManagerChange();
        hr = m_form->SendRequest(m_texts.GetLanguageIndex());
    }
    // After a failed send the dialog stays open with its contents, so the user can try again.
    if (FAILED(hr))
        return;
    ShowText(LanguageText(m_texts, "FormSent"), MB_ICONINFORMATION);
    m_form->ShutdownForm(0);
}

// With a form attached the form does the closing; without one there is only the dialog's own loop
// to end.
void CRequestDialog::OnCancel() {
    if (m_form)
        m_form->ShutdownForm(0);
    else
        EndModalLoop(IDCANCEL);
}

// Only closing the window asks first. The Cancel button reaches OnCancel directly and gives up the
// changes without a question.
void CRequestDialog::OnClose() {
    if (AfxMessageBox(kCloseQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        OnCancel();
}

void CRequestDialog::OnHelp() {
    AfxGetApp()->WinHelp(0, HELP_CONTENTS);
}

}  // namespace vl::forms
