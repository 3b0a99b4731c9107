// Address book lookups per second in a directory of 1,000 and of 100,000 recipients: ResolveName
// by display name and a PR_ANR restriction of "EX:" and a distinguished name on the global
// address list, and how much slower each is in the large directory.
#include "directory/directory_builder.h"
#include "directory/directory_store.h"
#include "mapi/mapi.h"
#include "world/builder.h"
#include "world/world.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds a directory of a given size in a temporary world, logs on to it through MAPI and times
// two kinds of lookup against it. Measure does this once for each size and returns the two rates;
// main sets them side by side. A lookup is a callable that gets its running number, picks a
// recipient by Target and says whether the right answer came back. The names, aliases and
// distinguished names are computed from the recipient's number, so a lookup can work out the
// expected answer without keeping a list.
constexpr int kLookups = 2000;
constexpr const char* kOrganization = "Acme";

// Six digits with leading zeros, as in "User 000042", keep the names equally long, so that no name
// is the beginning of another. Without the zeros "User 1" would also begin "User 10" and could
// match several recipients.
std::string DisplayName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "User %06d", i);
    return name;
}

std::string Alias(int i) {
    return "user" + std::to_string(i);
}

std::string Dn(int i) {
    return "/o=Acme/ou=East/cn=Recipients/cn=" + Alias(i);
}

// Failed lookups are reported but stay in the rate, so a figure printed below a failure line does
// not stand for successful lookups alone. The time includes what the callable does to build its
// request.
double LookupsPerSecond(const std::function<bool(int)>& lookup) {
    auto start = std::chrono::steady_clock::now();
    int failures = 0;
    for (int i = 0; i < kLookups; ++i)
        failures += lookup(i) ? 0 : 1;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (failures > 0)
        std::printf("  %d of %d lookups failed\n", failures, kLookups);
    return kLookups / elapsed.count();
}

// The recipient a lookup asks for: spread over the whole directory.
int Target(int lookup, int recipients) {
    // 7919 shares no factor with 1,000 or 100,000, so the targets do not repeat before the whole
    // directory has been gone through. With 1,000 recipients, lookups 0, 1 and 2 ask for 0, 919
    // and 838.
    return static_cast<int>((static_cast<long long>(lookup) * 7919) % recipients);
}

// A list of one name, built as callers build it.
LPADRLIST NameList(const std::string& name) {
    void* list = nullptr;
    MAPIAllocateBuffer(CbNewADRLIST(1), &list);
    void* values = nullptr;
    // The property array is an allocation of its own because FreePadrlist frees each entry's array
    // apart from the list, and ResolveName may put another array in its place. The text is chained
    // to the array by MAPIAllocateMore and goes with it.
    MAPIAllocateBuffer(sizeof(SPropValue), &values);
    void* text = nullptr;
    MAPIAllocateMore(static_cast<ULONG>(name.size() + 1), values, &text);
    std::memcpy(text, name.c_str(), name.size() + 1);
    auto* value = static_cast<LPSPropValue>(values);
    value->ulPropTag = PR_DISPLAY_NAME;
    value->Value.lpszA = static_cast<LPSTR>(text);
    auto* adrList = static_cast<LPADRLIST>(list);
    adrList->cEntries = 1;
    adrList->aEntries[0] = {0, 1, value};
    return adrList;
}

// Both rates stay 0 when the address book does not open.
struct Rates {
    double resolveName = 0;
    double anr = 0;
};

Rates Measure(int recipients) {
    vl::world::TemporaryWorld world;
    world.Builder()
        .Site("East")
        .Server("EXSRV1", "East")
        .Workstation("WKS1")
        .Account({"bench", "x", "Bench"})
        .DefaultMachine("WKS1")
        .DefaultAccount("WKS1", "ACME\\bench");
    auto started = std::chrono::steady_clock::now();
    vl::directory::DirectorySchema().Ensure();
    vl::world::World::Current().Write([&](vl::world::Db& db) {
        vl::directory::AddServer(db, kOrganization, "East", "EXSRV1");
        // Recipient 0 alone belongs to the account ACME\bench, the world's default account; the
        // profile below is made for that same mailbox.
        for (int i = 0; i < recipients; ++i)
            vl::directory::AddMailbox(db, kOrganization,
                                      {.site = "East",
                                       .alias = Alias(i),
                                       .displayName = DisplayName(i),
                                       .server = "EXSRV1",
                                       .ntAccount = i == 0 ? "ACME\\bench" : ""});
    });
    std::chrono::duration<double> built = std::chrono::steady_clock::now() - started;
    std::printf("%d recipients (directory built in %.1f s)\n", recipients, built.count());

    Rates rates;
    MAPIInitialize(nullptr);
    vl::mapi::CreateMailboxProfile("Bench", Dn(0), "EXSRV1");
    char profile[] = "Bench";
    LPMAPISESSION session = nullptr;
    LPADRBOOK book = nullptr;
    LPUNKNOWN gal = nullptr;
    LPMAPITABLE table = nullptr;
    if (MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION,
                    &session) != S_OK ||
        session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &book) != S_OK) {
        std::printf("  the address book did not open\n");
        return rates;
    }

    rates.resolveName = LookupsPerSecond([&](int i) {
        int target = Target(i, recipients);
        LPADRLIST list = NameList(DisplayName(target));
        bool found = false;
        // ResolveName puts its result into the list it was given, so the entry is read again
        // afterwards. The address must be the target's distinguished name: a match with another
        // recipient counts as a failure.
        if (book->ResolveName(0, 0, nullptr, list) == S_OK) {
            const ADRENTRY& entry = list->aEntries[0];
            for (ULONG v = 0; v < entry.cValues; ++v)
                if (entry.rgPropVals[v].ulPropTag == PR_EMAIL_ADDRESS)
                    found = entry.rgPropVals[v].Value.lpszA == Dn(target);
        }
        FreePadrlist(list);
        return found;
    });

    // The global address list as callers find it: the root's hierarchy row of DT_GLOBAL.
    LPUNKNOWN root = nullptr;
    LPMAPITABLE hierarchy = nullptr;
    LPSRowSet containers = nullptr;
    book->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, nullptr, &root);
    static_cast<LPABCONT>(root)->GetHierarchyTable(0, &hierarchy);
    HrQueryAllRows(hierarchy, nullptr, nullptr, nullptr, 0, &containers);
    // A reference into the rows, which is why they are freed after OpenEntry has used the
    // identifier.
    const SBinary& galId = containers->aRow[0].lpProps[0].Value.bin;
    book->OpenEntry(galId.cb, reinterpret_cast<LPENTRYID>(galId.lpb), nullptr, MAPI_BEST_ACCESS,
                    nullptr, &gal);
    FreeProws(containers);
    hierarchy->Release();
    root->Release();
    static_cast<LPABCONT>(gal)->GetContentsTable(0, &table);

    SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DISPLAY_NAME}};
    // The contents table was opened once, before the clock starts; the rate covers setting the
    // restriction and fetching the rows. Exactly one row must come back, so an ambiguous match
    // fails as well.
    rates.anr = LookupsPerSecond([&](int i) {
        std::string value = "EX:" + Dn(Target(i, recipients));
        SPropValue anr{};
        anr.ulPropTag = PR_ANR;
        anr.Value.lpszA = value.data();
        SRestriction restriction{};
        restriction.rt = RES_PROPERTY;
        restriction.res.resProperty = {RELOP_EQ, PR_ANR, &anr};
        LPSRowSet rows = nullptr;
        bool found = HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(&columns),
                                    &restriction, nullptr, 0, &rows) == S_OK &&
                     rows->cRows == 1;
        FreeProws(rows);
        return found;
    });

    // Released from the inside out, table, container, book and then session, with MAPIUninitialize
    // after the last of them.
    table->Release();
    gal->Release();
    book->Release();
    session->Logoff(0, 0, 0);
    session->Release();
    MAPIUninitialize();
    return rates;
}

// The ratio divides the small directory's rate by the large one's: 5,000 and 2,500 lookups per
// second give 2.00, a lookup that takes twice as long. At 1.00 the size makes no difference.
void Report(const char* what, double small, double large) {
    std::printf("%-38s %9.0f /s at 1,000   %9.0f /s at 100,000   ratio %.2f\n", what, small, large,
                small / large);
}

}  // namespace

int main() {
    Rates small = Measure(1000);
    Rates large = Measure(100000);
    std::printf("%d lookups each\n", kLookups);
    Report("ResolveName by display name", small.resolveName, large.resolveName);
    Report("PR_ANR \"EX:\" + distinguished name", small.anr, large.anr);
    return 0;
}
