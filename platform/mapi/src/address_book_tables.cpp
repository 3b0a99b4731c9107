// Tables of recipients. Rows are keyed by a number that the source gives each distinguished
// name it meets, so that a table keeps its position across the directory's changes.
#include "address_book_tables.h"

#include "address_book_directory.h"
#include "directory/distinguished_name.h"
#include "mapi/address_book_entries.h"
#include "mapi/error_info.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vl::mapi {

namespace {

// Serves recipients of the directory as table rows whose keys are indexes into m_dns. KeysOf gives
// out a key when a name is first met, and RowsValues turns the key back into the name and looks
// the recipient up again, so a source understands only the keys that it gave out itself. Versions,
// keys and values are read in separate transactions, so a recipient can vanish between two calls.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

class RecipientSource : public TableSource {
public:
    RecipientSource(AddressBookRef book, RecipientList list)
        : m_book(std::move(book)), m_list(std::move(list)) {}

    std::uint64_t Version() override {
        // m_list plays no part in the version, so a table of a few names shares its version with
        // the table of the whole directory.
        return static_cast<std::uint64_t>(m_book->World().Read(DirectoryVersion));
    }

    std::vector<std::int64_t> RowKeys() override {
        return m_book->World().Read([&](world::Db& db) { return KeysOf(Listed(db)); });
    }

    std::vector<Property> RowValues(std::int64_t key, std::span<const ULONG> tags) override {
        // RowsValues adds a row for each key even when the recipient is gone, so one key gives one
        // row and front() has something to return.
        return RowsValues(std::span<const std::int64_t>(&key, 1), tags).front();
    }

    std::vector<std::vector<Property>> RowsValues(std::span<const std::int64_t> keys,
                                                  std::span<const ULONG> tags) override {
        return m_book->World().Read([&](world::Db& db) {
            std::vector<std::vector<Property>> rows;
            for (std::int64_t key : keys) {
                // The row is added before the lookup to keep rows in step with keys: for keys 4
                // and 7 with 4 deleted, the result is an empty row and then the row of 7.
                std::vector<Property>& row = rows.emplace_back();
                // A recipient deleted since the keys were read gives a row of errors.
                if (auto recipient = directory::FindRecipient(db, m_dns.at(Index(key))))
                    row = RecipientProperties(db, *recipient, tags);
            }
            return rows;
        });
    }

    std::vector<ULONG> DefaultColumns() override {
        return {PR_ENTRYID,       PR_DISPLAY_NAME, PR_ADDRTYPE,
                PR_EMAIL_ADDRESS, PR_OBJECT_TYPE,  PR_DISPLAY_TYPE};
    }

    // Answers the restrictions that can be looked up directly, and gives nullopt for those it
    // leaves to its caller. It expects a property restriction, since it reads the union as
    // resProperty.
    std::optional<std::vector<std::int64_t>> RestrictedKeys(
        const SRestriction& restriction) override {
        const SPropertyRestriction& property = restriction.res.resProperty;
        ULONG id = PROP_ID(property.ulPropTag);
        // Only the id of the tag is compared, so the string type in the restriction's own tag does
        // not matter. The value's type does, because the text is read through lpszA below.
        if (id == PROP_ID(PR_ANR)) {
            const SPropValue& value = *property.lpProp;
            if (property.relop != RELOP_EQ || PROP_TYPE(value.ulPropTag) != PT_STRING8)
                throw MapiFailure(MAPI_E_TOO_COMPLEX,
                                  "Names are resolved only by equality to a string.");
            return m_book->World().Read([&](world::Db& db) {
                // The search is given no list, so it can find recipients that are not rows here;
                // InList drops those before they are given keys. With no limit, a common name
                // yields all its matches.
                return KeysOf(InList(db, ResolveRecipients(db, value.Value.lpszA, kNoLimit)));
            });
        }
        // Only a table without a list takes this path, because the loop goes through the whole
        // directory and would otherwise return recipients that are not rows.
        if (id == PROP_ID(PR_DISPLAY_TYPE) && !m_list &&
            PROP_TYPE(property.lpProp->ulPropTag) == PT_LONG) {
            ULONG wanted = property.lpProp->Value.ul;
            bool equal = property.relop == RELOP_EQ;
            return m_book->World().Read([&](world::Db& db) {
                std::vector<directory::Recipient> matching;
                for (auto& recipient : directory::ListRecipients(db))
                    if ((DisplayTypeOf(recipient) == wanted) == equal)
                        matching.push_back(std::move(recipient));
                return KeysOf(matching);
            });
        }
        return std::nullopt;
    }

private:
    // With a list, the rows keep the list's order, and a name that no longer has a recipient is
    // left out.
    std::vector<directory::Recipient> Listed(world::Db& db) {
        if (!m_list)
            return directory::ListRecipients(db);
        std::vector<directory::Recipient> recipients;
        for (const std::string& dn : m_list(db))
            if (auto recipient = directory::FindRecipient(db, dn))
                recipients.push_back(std::move(*recipient));
        return recipients;
    }

    // Of the recipients, those that are rows of this table.
    std::vector<directory::Recipient> InList(world::Db& db,
                                             std::vector<directory::Recipient> recipients) {
        if (!m_list)
            return recipients;
        // Both sides are compared by DnKey and not by their raw text, so that two spellings with
        // the same key count as one name.
        std::unordered_set<std::string> listed;
        for (const std::string& dn : m_list(db))
            listed.insert(directory::DnKey(dn));
        std::erase_if(recipients, [&](const directory::Recipient& recipient) {
            return !listed.contains(directory::DnKey(recipient.dn));
        });
        return recipients;
    }

    // Gives each recipient its key, in the order of the input. With three names in m_dns, a new
    // name gets key 3 and is stored at index 3, while a name met before gets its old key and m_dns
    // does not grow.
    std::vector<std::int64_t> KeysOf(const std::vector<directory::Recipient>& recipients) {
        std::vector<std::int64_t> keys;
        keys.reserve(recipients.size());
        for (const directory::Recipient& recipient : recipients) {
            // The size is taken before the name is appended, which is what makes the key equal to
            // the name's index.
            auto [at, added] = m_keys.try_emplace(directory::DnKey(recipient.dn),
                                                  static_cast<std::int64_t>(m_dns.size()));
            // m_dns holds the name as the directory spells it, for later lookups, while m_keys
            // holds the DnKey form, for recognising it.
            if (added)
                m_dns.push_back(recipient.dn);
            keys.push_back(at->second);
        }
        return keys;
    }

    // A negative key turns into a huge index, which m_dns.at refuses with std::out_of_range.
    static std::size_t Index(std::int64_t key) { return static_cast<std::size_t>(key); }

    AddressBookRef m_book;
    RecipientList m_list;
    // Each distinguished name met so far and its key (its index in m_dns).
    std::unordered_map<std::string, std::int64_t> m_keys;
    // Names are only ever appended: removing or reordering them would make keys already given out
    // point to other recipients.
    std::vector<std::string> m_dns;
};

}  // namespace

std::shared_ptr<TableSource> RecipientRows(AddressBookRef book, RecipientList list) {
    return std::make_shared<RecipientSource>(std::move(book), std::move(list));
}

}  // namespace vl::mapi
