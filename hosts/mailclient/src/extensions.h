// The client's extensions: the registrations under the client's Extensions key (or their
// cache, while it exists), and the extension objects of one window context, which add their
// items to the window's menu bar and standard toolbar and carry out their commands.
#pragma once

#include "mail_store.h"

#include <mapi/client_extension.h>
#include <win32/module.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::mailclient {

// One registration: the value's name and "4.0;<path>;<ordinal>;<context map>;<interface map>".
struct ExtensionRegistration {
    std::string name;
    std::string value;
};

struct ExtensionEntry {
    std::string name;
    std::string path;
    int ordinal = 0;
    // Character n (from 0) is '1' when the extension takes part in context n + 1.
    std::string contexts;
};

// Null for a value that is not a registration of this client's version.
std::optional<ExtensionEntry> ParseRegistration(const ExtensionRegistration& registration);
bool TakesPart(const ExtensionEntry& entry, ULONG context);

// EXTEND.DAT in the user's "Local AppData" folder, or in the Windows folder for a user without
// one.
std::string ExtensionCachePath();
// The cache's registrations while it exists; otherwise the registry's, written to a new cache.
std::vector<ExtensionRegistration> RegisteredExtensions();

// Command identifiers the client gives its extensions start here, clear of its own.
inline constexpr UINT kFirstExtensionCommand = 0x6000;

class WindowExtensions {
public:
    WindowExtensions(MailStore& store, ULONG context, std::function<void()> changed);
    ~WindowExtensions();
    WindowExtensions(const WindowExtensions&) = delete;
    WindowExtensions& operator=(const WindowExtensions&) = delete;

    // Loads the extensions of the context for the window, its menu bar and standard toolbar
    // (null when it shows none). A library that cannot be loaded is reported once in the
    // program's life and left out.
    void Load(HWND window, HMENU menu, HWND toolbar);
    // Whether an extension carried out the command.
    bool DoCommand(UINT command);
    bool Help(UINT command);
    // The extensions' text of their command (EECQHT_STATUS or EECQHT_TOOLTIP); empty for none.
    std::string HelpText(UINT command, ULONG flags);
    void InitMenu();
    // Whether a form an extension opened on a new message of this window is still open: it
    // still holds the message's site and its program still answers.
    bool FormsOpen();
    // Releases the objects and lets go of their libraries (the window closes).
    void Release();

    std::size_t Count() const { return m_loaded.size(); }

    struct Callback;

private:
    struct Loaded {
        HMODULE module = nullptr;
        IExchExt* extension = nullptr;
        IExchExtCommands* commands = nullptr;  // null when it has no commands
    };
    MailStore& m_store;
    ULONG m_context;
    std::function<void()> m_changed;
    std::unique_ptr<Callback> m_callback;
    std::vector<Loaded> m_loaded;
    UINT m_nextCommand = kFirstExtensionCommand;
    std::size_t m_commandsRun = 0;
    std::deque<std::string> m_tooltips;  // the toolbar's buttons point at them
};

}  // namespace vl::mailclient
