/*
 * Exercises the address book through the MAPI interfaces a client would call, against a small
 * directory built anew for each test. AddressBookTest fills the directory, logs on as jdoe and
 * opens the address book; its helpers open entries, find the global address list and read tables
 * into plain lists that the tests compare. Several tests change the directory behind an open table
 * to see that it follows. AddressDialogTest adds a scripted dialog that records what it is asked
 * and returns a prepared answer. The dialog hook outlives a single call, so the teardown has to
 * remove it before the fixture goes.
 */
#include "directory/attribute_schema.h"
#include "directory/directory_store.h"
#include "directory/distinguished_name.h"
#include "mapi/address_dialog_ui.h"
#include "mapi_fixture.h"
#include "world/faults.h"

#include <functional>

namespace vl::mapi::testing {
namespace {

inline constexpr const char* kCarol = "/o=Acme/ou=East/cn=Recipients/cn=carol";
inline constexpr const char* kDave = "/o=Acme/ou=East/cn=Recipients/cn=dave";
inline constexpr const char* kSales = "/o=Acme/ou=East/cn=Recipients/cn=sales";

// Other types give an empty text, so a column that came back as PT_ERROR shows as "" in a
// comparison instead of being read as a pointer.
std::string TextOf(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_STRING8 ? value.Value.lpszA : "";
}

// Empty in two cases: the values hold no entry identifier, or they hold one that is not a
// directory entry's. The tests use the first to tell an unresolved entry from a resolved one.
std::optional<std::string> DnOf(const SPropValue* values, ULONG count) {
    const SPropValue* entryId = Find(values, count, PR_ENTRYID);
    if (!entryId)
        return std::nullopt;
    return DirectoryEntryDn(
        EntryIdBytes(entryId->Value.bin.cb, reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb)));
}

// A list built as callers build one: the list and each entry's values in buffers of their own.
class AdrList {
public:
    AdrList() = default;
    // ScCountProps gives the size of the values with the strings and binaries they point to, and
    // ScCopyProps copies them all into one buffer. The list therefore does not depend on the
    // source texts after construction. Separate buffers per entry let the address book replace one
    // entry's values without touching the others.
    explicit AdrList(const std::vector<std::vector<SPropValue>>& entries) {
        void* buffer = nullptr;
        MAPIAllocateBuffer(CbNewADRLIST(static_cast<ULONG>(entries.size())), &buffer);
        m_list = static_cast<LPADRLIST>(buffer);
        m_list->cEntries = static_cast<ULONG>(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The property helpers take a non-const pointer, though the source is only read here.
            SPropValue* source = const_cast<SPropValue*>(entries[i].data());
            int count = static_cast<int>(entries[i].size());
            ULONG size = 0;
            ScCountProps(count, source, &size);
            void* values = nullptr;
            MAPIAllocateBuffer(size, &values);
            ScCopyProps(count, source, values, nullptr);
            m_list->aEntries[i] = {0, static_cast<ULONG>(count), static_cast<LPSPropValue>(values)};
        }
    }
    // Names to resolve, each to be a To recipient.
    static AdrList Names(const std::vector<std::string>& names) {
        // The values point into the strings of names, which live until the constructor has made
        // its copies.
        std::vector<std::vector<SPropValue>> entries;
        for (const std::string& name : names)
            entries.push_back(
                {Text(PR_DISPLAY_NAME, name.c_str()), Number(PR_RECIPIENT_TYPE, MAPI_TO)});
        return AdrList(entries);
    }
    // Frees whatever list is held at the end, be it the one built here or one the address book put
    // in its place through Out(). A list that was moved from holds null.
    ~AdrList() { FreePadrlist(m_list); }
    AdrList(const AdrList&) = delete;
    // Takes the pointer and leaves null behind, so the buffers are freed by one owner only.
    AdrList(AdrList&& other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}

    LPADRLIST Get() const { return m_list; }
    // For calls that replace the list: they free the old one and store the new one here, and the
    // destructor then frees that.
    LPADRLIST* Out() { return &m_list; }
    const ADRENTRY& operator[](ULONG i) const { return m_list->aEntries[i]; }

private:
    LPADRLIST m_list = nullptr;
};

// The fixture's organization with more people: carol and dave report to jdoe, who reports to
// asmith; carol has every attribute the address book shows; two people are called Dana Lee; a
// distribution list; custom attribute 3 renamed in the site's schema.
class AddressBookTest : public MapiTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the people added below join its organization and
        // jdoe and asmith have to exist before SetManager.
        MapiTest::SetUp();
        directory::DirectoryBuilder directory("Acme");
        directory::MailboxSpec carol{.site = "East",
                                     .alias = "carol",
                                     .displayName = "Carol King",
                                     .givenName = "Carol",
                                     .surname = "King",
                                     .server = "EXSRV1",
                                     .managerDn = kJdoe};
        // Each value contains its attribute's name, so a value that shows up under the wrong tag
        // is noticed. The city, for instance, is "v City".
        for (const auto& [attribute, tag] : kMappedAttributes)
            carol.attributes.push_back({attribute, "v " + attribute});
        // Custom attributes are numbered from 1 but stored from 0, so number 3 goes to index 2
        // with the text "custom 3".
        for (int n = 1; n <= 10; ++n)
            carol.customAttributes[n - 1] = "custom " + std::to_string(n);
        directory.Mailbox(carol)
            .Mailbox({.site = "East",
                      .alias = "dave",
                      .displayName = "Dave Hill",
                      .server = "EXSRV1",
                      .managerDn = kJdoe})
            .Mailbox({.site = "East",
                      .alias = "bwongsen",
                      .displayName = "Bob Wongsen",
                      .server = "EXSRV1"})
            .Mailbox(
                {.site = "East", .alias = "dlee1", .displayName = "Dana Lee", .server = "EXSRV1"})
            .Mailbox(
                {.site = "East", .alias = "dlee2", .displayName = "Dana Lee", .server = "EXSRV1"})
            .DistributionList({.site = "East",
                               .alias = "sales",
                               .displayName = "Sales Team",
                               .memberDns = {kCarol, kDave}})
            .RenameCustomAttribute("East", 3, "Badge number");
        // Puts asmith above jdoe, which gives the middle person of the chain both a manager and
        // reports.
        SetManager(kJdoe, kAsmith);
        m_session = LogOn(kJdoe);
        ASSERT_EQ(m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, m_book.Out()), S_OK);
    }

    void TearDown() override {
        // Removes the dialog hook first, since the one AddressDialogTest sets refers to the
        // fixture object. The address book and the session are released before the base fixture
        // takes down what they work on.
        SetAddressDialog({});
        m_book.Reset();
        m_session.Reset();
        MapiTest::TearDown();
    }

    void SetManager(const char* dn, const char* managerDn) {
        // Writes to the directory itself and not through MAPI, which refuses changes, so open
        // tables have to notice it on their own.
        World().Write([&](world::Db& db) {
            directory::WriteValues(db, directory::GetObject(db, dn),
                                   *directory::FindStandardAttribute(directory::kAttrManager),
                                   {std::string(managerDn)});
        });
    }

    template <typename T>
    Ptr<T> Open(std::span<const BYTE> entryId, ULONG expectedType, ULONG flags = 0) {
        // Checks with EXPECT, because a function that returns a value cannot use ASSERT. A failed
        // open is recorded and the object comes back as the call left it. An empty identifier
        // opens the root container.
        Ptr<T> object;
        ULONG type = 0;
        EXPECT_EQ(
            m_book->OpenEntry(static_cast<ULONG>(entryId.size()),
                              reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(entryId.data())),
                              nullptr, flags, &type, reinterpret_cast<LPUNKNOWN*>(object.Out())),
            S_OK);
        EXPECT_EQ(type, expectedType);
        return object;
    }

    // The global address list, found as callers find it: the row of the root container's
    // hierarchy table whose display type is DT_GLOBAL.
    Ptr<IABContainer> Gal() {
        Ptr<IABContainer> root = Open<IABContainer>({}, MAPI_ABCONT, MAPI_BEST_ACCESS);
        Ptr<IMAPITable> hierarchy;
        EXPECT_EQ(root->GetHierarchyTable(0, hierarchy.Out()), S_OK);
        SPropValue global = Number(PR_DISPLAY_TYPE, static_cast<LONG>(DT_GLOBAL));
        Rows rows = Query(hierarchy.Get(), {PR_ENTRYID}, PropertyIs(PR_DISPLAY_TYPE, global));
        // Anything but exactly one such row is a failure, so a test cannot go on with an arbitrary
        // list.
        if (!rows || rows->cRows != 1) {
            ADD_FAILURE() << "no single global address list";
            return {};
        }
        // Points into rows, which stays alive until Open has returned.
        const SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
        return Open<IABContainer>({id.lpb, id.cb}, MAPI_ABCONT, MAPI_BEST_ACCESS);
    }

    Ptr<IMAPITable> GalContents() {
        Ptr<IMAPITable> table;
        EXPECT_EQ(Gal()->GetContentsTable(0, table.Out()), S_OK);
        return table;
    }

    // The restriction keeps a pointer to value. It is taken by non-const reference so that a
    // temporary cannot be passed, and it has to outlive the query.
    static SRestriction PropertyIs(ULONG tag, SPropValue& value, ULONG relop = RELOP_EQ) {
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty = {relop, tag, &value};
        return restriction;
    }

    Rows Query(IMAPITable* table, std::vector<ULONG> columns,
               std::optional<SRestriction> restriction = std::nullopt, HRESULT expected = S_OK) {
        // Lays the tags out as an SPropTagArray, a count followed by the tags: two columns become
        // {2, first, second}.
        std::vector<ULONG> tags(columns.size() + 1);
        tags[0] = static_cast<ULONG>(columns.size());
        std::copy(columns.begin(), columns.end(), tags.begin() + 1);
        // Stays null when the query fails, so the caller gets empty Rows. Without a restriction
        // here, one set by an earlier query on the same table remains in force, since
        // HrQueryAllRows calls Restrict only when it is given one.
        LPSRowSet raw = nullptr;
        EXPECT_EQ(HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(tags.data()),
                                 restriction ? &*restriction : nullptr, nullptr, 0, &raw),
                  expected);
        return Rows(raw);
    }

    // The display names of the rows whose PR_ANR is the value.
    std::vector<std::string> AnrNames(IMAPITable* table, const std::string& value) {
        // A local variable and not a temporary, because the restriction points to it while the
        // query runs.
        SPropValue anr = Text(PR_ANR, value.c_str());
        Rows rows = Query(table, {PR_DISPLAY_NAME, PR_ENTRYID}, PropertyIs(PR_ANR, anr));
        return Column(rows, 0);
    }

    static std::vector<std::string> Column(const Rows& rows, ULONG column) {
        std::vector<std::string> texts;
        // Empty Rows give an empty list, so a failed query shows as a difference in names and not
        // as a crash.
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            texts.push_back(TextOf(rows->aRow[i].lpProps[column]));
        return texts;
    }

    std::string LastErrorText(HRESULT hr) {
        LPMAPIERROR raw = nullptr;
        EXPECT_EQ(m_book->GetLastError(hr, 0, &raw), S_OK);
        // Takes ownership of the record, so it is freed after the text was copied into the
        // returned string.
        Buffer<MAPIERROR> record(raw);
        return record && record->lpszError ? record->lpszError : "";
    }

    // Every attribute the address book maps, with the published tag it shows as.
    static inline const std::vector<std::pair<std::string, ULONG>> kMappedAttributes = {
        {"Address", 0x3A29001E},
        {"City", 0x3A27001E},
        {"State", 0x3A28001E},
        {"Postal code", 0x3A2A001E},
        {"Country", 0x3A26001E},
        {"Title", 0x3A17001E},
        {"Company", 0x3A16001E},
        {"Department", 0x3A18001E},
        {"Office", 0x3A19001E},
        {"Assistant", 0x3A30001E},
        {"Phone number", 0x3A08001E},
        {"Business phone number 2", 0x3A1B001E},
        {"Fax number", 0x3A23001E},
        {"Assistant phone number", 0x3A2E001E},
        {"Home phone number", 0x3A09001E},
        {"Home phone number 2", 0x3A2F001E},
        {"Mobile number", 0x3A1C001E},
        {"Pager number", 0x3A21001E},
    };

    Ptr<IMAPISession> m_session;
    Ptr<IAddrBook> m_book;
};

// Containers

TEST_F(AddressBookTest, TheRootContainerListsTheGlobalAddressListWhoseContentsAreTheDirectory) {
    Ptr<IMAPITable> table = GalContents();
    ASSERT_TRUE(table);
    // The checks below address the values by their place in this list: 0 is the name, 1 the
    // address type, 2 the address, 3 the object type and 4 the display type.
    Rows rows = Query(table.Get(), {PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_OBJECT_TYPE,
                                    PR_DISPLAY_TYPE, PR_ENTRYID});
    ASSERT_TRUE(rows);
    // Ordered by display name; the custom recipient keeps its own address.
    EXPECT_EQ(Column(rows, 0),
              (std::vector<std::string>{"Alice Smith", "Bob Wong", "Bob Wongsen", "Carol King",
                                        "Dana Lee", "Dana Lee", "Dave Hill", "John Doe",
                                        "Partner Inc", "Sales Team"}));
    struct Expected {
        std::string name;
        std::string type;
        std::string address;
        ULONG objectType;
        ULONG displayType;
    };
    const Expected expected[] = {
        {"John Doe", "EX", kJdoe, MAPI_MAILUSER, DT_MAILUSER},
        {"Partner Inc", "SMTP", "info@partner.example", MAPI_MAILUSER, DT_REMOTE_MAILUSER},
        {"Sales Team", "EX", kSales, MAPI_DISTLIST, DT_DISTLIST},
    };
    for (const Expected& entry : expected) {
        SCOPED_TRACE(entry.name);
        auto names = Column(rows, 0);
        auto at = std::find(names.begin(), names.end(), entry.name) - names.begin();
        // A name that is not found gives an index equal to the size, which must not be used to
        // reach into the rows.
        ASSERT_LT(static_cast<std::size_t>(at), names.size());
        const SPropValue* values = rows->aRow[at].lpProps;
        EXPECT_EQ(TextOf(values[1]), entry.type);
        EXPECT_EQ(TextOf(values[2]), entry.address);
        EXPECT_EQ(values[3].Value.ul, entry.objectType);
        EXPECT_EQ(values[4].Value.ul, entry.displayType);
    }
    // Row 0 is Alice Smith by the order checked above, so her identifier has to lead back to
    // asmith's distinguished name.
    EXPECT_EQ(DnOf(rows->aRow[0].lpProps, rows->aRow[0].cValues), std::string(kAsmith));
}

TEST_F(AddressBookTest, TheContentsTableIsLive) {
    Ptr<IMAPITable> table = GalContents();
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    // The six entries that SetUp adds and four that the base fixture brings.
    EXPECT_EQ(count, 10u);
    directory::DirectoryBuilder("Acme").Mailbox(
        {.site = "East", .alias = "aaron", .displayName = "Aaron Ames", .server = "EXSRV1"});
    // The same table object is asked again without being reopened, so the new person has to come
    // from the table's own look at the directory.
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 11u);
    // A rename shows in the row, and the row moves to its new place.
    World().Write([&](world::Db& db) {
        // "Aardvark Dave" sorts before "Aaron Ames" by the fourth letter, d before o, so Dave Hill
        // has to move from near the end to the first row.
        directory::WriteValues(db, directory::GetObject(db, kDave),
                               *directory::FindStandardAttribute(directory::kAttrDisplayName),
                               {std::string("Aardvark Dave")});
    });
    Rows rows = Query(table.Get(), {PR_DISPLAY_NAME});
    auto names = Column(rows, 0);
    // Guards the two index accesses below; the exact count is not the point here.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Aardvark Dave");
    EXPECT_EQ(names[1], "Aaron Ames");
}

TEST_F(AddressBookTest, ContainersHoldOnlyWhatTheyHold) {
    // The root offers a hierarchy but no contents, and the global address list offers contents but
    // no hierarchy. Both refuse with MAPI_E_NO_SUPPORT and do not hand out an empty table.
    Ptr<IABContainer> root = Open<IABContainer>({}, MAPI_ABCONT);
    Ptr<IMAPITable> table;
    EXPECT_EQ(root->GetContentsTable(0, table.Out()), MAPI_E_NO_SUPPORT);
    Ptr<IABContainer> gal = Gal();
    EXPECT_EQ(gal->GetHierarchyTable(0, table.Out()), MAPI_E_NO_SUPPORT);
    // Entries open through a container as through the address book.
    Blob carol = DirectoryEntryId(kCarol);
    Ptr<IMailUser> user;
    ULONG type = 0;
    EXPECT_EQ(
        gal->OpenEntry(static_cast<ULONG>(carol.size()), reinterpret_cast<LPENTRYID>(carol.data()),
                       nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(user.Out())),
        S_OK);
    // The container is asked for a recipient's own identifier, and the type reported is the
    // entry's, not the container's.
    EXPECT_EQ(type, MAPI_MAILUSER);
}

// Restrictions

TEST_F(AddressBookTest, AnrOfExAndADistinguishedNameIsThatRecipientOnly) {
    Ptr<IMAPITable> table = GalContents();
    struct Case {
        std::string value;
        std::vector<std::string> names;
    };
    // The cases that find nobody are a name without its last letter, the container above the
    // recipients, a name that is not there, and an SMTP address put under the EX type. After the
    // EX prefix the whole distinguished name has to match.
    std::string jdoe = kJdoe;
    const Case cases[] = {
        {"EX:" + jdoe, {"John Doe"}},
        {"ex:" + directory::DnKey(jdoe), {"John Doe"}},  // names compare without case
        {"EX:" + std::string(kSales), {"Sales Team"}},
        {"EX:" + jdoe.substr(0, jdoe.size() - 1), {}},  // no prefix of a name
        {"EX:/o=Acme/ou=East/cn=Recipients", {}},
        {"EX:/o=Acme/ou=East/cn=Recipients/cn=nobody", {}},
        {"EX:info@partner.example", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The cases share one table, so each restriction also has to replace the one before it.
        EXPECT_EQ(AnrNames(table.Get(), c.value), c.names);
    }
    // Without the restriction the table has all its rows again.
    ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 10u);
}

TEST_F(AddressBookTest, AnrOfANameIsTheEqualNamesElseThoseThatBeginWithIt) {
    Ptr<IMAPITable> table = GalContents();
    // "Bob Wongsen" begins with the same letters, but an equal name exists and shuts out the
    // longer one. "Bob" equals no name, so both people whose names begin with it are found.
    EXPECT_EQ(AnrNames(table.Get(), "bob wong"), std::vector<std::string>{"Bob Wong"});
    EXPECT_EQ(AnrNames(table.Get(), "Bob"), (std::vector<std::string>{"Bob Wong", "Bob Wongsen"}));
    // A bare distinguished name works too, without the EX prefix.
    EXPECT_EQ(AnrNames(table.Get(), kCarol), std::vector<std::string>{"Carol King"});
    EXPECT_TRUE(AnrNames(table.Get(), "Zed").empty());
    SPropValue anr = Text(PR_ANR, "Bob");
    // Ambiguous name resolution knows equality only. The expected code is passed to Query, which
    // checks it against the result of the whole read.
    Query(table.Get(), {PR_DISPLAY_NAME}, PropertyIs(PR_ANR, anr, RELOP_NE), MAPI_E_TOO_COMPLEX);
}

TEST_F(AddressBookTest, DisplayTypeRestrictionsSelectTheKindOfEntry) {
    Ptr<IMAPITable> table = GalContents();
    struct Case {
        ULONG relop;
        ULONG displayType;
        std::vector<std::string> names;
    };
    // Of the ten entries eight are mail users, so the inequality leaves the remote user and the
    // distribution list. DT_GLOBAL is the type of the list itself and not of an entry in it, so it
    // selects nothing.
    const Case cases[] = {
        {RELOP_EQ, DT_DISTLIST, {"Sales Team"}},
        {RELOP_EQ, DT_REMOTE_MAILUSER, {"Partner Inc"}},
        {RELOP_NE, DT_MAILUSER, {"Partner Inc", "Sales Team"}},
        {RELOP_EQ, DT_GLOBAL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayType);
        SPropValue value = Number(PR_DISPLAY_TYPE, static_cast<LONG>(c.displayType));
        Rows rows =
            Query(table.Get(), {PR_DISPLAY_NAME}, PropertyIs(PR_DISPLAY_TYPE, value, c.relop));
        EXPECT_EQ(Column(rows, 0), c.names);
    }
}

// ResolveName

TEST_F(AddressBookTest, ResolveNameResolvesAUniqueMatchAndKeepsTheEntrysOtherValues) {
    struct Case {
        const char* name;
        const char* dn;
    };
    const Case cases[] = {
        {"Alice Smith", kAsmith}, {"alice SMITH", kAsmith},
        {"Ali", kAsmith},      // the only name that begins so
        {"Bob Wong", kBwong},  // an equal name wins over longer ones
        {kCarol, kCarol},      // a distinguished name
        {"Sales Team", kSales},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, because ResolveName changes the entries it resolves.
        AdrList list = AdrList::Names({c.name});
        ASSERT_EQ(m_book->ResolveName(0, 0, nullptr, list.Get()), S_OK);
        const ADRENTRY& entry = list[0];
        EXPECT_EQ(DnOf(entry.rgPropVals, entry.cValues), std::string(c.dn));
        EXPECT_EQ(TextIn(entry.rgPropVals, entry.cValues, PR_EMAIL_ADDRESS), c.dn);
        EXPECT_EQ(TextIn(entry.rgPropVals, entry.cValues, PR_ADDRTYPE), "EX");
        // The recipient type came from the caller and not from the directory, so it shows that the
        // values already in the entry survive resolution.
        const SPropValue* type = Find(entry.rgPropVals, entry.cValues, PR_RECIPIENT_TYPE);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->Value.ul, MAPI_TO);
        ASSERT_TRUE(Find(entry.rgPropVals, entry.cValues, PR_OBJECT_TYPE));
        ASSERT_TRUE(Find(entry.rgPropVals, entry.cValues, PR_DISPLAY_TYPE));
    }
    // The typed "ali" has to give way to the directory's display name, so a client can show the
    // full name after resolving.
    AdrList list = AdrList::Names({"ali"});
    ASSERT_EQ(m_book->ResolveName(0, 0, nullptr, list.Get()), S_OK);
    EXPECT_EQ(TextIn(list[0].rgPropVals, list[0].cValues, PR_DISPLAY_NAME), "Alice Smith");
    const SPropValue* objectType = Find(list[0].rgPropVals, list[0].cValues, PR_OBJECT_TYPE);
    EXPECT_EQ(objectType->Value.ul, MAPI_MAILUSER);
}

TEST_F(AddressBookTest, ResolveNameFailsForUnknownAndAmbiguousNamesButResolvesTheOthers) {
    struct Case {
        std::vector<std::string> names;
        HRESULT result;
        std::string named;  // the name the error record names
    };
    // In the last case all three names are tried: John Doe is resolved, and the code and the error
    // record speak of Bob although Nobody, which is unknown, comes before it.
    const Case cases[] = {
        {{"Nobody"}, MAPI_E_NOT_FOUND, "Nobody"},
        {{"Bob"}, MAPI_E_AMBIGUOUS_RECIP, "Bob"},            // two names begin so
        {{"Dana Lee"}, MAPI_E_AMBIGUOUS_RECIP, "Dana Lee"},  // two are equal
        {{""}, MAPI_E_NOT_FOUND, ""},
        {{"Nobody", "John Doe", "Bob"}, MAPI_E_AMBIGUOUS_RECIP, "Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        AdrList list = AdrList::Names(c.names);
        HRESULT hr = m_book->ResolveName(0, 0, nullptr, list.Get());
        EXPECT_EQ(hr, c.result);
        // The name is looked for between quotation marks, so for the empty name the record has to
        // contain an empty pair of them.
        EXPECT_NE(LastErrorText(hr).find("\"" + c.named + "\""), std::string::npos);
        // Resolution is judged per entry: a failing call may still have filled in some of them,
        // and the entries that failed must have gained no directory identifier.
        for (ULONG i = 0; i < list.Get()->cEntries; ++i) {
            bool resolved = c.names[i] == "John Doe";
            EXPECT_EQ(DnOf(list[i].rgPropVals, list[i].cValues).has_value(), resolved);
        }
    }
}

TEST_F(AddressBookTest, ResolveNameLeavesResolvedEntriesAlone) {
    // The directory also knows a John Doe. Because the entry already has an identifier it counts
    // as resolved, and the SMTP address has to win over the directory's entry.
    Blob oneOff = OneOffEntryId({"John Doe", "SMTP", "jd@example.com"});
    SPropValue entryId{};
    entryId.ulPropTag = PR_ENTRYID;
    entryId.Value.bin = {static_cast<ULONG>(oneOff.size()), oneOff.data()};
    AdrList list({{Text(PR_DISPLAY_NAME, "John Doe"), entryId}});
    LPSPropValue before = list[0].rgPropVals;
    ASSERT_EQ(m_book->ResolveName(0, 0, nullptr, list.Get()), S_OK);
    // Compares the pointers, not the contents: the values have to be in the very buffer they were
    // in before.
    EXPECT_EQ(list[0].rgPropVals, before);
    // The calls for wide strings and without a list are refused with codes of their own, even
    // though the entry needs no work.
    EXPECT_EQ(m_book->ResolveName(0, MAPI_UNICODE, nullptr, list.Get()), MAPI_E_UNKNOWN_FLAGS);
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, nullptr), MAPI_E_INVALID_PARAMETER);
}

// Mail users

TEST_F(AddressBookTest, AMailUsersPropertiesComeFromItsDirectoryAttributes) {
    // Carol was given every mapped attribute in SetUp, which is why she is the one to be read in
    // full.
    Ptr<IMailUser> carol = Open<IMailUser>(DirectoryEntryId(kCarol), MAPI_MAILUSER);
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    // Everything it has, and no warning.
    ASSERT_EQ(carol->GetProps(nullptr, 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    for (const auto& [attribute, tag] : kMappedAttributes) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(TextIn(raw, count, tag), "v " + attribute);
    }
    // Custom attribute n is PR_EMS_AB_EXTENSION_ATTRIBUTE_n, whatever the site calls it.
    for (ULONG n = 1; n <= 10; ++n)
        EXPECT_EQ(TextIn(raw, count, 0x802D001E + (n - 1) * 0x10000),
                  "custom " + std::to_string(n));
    EXPECT_EQ(TextIn(raw, count, PR_DISPLAY_NAME), "Carol King");
    EXPECT_EQ(TextIn(raw, count, PR_GIVEN_NAME), "Carol");
    EXPECT_EQ(TextIn(raw, count, PR_SURNAME), "King");
    EXPECT_EQ(TextIn(raw, count, PR_EMAIL_ADDRESS), kCarol);
    EXPECT_EQ(TextIn(raw, count, PR_ADDRTYPE), "EX");
    EXPECT_EQ(DnOf(raw, count), std::string(kCarol));
    EXPECT_TRUE(Find(raw, count, PR_EMS_AB_MANAGER));   // as an object to open
    EXPECT_FALSE(Find(raw, count, PR_EMS_AB_REPORTS));  // she has none
    // Strictly ascending property ids also mean that no property comes back twice.
    for (ULONG i = 1; i < count; ++i)
        EXPECT_LT(PROP_ID(raw[i - 1].ulPropTag), PROP_ID(raw[i].ulPropTag));
    LPSPropTagArray list = nullptr;
    ASSERT_EQ(carol->GetPropList(0, &list), S_OK);
    Buffer<SPropTagArray> owned(list);
    // The list of tags and the full read have to agree on how many properties there are.
    EXPECT_EQ(list->cValues, count);
}

TEST_F(AddressBookTest, AskedPropertiesThatAreMissingComeBackAsErrors) {
    Ptr<IMailUser> dave = Open<IMailUser>(DirectoryEntryId(kDave), MAPI_MAILUSER);
    // The macro declares a structure laid out like an SPropTagArray with room for three tags,
    // hence the cast in the call.
    SizedSPropTagArray(3, tags) = {3, {PR_DISPLAY_NAME, PR_GIVEN_NAME, PR_TITLE}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    // Dave has a name but no given name or title, so the call succeeds with a warning: three slots
    // come back in the order asked, two of them errors.
    ASSERT_EQ(dave->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw),
              MAPI_W_ERRORS_RETURNED);
    Buffer<SPropValue> values(raw);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(TextOf(raw[0]), "Dave Hill");
    // The error value keeps the id of the property asked for and replaces only its type, so a
    // caller can tell which one is missing.
    EXPECT_EQ(raw[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_GIVEN_NAME)));
    EXPECT_EQ(raw[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(raw[2].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_TITLE)));
    SPropValue change = Text(PR_TITLE, "Boss");
    // Entries are read-only to clients; the tests change the directory through World() instead.
    EXPECT_EQ(dave->SetProps(1, &change, nullptr), MAPI_E_NO_ACCESS);
}

TEST_F(AddressBookTest, ARenamedCustomAttributeStillMapsByItsNumber) {
    World().Write([&](world::Db& db) {
        auto dave = directory::GetObject(db, kDave);
        // Written under the site's name for it, as an administrator sees it.
        const auto* badge = directory::ResolveAttribute(db, dave, "Badge number");
        // Leaves the lambda, not the test: if the name is unknown the write is skipped and the
        // check at the end fails as well.
        ASSERT_TRUE(badge);
        directory::WriteValues(db, dave, *badge, {std::string("B-7")});
    });
    Ptr<IMailUser> dave = Open<IMailUser>(DirectoryEntryId(kDave), MAPI_MAILUSER);
    // Asks by the attribute's number, while the value was written under the name the site gave it.
    // Both have to lead to custom attribute 3.
    SizedSPropTagArray(1, tags) = {1, {PR_EMS_AB_EXTENSION_ATTRIBUTE_3}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(dave->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    EXPECT_EQ(TextOf(raw[0]), "B-7");
}

TEST_F(AddressBookTest, TheSessionsIdentityOpensAsItsMailUser) {
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    // The identity is the entry identifier of the mailbox that logged on, which is jdoe's.
    ASSERT_EQ(m_session->QueryIdentity(&size, &raw), S_OK);
    Buffer<ENTRYID> identity(raw);
    Ptr<IMailUser> user;
    ULONG type = 0;
    // Opened through the session and not through the address book, to see that the session passes
    // address book identifiers on.
    ASSERT_EQ(m_session->OpenEntry(size, raw, nullptr, 0, &type,
                                   reinterpret_cast<LPUNKNOWN*>(user.Out())),
              S_OK);
    EXPECT_EQ(type, MAPI_MAILUSER);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(user->GetProps(nullptr, 0, &count, &values), S_OK);
    Buffer<SPropValue> owned(values);
    EXPECT_EQ(TextIn(values, count, PR_DISPLAY_NAME), "John Doe");
    EXPECT_EQ(TextIn(values, count, PR_EMAIL_ADDRESS), kJdoe);
    // jdoe stands in the middle of the chain, below asmith and above carol and dave, so both
    // properties have to be present.
    EXPECT_TRUE(Find(values, count, PR_EMS_AB_MANAGER));
    EXPECT_TRUE(Find(values, count, PR_EMS_AB_REPORTS));
}

TEST_F(AddressBookTest, TheManagerAndTheDirectReportsOpenAsLiveTables) {
    Ptr<IMailUser> jdoe = Open<IMailUser>(DirectoryEntryId(kJdoe), MAPI_MAILUSER);
    // Opens an object property as a table, the way a client reads it. The cast is needed because
    // the method hands out the object as an IUnknown.
    auto table = [&](IMailUser* user, ULONG tag) {
        Ptr<IMAPITable> opened;
        EXPECT_EQ(user->OpenProperty(tag, &IID_IMAPITable, 0, MAPI_DEFERRED_ERRORS,
                                     reinterpret_cast<LPUNKNOWN*>(opened.Out())),
                  S_OK);
        return opened;
    };
    Ptr<IMAPITable> manager = table(jdoe.Get(), PR_EMS_AB_MANAGER);
    Rows rows = Query(manager.Get(), {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME, PR_ENTRYID});
    EXPECT_EQ(Column(rows, 0), std::vector<std::string>{kAsmith});
    EXPECT_EQ(Column(rows, 1), std::vector<std::string>{"Alice Smith"});
    EXPECT_EQ(DnOf(rows->aRow[0].lpProps, rows->aRow[0].cValues), std::string(kAsmith));

    Ptr<IMAPITable> reports = table(jdoe.Get(), PR_EMS_AB_REPORTS);
    rows = Query(reports.Get(), {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME});
    EXPECT_EQ(Column(rows, 1), (std::vector<std::string>{"Carol King", "Dave Hill"}));
    // Gives bwong a manager while the reports table is open. The reports are not written on jdoe;
    // they follow from the manager of the others, so a third row has to appear at its place in
    // name order.
    SetManager(kBwong, kJdoe);
    rows = Query(reports.Get(), {PR_DISPLAY_NAME});
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"Bob Wong", "Carol King", "Dave Hill"}));

    // No manager: an empty table.
    Ptr<IMailUser> asmith = Open<IMailUser>(DirectoryEntryId(kAsmith), MAPI_MAILUSER);
    // The temporary Ptr lives to the end of the statement, so the raw pointer taken from it is
    // good for the whole query.
    rows = Query(table(asmith.Get(), PR_EMS_AB_MANAGER).Get(), {PR_EMAIL_ADDRESS});
    EXPECT_EQ(rows->cRows, 0u);

    // Two different refusals: a plain text property cannot be opened as an object at all, while
    // the manager can be, but not with this interface.
    Ptr<IUnknown> other;
    EXPECT_EQ(jdoe->OpenProperty(PR_DISPLAY_NAME, &IID_IMAPITable, 0, 0, other.Out()),
              MAPI_E_NO_SUPPORT);
    EXPECT_EQ(jdoe->OpenProperty(PR_EMS_AB_MANAGER, &IID_IMAPIProp, 0, 0, other.Out()),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
}

TEST_F(AddressBookTest, DistributionListsOpenWithTheirOwnObjectType) {
    // A distribution list is read through IMailUser as well; the type reported by OpenEntry tells
    // it from a person.
    Ptr<IMailUser> sales = Open<IMailUser>(DirectoryEntryId(kSales), MAPI_DISTLIST);
    SizedSPropTagArray(3, tags) = {3, {PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_EMAIL_ADDRESS}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(sales->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    Buffer<SPropValue> values(raw);
    EXPECT_EQ(raw[0].Value.ul, MAPI_DISTLIST);
    EXPECT_EQ(raw[1].Value.ul, DT_DISTLIST);
    EXPECT_EQ(TextOf(raw[2]), kSales);
}

TEST_F(AddressBookTest, OpenEntryRefusesIdentifiersOfNoEntry) {
    Blob gone = DirectoryEntryId("/o=Acme/ou=East/cn=Recipients/cn=gone");
    // This object does exist in the directory, but it is a server, so it has to look the same as a
    // recipient that is missing.
    Blob server = DirectoryEntryId("/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1");
    Blob damaged = DirectoryEntryId(kCarol);
    damaged.pop_back();  // the name's terminator
    // Bytes that do not carry the address book's provider identifier, which is a different failure
    // from a damaged identifier of its own.
    Blob foreign(24, 0x11);
    Blob carol = DirectoryEntryId(kCarol);
    struct Case {
        const char* what;
        const Blob* entryId;
        ULONG flags;
        HRESULT result;
    };
    // Carol's identifier is good, so in the last two cases it is the flags that are refused.
    const Case cases[] = {
        {"a recipient that is not there", &gone, 0, MAPI_E_NOT_FOUND},
        {"a directory object that is no recipient", &server, 0, MAPI_E_NOT_FOUND},
        {"a damaged identifier", &damaged, 0, MAPI_E_INVALID_ENTRYID},
        {"another provider's identifier", &foreign, 0, MAPI_E_UNKNOWN_ENTRYID},
        {"a wish to change it", &carol, MAPI_MODIFY, MAPI_E_NO_ACCESS},
        {"an unknown flag", &carol, 0x100, MAPI_E_UNKNOWN_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a pointer that is not null, so the check below proves that a failing call
        // clears it. It must not be released or followed.
        LPUNKNOWN object = reinterpret_cast<LPUNKNOWN>(1);
        ULONG type = 0;
        EXPECT_EQ(
            m_book->OpenEntry(static_cast<ULONG>(c.entryId->size()),
                              reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(c.entryId->data())),
                              nullptr, c.flags, &type, &object),
            c.result);
        EXPECT_EQ(object, nullptr);
    }
    // The identifier and the flags are good here, and only the interface does not fit an address
    // book entry.
    LPUNKNOWN object = nullptr;
    EXPECT_EQ(m_book->OpenEntry(static_cast<ULONG>(carol.size()),
                                reinterpret_cast<LPENTRYID>(carol.data()), &IID_IMsgStore, 0,
                                nullptr, &object),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
}

// One-off entries

TEST_F(AddressBookTest, OneOffEntriesRoundTrip) {
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    // The method takes non-const strings, so literals cannot be passed directly.
    char name[] = "KS Vellora";
    char type[] = "EX";
    // The type is EX, but the directory lists no such recipient. A one-off entry is made and
    // opened from its own three texts, without a lookup.
    char address[] = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
    ASSERT_EQ(m_book->CreateOneOff(name, type, address, 0, &size, &raw), S_OK);
    Buffer<ENTRYID> entryId(raw);
    auto parsed = ParseOneOffEntryId(EntryIdBytes(size, raw));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->displayName, name);
    EXPECT_EQ(parsed->addressType, type);
    EXPECT_EQ(parsed->address, address);
    // Opening needs nothing but the identifier, so the user's name, type and address below have to
    // come out of its bytes.
    Ptr<IMailUser> user = Open<IMailUser>({reinterpret_cast<BYTE*>(raw), size}, MAPI_MAILUSER);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(user->GetProps(nullptr, 0, &count, &values), S_OK);
    Buffer<SPropValue> owned(values);
    EXPECT_EQ(TextIn(values, count, PR_DISPLAY_NAME), name);
    EXPECT_EQ(TextIn(values, count, PR_ADDRTYPE), type);
    EXPECT_EQ(TextIn(values, count, PR_EMAIL_ADDRESS), address);
    // The opened entry reports the same identifier it was opened by, byte for byte, so it can be
    // stored and used again.
    const SPropValue* own = Find(values, count, PR_ENTRYID);
    ASSERT_TRUE(own);
    EXPECT_EQ(Blob(own->Value.bin.lpb, own->Value.bin.lpb + own->Value.bin.cb),
              Blob(reinterpret_cast<BYTE*>(raw), reinterpret_cast<BYTE*>(raw) + size));

    EXPECT_EQ(m_book->CreateOneOff(name, type, nullptr, 0, &size, &raw), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(m_book->CreateOneOff(name, type, address, 0x1000, &size, &raw), MAPI_E_UNKNOWN_FLAGS);
}

// The address dialog

class AddressDialogTest : public AddressBookTest {
protected:
    void SetUp() override {
        // The base SetUp opens the address book that the dialog compares against. Its TearDown
        // removes the hook set here.
        AddressBookTest::SetUp();
        SetAddressDialog([this](const AddressDialogRequest& request) {
            // Kept as a copy, since the tests look at the request after the call has returned.
            m_requests.push_back(request);
            // The dialog browses the address book it is given.
            EXPECT_EQ(request.addressBook, m_book.Get());
            return m_answer;
        });
    }

    HRESULT Address(ULONG flags, const char* caption, std::vector<LPSTR> wells, LPADRLIST* list,
                    ULONG* wellTypes = nullptr) {
        // Not a real window: the handle is just passed along, and the first test checks that it
        // reaches the dialog unchanged.
        ULONG_PTR window = 0x1234;
        ADRPARM parameters{};
        parameters.ulFlags = flags;
        parameters.lpszCaption = const_cast<LPSTR>(caption);
        parameters.cDestFields = static_cast<ULONG>(wells.size());
        // Without wells the titles pointer is null, which goes with a count of 0.
        parameters.lppszDestTitles = wells.empty() ? nullptr : wells.data();
        parameters.lpulDestComps = wellTypes;
        return m_book->Address(&window, &parameters, list);
    }

    // The requests the dialog received, in order; empty means that it was not shown.
    std::vector<AddressDialogRequest> m_requests;
    // What the dialog will answer: empty stands for cancelling, an empty vector for closing it
    // with nothing picked.
    std::optional<std::vector<AddressPick>> m_answer;
};

TEST_F(AddressDialogTest, TheDialogGetsTheWellsAndTheInitialListAndItsPicksComeBack) {
    Blob asmith = DirectoryEntryId(kAsmith);
    SPropValue entryId{};
    entryId.ulPropTag = PR_ENTRYID;
    entryId.Value.bin = {static_cast<ULONG>(asmith.size()), asmith.data()};
    AdrList list(
        {{entryId, Text(PR_DISPLAY_NAME, "Alice Smith"), Number(PR_RECIPIENT_TYPE, MAPI_TO)}});
    // A pick is an identifier and the index of a well. The index selects from the types below, so
    // 0 becomes MAPI_TO and 1 becomes MAPI_BCC.
    m_answer = std::vector<AddressPick>{
        {asmith, 0},
        {OneOffEntryId({"Outside", "SMTP", "out@example.com"}), 0},
        {DirectoryEntryId(kSales), 1},
    };
    char recipients[] = "Recipients";
    char copies[] = "Copies";
    ULONG types[] = {MAPI_TO, MAPI_BCC};
    ASSERT_EQ(Address(DIALOG_MODAL | AB_SELECTONLY | AB_RESOLVE, "Select Notification Recipients",
                      {recipients, copies}, list.Out(), types),
              S_OK);
    ASSERT_EQ(m_requests.size(), 1u);
    const AddressDialogRequest& request = m_requests[0];
    EXPECT_EQ(request.parent, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(request.caption, "Select Notification Recipients");
    // The flags of the call combined, handed to the dialog without a change.
    EXPECT_EQ(request.flags, 0x31u);
    EXPECT_EQ(request.wellTitles, (std::vector<std::string>{"Recipients", "Copies"}));
    ASSERT_EQ(request.initial.size(), 1u);
    // The initial entry arrives with its three values in the order the list had them: identifier,
    // name, recipient type.
    ASSERT_EQ(request.initial[0].size(), 3u);
    EXPECT_EQ(request.initial[0][1].AsString(), "Alice Smith");
    EXPECT_EQ(request.initial[0][0].AsBinary(), asmith);

    // The old list was freed (the fixture counts the buffers); the new one holds the picks.
    ASSERT_TRUE(list.Get());
    ASSERT_EQ(list.Get()->cEntries, 3u);
    struct Expected {
        const char* name;
        const char* type;
        const char* address;
        ULONG recipientType;
    };
    const Expected expected[] = {
        {"Alice Smith", "EX", kAsmith, MAPI_TO},
        {"Outside", "SMTP", "out@example.com", MAPI_TO},
        {"Sales Team", "EX", kSales, MAPI_BCC},
    };
    for (ULONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const ADRENTRY& entry = list[i];
        EXPECT_EQ(TextIn(entry.rgPropVals, entry.cValues, PR_DISPLAY_NAME), expected[i].name);
        EXPECT_EQ(TextIn(entry.rgPropVals, entry.cValues, PR_ADDRTYPE), expected[i].type);
        // The picks carried no names or addresses. They were read from the directory for two of
        // them and from the one-off identifier itself for "Outside".
        EXPECT_EQ(TextIn(entry.rgPropVals, entry.cValues, PR_EMAIL_ADDRESS), expected[i].address);
        ASSERT_TRUE(Find(entry.rgPropVals, entry.cValues, PR_ENTRYID));
        ASSERT_TRUE(Find(entry.rgPropVals, entry.cValues, PR_OBJECT_TYPE));
        const SPropValue* type = Find(entry.rgPropVals, entry.cValues, PR_RECIPIENT_TYPE);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->Value.ul, expected[i].recipientType);
    }
    // A picked entry opens by its identifier.
    const SPropValue* picked = Find(list[2].rgPropVals, list[2].cValues, PR_ENTRYID);
    // Open also checks the reported type, so this confirms that the third pick is the distribution
    // list.
    Open<IMailUser>({picked->Value.bin.lpb, picked->Value.bin.cb}, MAPI_DISTLIST);
}

TEST_F(AddressDialogTest, ASinglePickHasNoWellsAndKeepsTheFirstEntry) {
    // Two picks for a dialog that asks for one, to see that the second is dropped. The well index
    // is left out, since there are no wells.
    m_answer = std::vector<AddressPick>{{DirectoryEntryId(kCarol)}, {DirectoryEntryId(kDave)}};
    AdrList list;
    ASSERT_EQ(Address(DIALOG_MODAL | ADDRESS_ONE | AB_SELECTONLY | AB_RESOLVE, "Select Manager", {},
                      list.Out()),
              S_OK);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_TRUE(m_requests[0].wellTitles.empty());
    EXPECT_TRUE(m_requests[0].initial.empty());
    ASSERT_TRUE(list.Get());
    ASSERT_EQ(list.Get()->cEntries, 1u);
    EXPECT_EQ(TextIn(list[0].rgPropVals, list[0].cValues, PR_EMAIL_ADDRESS), kCarol);
    // The recipient type comes from the well, so a pick without one has none.
    EXPECT_FALSE(Find(list[0].rgPropVals, list[0].cValues, PR_RECIPIENT_TYPE));
}

TEST_F(AddressDialogTest, NothingPickedGivesNoList) {
    m_answer = std::vector<AddressPick>{};
    // Starts with a filled list, so the null at the end shows that the call replaced it. The call
    // still succeeds, which sets this case apart from cancelling.
    AdrList list = AdrList::Names({"Alice Smith"});
    char recipients[] = "Recipients";
    ASSERT_EQ(Address(DIALOG_MODAL, "Pick", {recipients}, list.Out()), S_OK);
    EXPECT_EQ(list.Get(), nullptr);
}

TEST_F(AddressDialogTest, CancellingLeavesTheListToTheCaller) {
    // No answer at all means the user cancelled.
    m_answer = std::nullopt;
    AdrList list = AdrList::Names({"Alice Smith"});
    LPADRLIST before = list.Get();
    char recipients[] = "Recipients";
    EXPECT_EQ(Address(DIALOG_MODAL, "Pick", {recipients}, list.Out()), MAPI_E_USER_CANCEL);
    // The same pointer as before: the list was neither freed nor replaced, and the name in it can
    // still be read.
    EXPECT_EQ(list.Get(), before);
    EXPECT_EQ(TextIn(list[0].rgPropVals, list[0].cValues, PR_DISPLAY_NAME), "Alice Smith");
}

TEST_F(AddressDialogTest, ProgramsWithoutADialogFailWithARecord) {
    // Takes away the dialog that SetUp installed, so the program is one that has none.
    SetAddressDialog({});
    LPADRLIST list = nullptr;
    HRESULT hr = Address(DIALOG_MODAL | ADDRESS_ONE, "Select Manager", {}, &list);
    EXPECT_EQ(hr, MAPI_E_NO_SUPPORT);
    EXPECT_FALSE(LastErrorText(hr).empty());
    EXPECT_EQ(list, nullptr);
    // These two calls fail for their arguments and not for the missing dialog, which shows that
    // the flags are checked first.
    EXPECT_EQ(Address(ADDRESS_ONE, "Modeless", {}, &list), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(Address(DIALOG_MODAL | 0x100, "Odd", {}, &list), MAPI_E_UNKNOWN_FLAGS);
    EXPECT_TRUE(m_requests.empty());
}

TEST_F(AddressDialogTest, APickOfNoEntryFailsTheCall) {
    // The identifier is well formed but names nobody. The dialog's answer is checked like a
    // client's input, and no half-filled list is handed out.
    m_answer =
        std::vector<AddressPick>{{DirectoryEntryId("/o=Acme/ou=East/cn=Recipients/cn=gone")}};
    LPADRLIST list = nullptr;
    EXPECT_EQ(Address(DIALOG_MODAL | ADDRESS_ONE, "Select Manager", {}, &list), MAPI_E_NOT_FOUND);
    EXPECT_EQ(list, nullptr);
    // Carol exists, but the pick names well 3 while the call offers a single one, whose index is
    // 0.
    m_answer = std::vector<AddressPick>{{DirectoryEntryId(kCarol), 3}};
    char recipients[] = "Recipients";
    EXPECT_EQ(Address(DIALOG_MODAL, "Pick", {recipients}, &list), MAPI_E_INVALID_PARAMETER);
}

// The session

TEST_F(AddressBookTest, EverythingEndsWithTheSessionsLogoff) {
    // The table and the user are obtained before the logoff, because the point is that objects
    // still held stop working too.
    Ptr<IMAPITable> table = GalContents();
    Ptr<IMailUser> carol = Open<IMailUser>(DirectoryEntryId(kCarol), MAPI_MAILUSER);
    m_session->Logoff(0, 0, 0);
    ULONG count = 0;
    EXPECT_EQ(table->GetRowCount(0, &count), MAPI_E_END_OF_SESSION);
    LPSPropValue values = nullptr;
    EXPECT_EQ(carol->GetProps(nullptr, 0, &count, &values), MAPI_E_END_OF_SESSION);
    AdrList list = AdrList::Names({"Alice Smith"});
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, list.Get()), MAPI_E_END_OF_SESSION);
    Ptr<IAddrBook> again;
    // The session object remains callable after its logoff, but opens nothing more.
    EXPECT_EQ(m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, again.Out()),
              MAPI_E_END_OF_SESSION);
}

TEST_F(AddressBookTest, FaultRulesFailTheCallsWhoseFailuresCallersHandle) {
    constexpr HRESULT kCode = MAPI_E_NETWORK_ERROR;
    // Pairs the operation name that a rule matches with a call that reaches it. Each call sets up
    // its own arguments, so it can be made twice.
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"OpenAddressBook",
         [&] {
             Ptr<IAddrBook> book;
             return m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
         }},
        {"ResolveName",
         [&] {
             AdrList list = AdrList::Names({"Alice Smith"});
             return m_book->ResolveName(0, 0, nullptr, list.Get());
         }},
        {"CreateOneOff",
         [&] {
             char name[] = "n", type[] = "EX", address[] = "a";
             ULONG size = 0;
             LPENTRYID raw = nullptr;
             HRESULT hr = m_book->CreateOneOff(name, type, address, 0, &size, &raw);
             // Frees the identifier of the call that succeeds; in the failing one raw is still
             // null.
             MAPIFreeBuffer(raw);
             return hr;
         }},
        {"OpenEntry",
         [&] {
             Ptr<IUnknown> root;
             return m_book->OpenEntry(0, nullptr, nullptr, 0, nullptr, root.Out());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        World().Write([&](world::Db& db) {
            // Removes the rule of the case before, so only the operation under test can fail.
            world::ClearFaultRules(db);
            world::FaultRule rule;
            rule.operation = c.operation;
            // A count of 1 strikes at the first call and lets the second one through.
            rule.when = world::FaultWhen::Count;
            rule.n = 1;
            // Rules hold the code as an unsigned number, while an HRESULT is signed and negative
            // for failures.
            rule.code = static_cast<std::uint32_t>(kCode);
            world::AddFaultRule(db, rule);
        });
        EXPECT_EQ(c.call(), kCode);
        EXPECT_EQ(c.call(), S_OK);  // only the first call fails
    }
}

}  // namespace
}  // namespace vl::mapi::testing
