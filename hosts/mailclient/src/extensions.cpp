// Loading the client's extensions and serving them through the callback of their window.
#include "extensions.h"

#include "form_host.h"
#include "form_scripts.h"

#include <com/class_factory.h>
#include <mfc/menu.h>
#include <mfc/message_box.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/last_error.h>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/resource.h>
#include <world/faults.h>
#include <world/identity.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace vl::mailclient {

using vl::com::Ptr;

namespace {

constexpr const char* kExtensionsKey = "Software\\Microsoft\\Exchange\\Client\\Extensions";
constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// "C:\Windows" becomes "C:\Windows\" and "C:\" stays as it is. An empty folder stays empty and
// does not turn into a root.
std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// Gives nothing for a missing key or value, for a type other than REG_SZ, and for data that does
// not fit into MAX_PATH bytes, where the query itself fails.
std::optional<std::string> ReadString(HKEY root, const char* keyName, const char* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char buffer[MAX_PATH] = "";
    DWORD size = sizeof buffer;
    DWORD type = 0;
    LONG result =
        RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // A registry string need not end in a null, so the length is bounded by the bytes actually
    // returned.
    return std::string(buffer, strnlen(buffer, std::min<DWORD>(size, sizeof buffer)));
}

// Reads the machine's registrations in the order the registry lists them; a missing key gives an
// empty list. The values are not checked here, as ParseRegistration does that when a window loads.
std::vector<ExtensionRegistration> RegistryExtensions() {
    std::vector<ExtensionRegistration> found;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kExtensionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return found;
    for (DWORD index = 0;; ++index) {
        char name[256] = "";
        // RegEnumValue replaces both sizes with the lengths it found, so they must be set afresh
        // for each value; otherwise a short value would shrink the room for the next.
        DWORD nameSize = sizeof name;
        char data[1024] = "";
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        LONG result = RegEnumValue(key, index, name, &nameSize, nullptr, &type,
                                   reinterpret_cast<LPBYTE>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        // A value too long for a registration is none.
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        found.push_back({name, std::string(data, strnlen(data, dataSize))});
    }
    RegCloseKey(key);
    return found;
}

// One registration a line: its name, a tab, its value (neither holds a tab or a line break).
std::string CacheText(const std::vector<ExtensionRegistration>& registrations) {
    std::string text;
    // An entry that holds one of the separators is left out, because ParseCache would cut it in
    // the wrong place.
    for (const ExtensionRegistration& registration : registrations)
        if (registration.name.find_first_of("\t\r\n") == std::string::npos &&
            registration.value.find_first_of("\t\r\n") == std::string::npos)
            text += registration.name + "\t" + registration.value + "\n";
    return text;
}

// Reverses CacheText: the first tab of a line ends the name and the rest is the value. A line
// without a tab is dropped, and so are empty lines.
std::vector<ExtensionRegistration> ParseCache(const std::string& text) {
    std::vector<ExtensionRegistration> registrations;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Accepts a cache with Windows line ends too; a carriage return left in place would become
        // part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            registrations.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return registrations;
}

// The search starts at index 3, behind the "C:\" of a full path. For "C:\A\B\EXTEND.DAT" it
// creates "C:\A" and then "C:\A\B"; the last part is the file and is not created. A folder that
// exists already just makes CreateDirectory fail, which is ignored.
void CreateFolders(const std::string& path) {
    for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectory(path.substr(0, at).c_str(), nullptr);
}

// Libraries whose failure the user was told of already in this run of the program.
std::set<std::string>& ReportedFailures() {
    // One set for the whole process, so a second window does not repeat the message of the first.
    static std::set<std::string> reported;
    return reported;
}

void ReportFailure(const ExtensionEntry& entry, const std::string& why) {
    // insert reports false when the path is already in the set. The path is the key, so two
    // registrations of one library give one message.
    if (!ReportedFailures().insert(entry.path).second)
        return;
    AfxMessageBox(("The extension " + entry.name + " (" + entry.path +
                   ") could not be loaded: " + why + ". The client goes on without it.")
                      .c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// "4.0;C:\x.dll;1;0010" gives the path, ordinal 1 and the context map "0010"; without the fourth
// field the map is empty. Fields after the fourth are ignored.
std::optional<ExtensionEntry> ParseRegistration(const ExtensionRegistration& registration) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(registration.value);
    // getline yields no field after a final semicolon, so "4.0;C:\x.dll;" has two fields and is
    // rejected for lacking an ordinal.
    while (std::getline(parts, field, ';'))
        fields.push_back(field);
    if (fields.size() < 3 || fields[0] != "4.0" || fields[1].empty())
        return std::nullopt;
    char* end = nullptr;
    long ordinal = std::strtol(fields[2].c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "1x" is caught by looking at where
    // it ended. The range is that of an export ordinal, which GetProcAddress takes in the low 16
    // bits of its name argument.
    if (fields[2].empty() || *end != '\0' || ordinal <= 0 || ordinal > 0xFFFF)
        return std::nullopt;
    ExtensionEntry entry{registration.name, fields[1], static_cast<int>(ordinal),
                         fields.size() > 3 ? fields[3] : std::string()};
    return entry;
}

bool TakesPart(const ExtensionEntry& entry, ULONG context) {
    // Without a map an extension takes part everywhere.
    if (entry.contexts.empty())
        return true;
    // Contexts count from 1 and the map from 0: with "0010" context 3 reads index 2 and takes
    // part, while context 5 lies past the end and does not. The test for 1 keeps context 0 from
    // wrapping round to a huge index.
    return context >= 1 && context <= entry.contexts.size() && entry.contexts[context - 1] == '1';
}

std::string ExtensionCachePath() {
    if (auto local = ReadString(HKEY_CURRENT_USER, kShellFoldersKey, "Local AppData");
        local && !local->empty())
        return WithBackslash(*local) + "Microsoft\\Outlook\\EXTEND.DAT";
    char windows[MAX_PATH] = "";
    UINT length = GetWindowsDirectory(windows, sizeof windows);
    // The call returns 0 on failure and the needed size when the buffer is too small. Both give an
    // empty path, which makes RegisteredExtensions work without a cache.
    if (length == 0 || length >= sizeof windows)
        return {};
    return WithBackslash(windows) + "EXTEND.DAT";
}

// A cache that can be read wins over the registry, so an extension registered later is not seen
// until the cache file is gone.
std::vector<ExtensionRegistration> RegisteredExtensions() {
    const std::string cache = ExtensionCachePath();
    std::string text;
    if (!cache.empty() && vl::win32::ReadWorldFile(cache, text) == 0)
        return ParseCache(text);
    std::vector<ExtensionRegistration> registrations = RegistryExtensions();
    if (!cache.empty()) {
        // A cache that cannot be written only means the registry is read again next time.
        CreateFolders(cache);
        vl::win32::WriteWorldFile(cache, CacheText(registrations));
    }
    return registrations;
}

// The callback of one window context: the same object serves every extension of it.
struct WindowExtensions::Callback : IExchExtCallback {
    // The store is held by reference and must outlive the callback; the function is the one handed
    // on to each new message site.
    Callback(MailStore& store, std::function<void()> changed)
        : store(store), changed(std::move(changed)) {}

    // Both accepted identifiers give the same pointer, and a successful call counts one more
    // reference. An unknown identifier leaves the result null, as COM demands.
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override {
        if (!ppvObj)
            return E_INVALIDARG;
        if (riid == IID_IUnknown || riid == IID_IExchExtCallback) {
            *ppvObj = static_cast<IExchExtCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    // The window's extensions hold it no longer than the window lives.
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Reaching zero deletes nothing: the object belongs to the unique pointer in WindowExtensions,
    // and the count is only kept and returned.
    ULONG Release() override { return static_cast<ULONG>(--refs); }

    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd)
            return E_INVALIDARG;
        *phwnd = window;
        return window ? S_OK : E_FAIL;
    }
    HRESULT GetMenu(HMENU* phmenu) override {
        if (!phmenu)
            return E_INVALIDARG;
        *phmenu = menu;
        return menu ? S_OK : E_FAIL;
    }
    HRESULT GetToolbar(ULONG tbid, HWND* phwndToolbar) override {
        if (!phwndToolbar)
            return E_INVALIDARG;
        *phwndToolbar = tbid == EETBID_STANDARD ? toolbar : nullptr;
        // Only the standard toolbar is offered; any other id, or a window without a toolbar, gives
        // null and a failure.
        return *phwndToolbar ? S_OK : E_FAIL;
    }
    // Either result may be left out, but not both. The address book comes first because it alone
    // can fail, so no session reference has been handed out when the call returns early.
    HRESULT GetSession(LPMAPISESSION* ppses, LPADRBOOK* ppab) override {
        if (!ppses && !ppab)
            return E_INVALIDARG;
        if (ppab) {
            *ppab = nullptr;
            HRESULT result = store.Session()->OpenAddressBook(0, nullptr, AB_NO_DIALOG, ppab);
            if (FAILED(result))
                return result;
        }
        if (ppses)
            *ppses = Ptr<IMAPISession>::Share(store.Session()).Detach();
        return S_OK;
    }
    // Finds the popup that directly holds the command. Only the popups right under the menu bar
    // are searched, not their submenus. One identifier stands for one item, so both positions are
    // equal: the third item of a popup gives 2 and 2.
    HRESULT GetMenuPos(ULONG cmdid, HMENU* phmenu, ULONG* pmposMin, ULONG* pmposMax,
                       ULONG) override {
        if (!phmenu || !pmposMin || !pmposMax)
            return E_INVALIDARG;
        *phmenu = nullptr;
        for (int top = 0; menu && top < GetMenuItemCount(menu); ++top) {
            HMENU popup = GetSubMenu(menu, top);
            for (int i = 0; popup && i < GetMenuItemCount(popup); ++i)
                if (GetMenuItemID(popup, i) == cmdid) {
                    *phmenu = popup;
                    *pmposMin = *pmposMax = static_cast<ULONG>(i);
                    return S_OK;
                }
        }
        return E_FAIL;
    }
    // A new message in the Outbox (or the folder asked for), with the site that forms of
    // this client get.
    HRESULT GetNewMessageSite(ULONG fComposeInFolder, LPMAPIFOLDER pfldFocus,
                              LPPERSISTMESSAGE ppermsg, LPMESSAGE* ppmsg, LPMAPIMESSAGESITE* ppmms,
                              LPMAPIVIEWCONTEXT* ppmvc, ULONG) override {
        if (!ppmsg || !ppmms || !ppmvc)
            return E_INVALIDARG;
        *ppmsg = nullptr;
        *ppmms = nullptr;
        *ppmvc = nullptr;
        if (fComposeInFolder && !pfldFocus)
            return E_INVALIDARG;
        // Tests make the client refuse a new message here, as a client short of memory would.
        if (auto code = vl::world::CheckFault("GetNewMessageSite", vl::world::CurrentMachine(),
                                              vl::world::CurrentAccount()))
            return static_cast<HRESULT>(*code);
        // Without a folder to compose in, this pointer is empty and the next step opens the Outbox
        // in its place.
        Ptr<IMAPIFolder> folder = Ptr<IMAPIFolder>::Share(fComposeInFolder ? pfldFocus : nullptr);
        HRESULT result = S_OK;
        if (!folder && FAILED(result = store.OpenFolder(store.OutboxId(), folder)))
            return result;
        Ptr<IMessage> message;
        if (FAILED(result = folder->CreateMessage(nullptr, 0, message.Out())))
            return result;
        Ptr<IMAPIMessageSite> site = NewMessageSite(store, folder.Get(), message.Get(), changed);
        // The site is noted together with the form, if one was named, so that FormsOpen can later
        // find out whether it is still in use. The results are filled in only after this, so a
        // failure further up leaves all three null.
        forms.push_back({site, Ptr<IPersistMessage>::Share(ppermsg)});
        *ppmms = site.Detach();
        *ppmvc = NewViewContext().Detach();
        *ppmsg = message.Detach();
        return S_OK;
    }

    MailStore& store;
    std::function<void()> changed;
    HWND window = nullptr;
    HMENU menu = nullptr;
    HWND toolbar = nullptr;
    // Starts at 1 for the owning window, so balanced calls by the extensions do not bring it to
    // zero.
    LONG refs = 1;
    struct Form {
        Ptr<IMAPIMessageSite> site;
        Ptr<IPersistMessage> form;  // null when the extension named none
    };
    std::vector<Form> forms;
};

// Members are initialised in the order of their declaration, so m_changed is filled before
// m_callback copies it. The parameter has been moved from by then and must not be used for the
// callback.
WindowExtensions::WindowExtensions(MailStore& store, ULONG context, std::function<void()> changed)
    : m_store(store),
      m_context(context),
      m_changed(std::move(changed)),
      m_callback(std::make_unique<Callback>(store, m_changed)) {}

// Runs while m_callback still exists, as an extension may use the callback during its release.
// After an earlier Release the list is empty and nothing is released twice.
WindowExtensions::~WindowExtensions() {
    Release();
}

// The callback gets its window, menu and toolbar before the first library is loaded, since Install
// and InstallCommands may ask for them. Each registration then passes through parsing, the context
// check, loading, Install and its commands; one that fails before it is installed is skipped and
// the next one tried.
void WindowExtensions::Load(HWND window, HMENU menu, HWND toolbar) {
    m_callback->window = window;
    m_callback->menu = menu;
    m_callback->toolbar = toolbar;
    for (const ExtensionRegistration& registration : RegisteredExtensions()) {
        std::optional<ExtensionEntry> entry = ParseRegistration(registration);
        if (!entry || !TakesPart(*entry, m_context))
            continue;
        Loaded loaded;
        loaded.module = LoadLibrary(entry->path.c_str());
        if (!loaded.module) {
            ReportFailure(*entry, "error " + std::to_string(GetLastError()));
            continue;
        }
        // The entry point is looked up by its ordinal, so the library need not export it under a
        // name.
        auto entryPoint = reinterpret_cast<LPFNEXCHEXTENTRY>(reinterpret_cast<void (*)()>(
            GetProcAddress(loaded.module, MAKEINTRESOURCE(entry->ordinal))));
        loaded.extension = entryPoint ? entryPoint() : nullptr;
        if (!loaded.extension) {
            ReportFailure(*entry, entryPoint ? "it made no extension object"
                                             : "it has no entry point of ordinal " +
                                                   std::to_string(entry->ordinal));
            FreeLibrary(loaded.module);
            continue;
        }
        // S_FALSE: the extension does not take part in this context.
        if (loaded.extension->Install(m_callback.get(), m_context, 0) != S_OK) {
            // The object goes before its library, because the code of its Release lies in that
            // library.
            loaded.extension->Release();
            FreeLibrary(loaded.module);
            continue;
        }
        if (loaded.extension->QueryInterface(IID_IExchExtCommands,
                                             reinterpret_cast<void**>(&loaded.commands)) != S_OK)
            loaded.commands = nullptr;
        if (loaded.commands) {
            // itbbBase tells the extension the index of its first button, and InstallCommands
            // moves it past the last. With 5 buttons present and two added it goes from 5 to 7,
            // and the loop below asks for buttons 5 and 6.
            TBENTRY entries[1] = {{toolbar, EETBID_STANDARD, 0, 0}};
            if (toolbar)
                entries[0].itbbBase = static_cast<UINT>(SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0));
            const UINT firstButton = entries[0].itbbBase;
            // A copy, so that the next free identifier moves on only when the commands were
            // installed. An extension that takes three from 0x6000 leaves 0x6003 for the next one.
            UINT command = m_nextCommand;
            if (loaded.commands->InstallCommands(m_callback.get(), window, menu, &command, entries,
                                                 1, 0) == S_OK) {
                m_nextCommand = command;
                for (UINT button = firstButton; toolbar && button < entries[0].itbbBase; ++button) {
                    TBBUTTON info{};
                    char text[128] = "";
                    if (loaded.commands->QueryButtonInfo(EETBID_STANDARD, button, &info, text,
                                                         sizeof text, 0) != S_OK)
                        continue;
                    std::string tooltip = "";
                    char help[256] = "";
                    if (loaded.commands->QueryHelpText(static_cast<UINT>(info.idCommand),
                                                       EECQHT_TOOLTIP, help, sizeof help) == S_OK)
                        tooltip = help;
                    // The button's own text stands in when the extension offers no tooltip.
                    if (tooltip.empty())
                        tooltip = text;
                    // A deque keeps its elements in place when it grows at the end. The buttons
                    // hold pointers to these strings, which a vector would move.
                    m_tooltips.push_back(tooltip);
                    info.iString = reinterpret_cast<INT_PTR>(m_tooltips.back().c_str());
                    SendMessage(toolbar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&info));
                }
            }
        }
        // Kept even without commands, or when they could not be installed: the extension is
        // installed by now and Release has to let go of it.
        m_loaded.push_back(loaded);
    }
    InitMenu();
}

// Identifiers below 0x6000 are the client's own and are turned away before an extension sees them
// or a form script is used up.
bool WindowExtensions::DoCommand(UINT command) {
    if (command < kFirstExtensionCommand)
        return false;
    // A toolbar button can send a command without the menu having been opened, so the extensions
    // get the chance to bring their state up to date first.
    InitMenu();
    // A command may start a form: each command hands on the next of the forms' scripts.
    HandOnFormScript(m_commandsRun++);
    // Offered in the order of loading; the first extension to answer S_OK ends the search, and any
    // other answer passes the command on.
    for (Loaded& loaded : m_loaded)
        if (loaded.commands && loaded.commands->DoCommand(m_callback.get(), command) == S_OK)
            return true;
    return false;
}

bool WindowExtensions::Help(UINT command) {
    for (Loaded& loaded : m_loaded)
        if (loaded.commands && loaded.commands->Help(m_callback.get(), command) == S_OK)
            return true;
    return false;
}

// The first extension that answers S_OK decides, even if its text is empty.
std::string WindowExtensions::HelpText(UINT command, ULONG flags) {
    for (Loaded& loaded : m_loaded) {
        char text[256] = "";
        if (loaded.commands &&
            loaded.commands->QueryHelpText(command, flags, text, sizeof text) == S_OK)
            return text;
    }
    return {};
}

void WindowExtensions::InitMenu() {
    for (Loaded& loaded : m_loaded)
        if (loaded.commands)
            loaded.commands->InitMenu(m_callback.get());
}

// Drops the forms that have ended from the callback's list, then tells whether one is left, so
// asking also tidies up.
bool WindowExtensions::FormsOpen() {
    std::erase_if(m_callback->forms, [](const Callback::Form& open) {
        // Only this list holds the site: the form let go of it.
        open.site->AddRef();
        // Release returns the references that remain, so the pair reads the count without changing
        // it. With the list's own reference alone it gives 1; a form that still holds the site
        // makes it 2 or more.
        if (open.site->Release() <= 1)
            return true;
        // With no form object there is nothing to ask, so the held site alone counts as open.
        if (!open.form)
            return false;
        Ptr<IMAPIForm> form;
        if (FAILED(open.form->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(form.Out()))))
            return false;
        Ptr<IMAPIViewContext> view;
        // This one error means that the form's program is gone. Any other result, failures
        // included, counts as still open.
        return form->GetViewContext(view.Out()) == RPC_E_DISCONNECTED;
    });
    return !m_callback->forms.empty();
}

void WindowExtensions::Release() {
    // In the reverse order of loading; each library goes after its object.
    while (!m_loaded.empty()) {
        Loaded loaded = m_loaded.back();
        // Taken off the list first, so that nothing called during the release finds an extension
        // that is half gone.
        m_loaded.pop_back();
        if (loaded.commands)
            loaded.commands->Release();
        loaded.extension->Release();
        FreeLibrary(loaded.module);
    }
    m_callback->forms.clear();
}

}  // namespace vl::mailclient
