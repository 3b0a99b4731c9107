// The messaging system's address dialog, drawn as a dialog of the class library: the global
// address list on the left and, unless one recipient is asked for, a well per title on the
// right. Scripts drive it by its caption: choose 1101 "<display name>" selects an entry; for a
// single pick OK takes it, otherwise click 1110+n adds it to well n (listed in 1120+n).
#include "mfc/messaging_dialogs.h"
#include "mapi/address_dialog_ui.h"
#include "mapi/error_info.h"
#include "mapi/mapi.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"

#include <com/ptr.h>
#include <rc/styles.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace vl::mfc {

namespace {

constexpr std::size_t kMaxWells = 10;  // the ids of one well kind stay apart from the next

// Holds its own copies of name and identifier, so it outlives the row set it was read from.
struct Entry {
    std::string name;
    vl::mapi::Blob entryId;
};

using vl::mapi::MapiFailure;

// The second argument completes the sentence: "read the address book" becomes "The address dialog
// could not read the address book." Success codes that carry a warning pass.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr))
        throw MapiFailure(hr, std::string("The address dialog could not ") + what + ".");
}

// FreeProws releases the row set together with the properties of its rows, which a plain delete
// would not do.
struct FreeRows {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};
using Rows = std::unique_ptr<SRowSet, FreeRows>;

// Takes the columns by value because the count is put in front of them.
Rows QueryAll(IMAPITable* table, std::vector<ULONG> columns, LPSRestriction restriction) {
    // A tag array is its count followed by the tags.
    columns.insert(columns.begin(), static_cast<ULONG>(columns.size()));
    // Fetched after the insertion, which may move the vector's storage. Two columns now read as 2,
    // PR_DISPLAY_NAME, PR_ENTRYID, the layout of an SPropTagArray. The 0 passed below sets no
    // limit on the rows.
    ULONG* tags = columns.data();
    LPSRowSet rows = nullptr;
    Check(HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(tags), restriction, nullptr, 0,
                         &rows),
          "read the address book");
    return Rows(rows);
}

// No interface id is passed, so the book returns the object's standard interface, and T must be
// that one.
template <typename T>
vl::com::Ptr<T> OpenContainer(IAddrBook* book, const SBinary& id) {
    vl::com::Ptr<T> container;
    ULONG type = 0;
    Check(book->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, MAPI_BEST_ACCESS,
                          &type, reinterpret_cast<LPUNKNOWN*>(container.Out())),
          "open the address list");
    return container;
}

// The global address list's entries, found as every caller finds them: the row of the root
// container's hierarchy whose display type is DT_GLOBAL.
std::vector<Entry> GlobalAddressList(IAddrBook* book) {
    if (!book)
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The address dialog has no address book.");
    // An empty entry identifier stands for the root container of the address book.
    vl::com::Ptr<IABContainer> root = OpenContainer<IABContainer>(book, SBinary{0, nullptr});
    vl::com::Ptr<IMAPITable> hierarchy;
    Check(root->GetHierarchyTable(0, hierarchy.Out()), "read the address lists");
    // The restriction only points to this value, so it must live until the query below has run.
    SPropValue global{};
    global.ulPropTag = PR_DISPLAY_TYPE;
    global.Value.l = static_cast<LONG>(DT_GLOBAL);
    SRestriction isGlobal{};
    isGlobal.rt = RES_PROPERTY;
    isGlobal.res.resProperty = {RELOP_EQ, PR_DISPLAY_TYPE, &global};
    Rows lists = QueryAll(hierarchy.Get(), {PR_ENTRYID}, &isGlobal);
    if (!lists || lists->cRows == 0)
        throw MapiFailure(MAPI_E_NOT_FOUND, "The address book has no global address list.");
    // The first match is taken. PR_ENTRYID was the only column asked for, so it is property 0. Its
    // bytes belong to lists, which must stay alive during this call.
    vl::com::Ptr<IABContainer> gal =
        OpenContainer<IABContainer>(book, lists->aRow[0].lpProps[0].Value.bin);
    vl::com::Ptr<IMAPITable> contents;
    Check(gal->GetContentsTable(0, contents.Out()), "read the global address list");
    Rows rows = QueryAll(contents.Get(), {PR_DISPLAY_NAME, PR_ENTRYID}, nullptr);
    std::vector<Entry> entries;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        const SPropValue* values = rows->aRow[i].lpProps;
        // MAPI returns the columns in the order asked for, and marks a missing one by changing the
        // type part of its tag, so comparing the whole tag detects it.
        if (values[0].ulPropTag != PR_DISPLAY_NAME || values[1].ulPropTag != PR_ENTRYID)
            continue;  // a row without a name or identifier cannot be shown or picked
        const SBinary& id = values[1].Value.bin;
        // The identifier is copied byte by byte because the row set is freed when this function
        // returns.
        entries.push_back({values[0].Value.lpszA, vl::mapi::Blob(id.lpb, id.lpb + id.cb)});
    }
    return entries;
}

// The well an initial entry starts in: by its recipient type (To, Cc, Bcc in well order), else
// the first.
std::size_t InitialWell(const std::vector<vl::mapi::Property>& values, std::size_t wells) {
    for (const vl::mapi::Property& value : values)
        if (value.tag == PR_RECIPIENT_TYPE) {
            // MAPI_TO is 1, so To, Cc and Bcc give 0, 1 and 2. A type below MAPI_TO turns into a
            // huge unsigned number and, like Cc in a dialog with one well, lands in well 0.
            auto well = static_cast<std::size_t>(std::get<LONG>(value.value) - MAPI_TO);
            return well < wells ? well : 0;
        }
    return 0;
}

// Positions and sizes are dialog units, which scale with the dialog's font, and are narrowed to
// the template's 16 bits.
vl::rc::DialogControl Control(const char* className, const std::string& text, int id, int x, int y,
                              int cx, int cy, DWORD style) {
    vl::rc::DialogControl control;
    control.className = className;
    control.text = text;
    control.id = id;
    control.x = static_cast<std::int16_t>(x);
    control.y = static_cast<std::int16_t>(y);
    control.cx = static_cast<std::int16_t>(cx);
    control.cy = static_cast<std::int16_t>(cy);
    control.style = WS_CHILD | WS_VISIBLE | style;
    return control;
}

vl::rc::DialogTemplate AddressTemplate(const vl::mapi::AddressDialogRequest& request) {
    constexpr int kWellHeight = 40;
    const int wells = static_cast<int>(request.wellTitles.size());
    // Makes the address list end level with the last well: three wells give 3 * 40 - 4 = 116. Two
    // would give only 76, so the minimum of 100 applies.
    const int listHeight = std::max(100, wells * kWellHeight - 4);
    vl::rc::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // Without wells the right-hand column is dropped and the dialog is narrower.
    dialog.cx = wells ? 300 : 160;
    dialog.cy = listHeight + 46;
    dialog.caption = request.caption;
    dialog.font = vl::rc::DialogFont{8, "MS Sans Serif"};
    // The order matters: the label's mnemonic moves the focus to the control after it, and Tab
    // follows the template's order. The list has no sort style, so its rows keep the order of
    // m_entries, which Selected depends on.
    dialog.controls = {
        Control("STATIC", "&Name:", -1, 7, 7, 100, 8, SS_LEFT),
        Control("LISTBOX", "", kAddressListId, 7, 18, 146, listHeight,
                LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP),
    };
    for (int well = 0; well < wells; ++well) {
        int y = 18 + well * kWellHeight;
        // Button and list of a well use the same offset from their first ids, which lets OnCommand
        // get the well from the button's id alone.
        dialog.controls.push_back(Control("BUTTON", request.wellTitles[well] + " ->",
                                          kFirstWellButtonId + well, 160, y, 50, 14,
                                          BS_PUSHBUTTON | WS_TABSTOP));
        dialog.controls.push_back(Control("LISTBOX", "", kFirstWellListId + well, 214, y, 79,
                                          kWellHeight - 4, WS_BORDER | WS_VSCROLL | WS_TABSTOP));
    }
    // Placed from the right and bottom edges: at width 300, OK spans 186 to 236 and Cancel starts
    // at 243.
    dialog.controls.push_back(Control("BUTTON", "OK", IDOK, dialog.cx - 114, dialog.cy - 21, 50, 14,
                                      BS_DEFPUSHBUTTON | WS_TABSTOP));
    dialog.controls.push_back(Control("BUTTON", "Cancel", IDCANCEL, dialog.cx - 57, dialog.cy - 21,
                                      50, 14, BS_PUSHBUTTON | WS_TABSTOP));
    return dialog;
}

// Collects picks in m_picks and mirrors each one in its well's list box. The lists are for display
// only; the result comes from m_picks, which remains after the window has closed.
class AddressBookDialog : public CDialog {
public:
    AddressBookDialog(const vl::mapi::AddressDialogRequest& request, std::vector<Entry> entries)
        : m_request(request), m_entries(std::move(entries)) {
        InitModalIndirect(AddressTemplate(request), CWnd::FromHandle(request.parent));
        for (const std::vector<vl::mapi::Property>& values : request.initial) {
            // The properties may come in any order, and those that are absent leave their field
            // empty.
            Entry entry;
            for (const vl::mapi::Property& value : values) {
                if (value.tag == PR_DISPLAY_NAME)
                    entry.name = value.AsString();
                else if (value.tag == PR_ENTRYID)
                    entry.entryId = value.AsBinary();
            }
            // An entry the caller has not resolved has nothing to hand back as a pick.
            if (!entry.entryId.empty() && !request.wellTitles.empty())
                m_picks.push_back(
                    {std::move(entry), InitialWell(values, request.wellTitles.size())});
        }
    }

    BOOL OnInitDialog() override {
        // The base class goes first, and the lists are filled only now because their controls do
        // not exist while the constructor runs.
        CDialog::OnInitDialog();
        CListBox* list = EntryList();
        for (const Entry& entry : m_entries)
            list->AddString(entry.name.c_str());
        list->SetCurSel(0);
        for (const auto& [entry, well] : m_picks)
            WellList(well)->AddString(entry.name.c_str());
        return TRUE;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Any id below the first well button wraps to a huge unsigned value, so the single
        // comparison with the number of wells rejects ids on both sides of the range.
        auto well = static_cast<std::size_t>(LOWORD(wParam) - kFirstWellButtonId);
        if (HIWORD(wParam) == BN_CLICKED && well < m_request.wellTitles.size()) {
            // With nothing selected the click does nothing but still counts as handled. The
            // pointer leads into m_entries, so growing m_picks does not disturb it. Adding an
            // entry twice gives two picks.
            if (const Entry* entry = Selected()) {
                m_picks.push_back({*entry, well});
                WellList(well)->AddString(entry->name.c_str());
            }
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    void OnOK() override {
        // In single-pick mode OK without a selection keeps the dialog open. With wells, OK is
        // accepted even when no one has been added.
        if (m_request.wellTitles.empty()) {
            const Entry* entry = Selected();
            if (!entry)
                return;
            m_picks = {{*entry, 0}};
        }
        EndDialog(IDOK);
    }

    // Gives back identifiers and well numbers in the order they were added, with the initial
    // entries first.
    std::vector<vl::mapi::AddressPick> Picks() const {
        std::vector<vl::mapi::AddressPick> picks;
        for (const auto& [entry, well] : m_picks)
            picks.push_back({entry.entryId, well});
        return picks;
    }

private:
    CListBox* EntryList() { return static_cast<CListBox*>(GetDlgItem(kAddressListId)); }
    CListBox* WellList(std::size_t well) {
        return static_cast<CListBox*>(GetDlgItem(kFirstWellListId + static_cast<int>(well)));
    }
    // The row number is used directly as an index into m_entries. No selection, as in an empty
    // list, is a negative number and gives null.
    const Entry* Selected() {
        int selected = EntryList()->GetCurSel();
        if (selected < 0 || static_cast<std::size_t>(selected) >= m_entries.size())
            return nullptr;
        return &m_entries[selected];
    }

    // A reference, not a copy: the request must outlive the dialog, as it does in
    // ShowAddressDialog.
    const vl::mapi::AddressDialogRequest& m_request;
    std::vector<Entry> m_entries;
    std::vector<std::pair<Entry, std::size_t>> m_picks;
};

}  // namespace

std::optional<std::vector<vl::mapi::AddressPick>> ShowAddressDialog(
    const vl::mapi::AddressDialogRequest& request) {
    if (request.wellTitles.size() > kMaxWells)
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The address dialog has too many wells.");
    // Read before the dialog shows, so a failing address book fails the call, not the loop.
    AddressBookDialog dialog(request, GlobalAddressList(request.addressBook));
    // Cancelling returns nullopt, which differs from an empty list: that one means OK was pressed
    // with all wells empty.
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return dialog.Picks();
}

}  // namespace vl::mfc
