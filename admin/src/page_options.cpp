// The Options page: the settings record by position, the rule dialogs of the five groups, the
// authorizer's pick, the reminder, and the two share files written on Apply.
#include "page_options.h"

#include "admin_state.h"
#include "resource.h"
#include "waiting_dialog.h"

#include <library/address_book.h>
#include <mapi/property_tags.h>
#include <mfc/data_exchange.h>
#include <mfc/message_box.h>
#include <mfc/module_state.h>
#include <mfc/win_app.h>
#include <mfc/window_api.h>
#include <remote/language_dialog.h>
#include <rules/rule_groups.h>
#include <win32/html_help.h>
#include <win32/module.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vl::admin::AdminConnection;

// The length of the record. Positions are fixed: ReadValues, StoreValues and kSettingsTypes must
// agree on what each index holds.
constexpr ULONG kSettingsValueCount = 9;

// The groups' controls: check box and "Advanced..." button, in the order of the rule groups.
struct GroupControls {
    int check;
    int advanced;
};
// Indexed by the same group number as vl::rules::kRuleGroups, so a change of order there must be
// made here as well.
constexpr GroupControls kGroups[vl::rules::kRuleGroupCount] = {
    {IDC_POSTAL, IDC_POSTAL_ADVANCED},
    {IDC_COMPANY, IDC_COMPANY_ADVANCED},
    {IDC_PHONE, IDC_PHONE_ADVANCED},
    {IDC_CUSTOM, IDC_CUSTOM_ADVANCED},
    {IDC_ORGANIZATION, IDC_ORGANIZATION_ADVANCED},
};

// The types the page writes at each position of the record.
constexpr ULONG kSettingsTypes[kSettingsValueCount] = {PT_STRING8, PT_BOOLEAN, PT_STRING8,
                                                       PT_STRING8, PT_STRING8, PT_BOOLEAN,
                                                       PT_BOOLEAN, PT_LONG,    PT_BOOLEAN};

// The language manager takes each value up to the first blank, unquoted: a value it could not
// take back whole is never put on its command line.
bool FitsCommandLine(std::string_view value, bool isServer) {
    // "ENGLISH" fits; a value with a blank in it or an empty one does not. Reading the bytes as
    // unsigned lets those of 0x80 and above pass, so UTF-8 text is not refused as control
    // characters. A server name may additionally hold no comma or slash of either kind.
    if (value.empty())
        return false;
    for (unsigned char c : value)
        if (c <= 0x20 || c == 0x7F || c == '"' || (isServer && (c == ',' || c == '\\' || c == '/')))
            return false;
    return true;
}

}  // namespace

// The empty objects made here keep the pointers valid until OnInitDialog replaces them for the
// object being shown.
CPageOptions::CPageOptions()
    : CPageAdminExt(IDD_OPTIONS, IDS_OPTIONS_TITLE, "VLDATA"),
      m_server(std::make_unique<vl::library::CExchServer>()),
      m_rules(std::make_unique<CPropertyRules>()),
      m_userLists(std::make_unique<CPropertyUserLists>()),
      m_language("ENGLISH") {}

// Serves both directions of UpdateData. The DDX calls move values between controls and members;
// the group boxes are only written, because their state is computed from m_modes, and OnGroupCheck
// is what takes a click back into m_modes.
void CPageOptions::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AUTHORIZER, m_authorizerName);
    DDX_Check(pDX, IDC_AUTHORIZE, m_authorizationRequired);
    DDX_Check(pDX, IDC_MANAGER_AUTHORIZES, m_managerAuthorizes);
    DDX_Check(pDX, IDC_HIDE_USER_FORMS, m_hideUserForms);
    DDX_Text(pDX, IDC_REMINDER, m_reminderDays);
    DDX_Text(pDX, IDC_LANGUAGE_NAME, m_language);
    // Runs after the exchange, so the controls follow the current value of the check box in both
    // directions.
    for (int id : {IDC_USER_LABEL, IDC_AUTHORIZER, IDC_CHANGE_AUTHORIZER, IDC_MANAGER_AUTHORIZES})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(m_authorizationRequired != 0);
    for (int group = 0; group < vl::rules::kRuleGroupCount; ++group) {
        // State 2 shows as undetermined, any other nonzero state as checked and 0 as cleared.
        const int state = vl::rules::GroupCheckState(group, m_modes);
        CheckDlgButton(kGroups[group].check, state == 2 ? BST_INDETERMINATE
                                             : state    ? BST_CHECKED
                                                        : BST_UNCHECKED);
    }
}

// Writing the reminder's text raises EN_CHANGE, which OnReminderChange would take for typing. The
// previous flag is restored instead of cleared, so that a call from OnInitDialog does not end its
// suppression early.
void CPageOptions::UpdateControls() {
    const bool updating = m_updating;
    m_updating = true;
    UpdateData(FALSE);
    m_updating = updating;
}

// The order matters: the base reads the section, then the members are filled from it or from
// defaults, then the server is set up, then the language is asked for, and only then are the rules
// and user lists read, since they need the server's name and the rules also the language.
BOOL CPageOptions::OnInitDialog() {
    // The controls are filled below; their change notifications are not the administrator's.
    m_updating = true;
    CPageAdminExt::OnInitDialog();
    AfxGetApp()->m_pszAppName = "KS Vellora";

    // The page object is reused for each sheet, so everything left from the object shown before is
    // cleared, even when the new record cannot be read.
    m_modes.fill(0);
    m_authorizationRequired = m_managerAuthorizes = m_hideUserForms = 0;
    m_authorizerName = m_authorizerAddress = m_authorizerAddressType = "";
    m_reminderDays = 0;
    m_changeMarker = FALSE;
    m_hasValues = false;

    // Three outcomes are kept apart: no record gives defaults that can be saved, a failed read
    // leaves m_hasValues false so that Apply refuses, and a record with values is shown.
    if (SUCCEEDED(m_openLoad) && ValueCount() == 0) {
        // The object has no settings record yet (or an empty one): the page offers the
        // defaults and the administrator's Apply writes them; opening the page writes nothing.
        SPropValue defaults[kSettingsValueCount] = {};
        // ReadValues takes one character for each property slot, so the slots covered by this
        // string start with mode 1. The arrays are static and not const because lpszA is a pointer
        // to writable text; CreateProps copies them.
        static char allUsers[] = "111111111111111111111111111111";
        static char empty[] = "";
        for (ULONG i = 0; i < kSettingsValueCount; ++i) {
            // Just the type is given; CreateProps adds the identifier. StoreValues compares types
            // alone, so it later accepts this record and updates it in place.
            defaults[i].ulPropTag = kSettingsTypes[i];
            if (kSettingsTypes[i] == PT_STRING8)
                defaults[i].Value.lpszA = i == 0 ? allUsers : empty;
        }
        if (SUCCEEDED(CreateProps(kSettingsValueCount, defaults)))
            m_hasValues = ReadValues();
    } else if (FAILED(m_openLoad)) {
        ShowMessage(
            "The settings could not be read from the directory. Nothing is saved from "
            "this page until they can be read.",
            nullptr, MB_OK | MB_ICONSTOP);
    } else {
        m_hasValues = ReadValues();
    }

    LoadServer();

    CDlgLanguage language;
    language.DoModal();
    m_language = language.m_language.IsEmpty() ? CString("ENGLISH") : language.m_language;

    // New objects even when no server is known, so the rules and lists of an earlier object cannot
    // be carried over to this one.
    m_rules = std::make_unique<CPropertyRules>();
    m_userLists = std::make_unique<CPropertyUserLists>();
    const CString server(m_server->GetMachineName().c_str());
    if (!server.IsEmpty()) {
        m_rules->ReadIni(server, m_language, false);
        m_userLists->ReadIni(server, false);
    }

    // The low word is the upper limit and the high word the lower one: 0 to 365, the same range
    // that Apply checks.
    SendDlgItemMessage(IDC_REMINDER_SPIN, UDM_SETRANGE, 0, MAKELPARAM(365, 0));
    // Filled while m_updating is still set, so opening the page is not taken for a change of the
    // reminder. The flag is lowered last.
    UpdateControls();
    m_updating = false;
    return TRUE;
}

// Copies the record into the members behind the controls. A position of another type reads as
// empty, zero or false through the getters; false is returned just for a record with no values at
// all.
bool CPageOptions::ReadValues() {
    if (ValueCount() == 0)
        return false;
    // A permission string that is short, missing or holds another character leaves the
    // property unchangeable: never more rights than the record gives.
    const char* modes = GetString(0);
    // Each slot takes its own character: "12x" gives modes 1, 2 and 0, and 0 for every slot after
    // them.
    const std::size_t length = modes ? std::strlen(modes) : 0;
    for (int i = 0; i < vl::rules::kPropertySlotCount; ++i) {
        const char c = static_cast<std::size_t>(i) < length ? modes[i] : '0';
        m_modes[i] = c >= '0' && c <= '2' ? c - '0' : 0;
    }
    m_authorizationRequired = GetBool(1) ? 1 : 0;
    m_authorizerName = GetString(2) ? GetString(2) : "";
    m_authorizerAddress = GetString(3) ? GetString(3) : "";
    m_authorizerAddressType = GetString(4) ? GetString(4) : "";
    m_hideUserForms = GetBool(5) ? 1 : 0;
    m_managerAuthorizes = GetBool(6) ? 1 : 0;
    // GetLong gives -1 for a missing value, which becomes 0 here. A number above 365 is kept and
    // shown; Apply refuses it until it is changed.
    const LONG reminder = GetLong(7);
    m_reminderDays = reminder < 0 ? 0 : static_cast<int>(reminder);
    // Kept as read, because StoreValues writes the opposite value.
    m_changeMarker = GetBool(8);
    return true;
}

// Starts with a new server object, so no name or attribute list of an earlier object remains. With
// an empty server name it stops there; ProductFolder then returns an empty path and Apply refuses
// to save.
void CPageOptions::LoadServer() {
    m_server = std::make_unique<vl::library::CExchServer>();
    // The object's own home server: the directory API's default server may be another site's.
    const std::string& name = vl::admin::ObjectInfo().serverName;
    if (name.empty()) {
        ShowMessage(
            "The server of this object is not known: its rules and user lists cannot be "
            "read or written.",
            nullptr, MB_OK | MB_ICONSTOP);
        return;
    }
    m_server->SetMachineName(name);
    if (!m_server->LoadSiteInfo()) {
        ShowMessage(m_server->GetErrorText().c_str());
        // The name is set again so that ProductFolder and the rule files can be used even though
        // the site information could not be loaded.
        m_server->SetMachineName(name);
        return;
    }
    // The attribute names are asked for only once the directory session has started. A failure is
    // reported but does not stop the page: OnAdvanced puts numbers in place of empty names.
    if (!m_server->StartDapi() || !m_server->LoadCustomAttributeNames(false))
        ShowMessage(m_server->GetErrorText().c_str());
    m_server->EndDapi();
}

// For a server MAIL1 the result is \\MAIL1\ADD-INS\VLADMIN\I386. An empty result means that no
// server is known, and callers must test for it before adding a file name.
std::string CPageOptions::ProductFolder() const {
    const std::string& server = m_server->GetMachineName();
    if (server.empty())
        return {};
    return "\\\\" + server + "\\ADD-INS\\VLADMIN\\I386";
}

// Once the record has been shown, a reload leaves the members alone, so changes that are not yet
// applied survive a switch to another page and back.
void CPageOptions::OnDataReloaded() {
    // A page whose record could not be read when it opened shows the record once it can.
    if (!m_hasValues && ValueCount() > 0) {
        m_hasValues = ReadValues();
        UpdateControls();
    }
}

// The group boxes and buttons are found through kGroups, so they need no message-map entries.
// Notifications that match nothing here go on to the base class.
BOOL CPageOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        for (int group = 0; group < vl::rules::kRuleGroupCount; ++group) {
            if (id == kGroups[group].check) {
                OnGroupCheck(group);
                return TRUE;
            }
            if (id == kGroups[group].advanced) {
                OnAdvanced(group);
                return TRUE;
            }
        }
        switch (id) {
            case IDC_AUTHORIZE:
                OnCheckAuthorize();
                return TRUE;
            case IDC_HIDE_USER_FORMS:
                OnCheckHideForms();
                return TRUE;
            case IDC_MANAGER_AUTHORIZES:
                OnCheckManager();
                return TRUE;
            case IDC_CHANGE_AUTHORIZER:
                OnChangeAuthorizer();
                return TRUE;
            case IDC_LANGUAGE_MANAGER:
                OnLanguageManager();
                return TRUE;
        }
    }
    if (code == EN_CHANGE && id == IDC_REMINDER) {
        OnReminderChange();
        return TRUE;
    }
    return CPageAdminExt::OnCommand(wParam, lParam);
}

// A click gives all slots of the group one mode, 0 or 1: a group with first 4 and count 3 sets
// slots 4, 5 and 6. Mixed settings within a group are not made here but through OnAdvanced.
void CPageOptions::OnGroupCheck(int group) {
    const vl::rules::RuleGroup& g = vl::rules::kRuleGroups[group];
    UINT state = IsDlgButtonChecked(kGroups[group].check);
    // The box can step into its undetermined state on a click; that is taken as cleared, so mode 2
    // is never spread over the whole group.
    if (state == BST_INDETERMINATE)
        state = 0;
    for (int slot = g.first; slot < g.first + g.count; ++slot)
        m_modes[slot] = static_cast<int>(state);
    UpdateControls();
    NotifyChanged();
}

// The member is updated from the control before UpdateControls, which writes every member back and
// would otherwise undo the click. It also enables or disables the authorizer's controls. The two
// handlers below work in the same order.
void CPageOptions::OnCheckAuthorize() {
    m_authorizationRequired = IsDlgButtonChecked(IDC_AUTHORIZE) == BST_CHECKED;
    UpdateControls();
    NotifyChanged();
}

void CPageOptions::OnCheckHideForms() {
    m_hideUserForms = IsDlgButtonChecked(IDC_HIDE_USER_FORMS) == BST_CHECKED;
    UpdateControls();
    NotifyChanged();
}

void CPageOptions::OnCheckManager() {
    m_managerAuthorizes = IsDlgButtonChecked(IDC_MANAGER_AUTHORIZES) == BST_CHECKED;
    UpdateControls();
    NotifyChanged();
}

// The dialog gets pointers to the page's own modes, rules and lists, so there is nothing to copy
// back afterwards. customNames is local, so the data must not be kept beyond the call.
void CPageOptions::OnAdvanced(int group) {
    // A custom attribute the server has no name for is shown by its number.
    std::array<std::string, 10> customNames = m_server->GetCustomAttributeNames();
    // Numbers start at 1: an empty name at index 0 becomes "Custom 1".
    for (std::size_t i = 0; i < customNames.size(); ++i)
        if (customNames[i].empty())
            customNames[i] = "Custom " + std::to_string(i + 1);
    const vl::rules::RuleGroupData data{&m_modes, m_rules.get(), m_userLists.get(), &customNames};
    if (!vl::rules::EditRuleGroup(group, this, data, AdminConnection().lpMapiSession,
                                  std::string(m_language), vl::rules::kItemListDialog))
        return;
    UpdateControls();
    NotifyChanged();
}

// Asks again until a complete recipient is picked or the prompt fails or is cancelled. Once the
// book is open, each way out of the loop leads to the Close at the end.
void CPageOptions::OnChangeAuthorizer() {
    vl::library::CAddressBook book;
    if (!book.Open(AdminConnection().lpMapiSession)) {
        ShowMessage(book.GetErrorText().c_str(), nullptr, MB_OK | MB_ICONSTOP);
        return;
    }
    for (;;) {
        std::string name;
        std::string address;
        std::string type;
        bool cancelled = false;
        if (!book.PromptRecipient(m_hWnd, name, address, type, cancelled, "Select Authorizer")) {
            // Cancelling ends the choice silently and keeps the present authorizer; a real failure
            // is reported first.
            if (!cancelled)
                ShowMessage(book.GetErrorText().c_str(), nullptr, MB_OK | MB_ICONSTOP);
            break;
        }
        // Name, address and type are replaced together or not at all, so the record cannot combine
        // parts of two recipients.
        if (!name.empty() && !address.empty() && !type.empty()) {
            m_authorizerName = name.c_str();
            m_authorizerAddress = address.c_str();
            m_authorizerAddressType = type.c_str();
            UpdateControls();
            NotifyChanged();
            break;
        }
        ShowMessage("Default authorizer name cannot be empty.");
    }
    book.Close();
}

// Takes each keystroke into m_reminderDays at once. Another handler's UpdateControls rewrites the
// edit box from this member, so a number left in the control alone would be lost.
void CPageOptions::OnReminderChange() {
    if (m_updating)
        return;
    CString text;
    GetDlgItemText(IDC_REMINDER, text);
    const std::string_view digits(text.c_str(), text.GetLength());
    unsigned value = 0;
    // The whole text must be digits that fit an int: "30" gives 30, while "", "-5", "12a" and
    // "4294967296" count as no number and give 0. "400" is accepted here, because the limit of 365
    // is checked in Apply.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool number = !digits.empty() && error == std::errc() &&
                        end == digits.data() + digits.size() && value <= 0x7FFFFFFFu;
    m_reminderDays = number ? static_cast<int>(value) : 0;
    if (!number) {
        // Setting the text raises EN_CHANGE again; the flag makes that nested call return at once.
        m_updating = true;
        SetDlgItemText(IDC_REMINDER, "0");
        m_updating = false;
    }
    NotifyChanged();
}

// Puts the members into the value array in memory; nothing reaches the directory until SaveData. A
// record with the expected types is updated in place and keeps its tags and any values beyond the
// ninth.
HRESULT CPageOptions::StoreValues() {
    char modes[vl::rules::kPropertySlotCount + 1] = {};
    // The reverse of ReadValues: mode 2 becomes the character '2'. The array is zero-filled and
    // one longer than the slots, so the string is terminated.
    for (int i = 0; i < vl::rules::kPropertySlotCount; ++i)
        modes[i] = static_cast<char>('0' + m_modes[i]);
    const BOOL marker = !m_changeMarker;

    bool fits = ValueCount() >= kSettingsValueCount;
    for (ULONG i = 0; fits && i < kSettingsValueCount; ++i)
        fits = TypeAt(i) == kSettingsTypes[i];
    if (fits) {
        HRESULT result = S_OK;
        // The list is evaluated in full before the loop starts, so all setters run in order even
        // if one fails; the loop then picks out the first failure as the result.
        for (HRESULT step :
             {SetString(0, modes), SetBool(1, m_authorizationRequired),
              SetString(2, m_authorizerName), SetString(3, m_authorizerAddress),
              SetString(4, m_authorizerAddressType), SetBool(5, m_hideUserForms),
              SetBool(6, m_managerAuthorizes), SetLong(7, m_reminderDays), SetBool(8, marker)})
            if (SUCCEEDED(result))
                result = step;
        return result;
    }
    // A record that is short or holds other types than the page writes is written whole, with
    // the tags that setup gives it.
    std::string name(m_authorizerName);
    // Local copies give lpszA the writable text it asks for. They need to last only until
    // CreateProps has made its own copy.
    std::string address(m_authorizerAddress);
    std::string type(m_authorizerAddressType);
    SPropValue values[kSettingsValueCount] = {};
    // Each position gets its own identifier: position 7, a PT_LONG, gets tag 0x68070003.
    for (ULONG i = 0; i < kSettingsValueCount; ++i)
        values[i].ulPropTag = PROP_TAG(kSettingsTypes[i], 0x6800 + i);
    values[0].Value.lpszA = modes;
    values[1].Value.b = static_cast<USHORT>(m_authorizationRequired ? 1 : 0);
    values[2].Value.lpszA = name.data();
    values[3].Value.lpszA = address.data();
    values[4].Value.lpszA = type.data();
    values[5].Value.b = static_cast<USHORT>(m_hideUserForms ? 1 : 0);
    values[6].Value.b = static_cast<USHORT>(m_managerAuthorizes ? 1 : 0);
    values[7].Value.l = m_reminderDays;
    values[8].Value.b = static_cast<USHORT>(marker ? 1 : 0);
    return CreateProps(kSettingsValueCount, values);
}

// All checks come before the first write. Then the values are prepared in memory, the two share
// files are written, and the directory record goes last, so a failed file write leaves the
// directory as it was.
BOOL CPageOptions::Apply() {
    if (!UpdateData(TRUE))
        return FALSE;
    // The range of the spin control does not limit typed text, so the number is checked again
    // here.
    if (m_reminderDays < 0 || m_reminderDays > 365) {
        ShowMessage("Reminder interval must be between 0 and 365.");
        GotoDlgCtrl(GetDlgItem(IDC_REMINDER));
        return FALSE;
    }
    // After a failed read the members hold just the cleared values from OnInitDialog; saving them
    // would replace settings that were never seen.
    if (!m_hasValues) {
        ShowMessage("The settings could not be read from the directory, so they are not saved.",
                    nullptr, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    const std::string folder = ProductFolder();
    if (folder.empty()) {
        ShowMessage(
            "The server of this object is not known: its rules and user lists cannot be "
            "read or written.",
            nullptr, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (FAILED(StoreValues())) {
        ShowMessage("The settings could not be prepared for saving.", nullptr, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    const CString server(m_server->GetMachineName().c_str());
    // The user lists are not written when the rules fail, and one message covers both cases.
    if (!m_rules->WriteIni(server, m_language, false) || !m_userLists->WriteIni(server, false)) {
        ShowMessage(("The rules and user lists could not be written to " + folder + ".").c_str(),
                    nullptr, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (FAILED(SaveData())) {
        ShowMessage("The settings could not be saved in the directory.", nullptr,
                    MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    return TRUE;
}

// The help file is looked for beside the library, not beside the administrator program, hence the
// library's own instance handle. C:\Admin\ext.dll gives C:\Admin\Vellora.chm. Without a path the
// bare file name remains.
CString CPageOptions::HelpFilePath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileName(
        AfxGetStaticModuleState()->m_hCurrentInstanceHandle.load(), path, sizeof path);
    std::string file(path, length);
    const std::size_t slash = file.find_last_of('\\');
    file = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    return CString((file + "Vellora.chm").c_str());
}

void CPageOptions::DoHelp() {
    const CString file = HelpFilePath();
    if (!HtmlHelpA(nullptr, file, HH_DISPLAY_TOPIC, 0))
        ShowMessage(("The help file " + std::string(file) + " could not be opened.").c_str());
}

// Starts the language program from the server's share through the waiting dialog. If the server is
// unknown or a value does not fit the command line, the dialog still opens, but with its program,
// folder and command line as its constructor left them.
void CPageOptions::OnLanguageManager() {
    const std::string folder = ProductFolder();
    const std::string server = m_server->GetMachineName();
    const std::string language(m_language);
    CDlgWaiting waiting(this);
    if (!folder.empty() && FitsCommandLine(language, false) && FitsCommandLine(server, true)) {
        const std::string program = folder + "\\VLTEXTS.EXE";
        waiting.m_program = program.c_str();
        waiting.m_folder = folder.c_str();
        // The program's path is quoted and the values are not, which is why they pass through
        // FitsCommandLine first. With language ENGLISH and server MAIL1 the arguments are
        // /language=ENGLISH /servers=MAIL1.
        waiting.m_commandLine =
            ("\"" + program + "\" /language=" + language + " /servers=" + server).c_str();
    }
    // The page counts as changed only if the dialog ended with 1 and the program's exit code was
    // 0.
    if (waiting.DoModal() == 1 && waiting.m_exitCode == 0)
        NotifyChanged();
}
