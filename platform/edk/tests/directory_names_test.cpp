// Listing the distinguished names of one class below a container.
#include "edk_fixture.h"

#include "edk/directory_names.h"

#include <directory/directory_error.h>

#include <cstring>

namespace vl::edk::testing {
namespace {

using Listing = EdkTest;

// The names of the list, the empty one that ends it left out; the failure in hr.
std::vector<std::string> List(const char* server, const char* base, const char* objectClass,
                              HRESULT& hr) {
    // Stays null if the call fails without writing it, and the loop below then yields no names.
    LPSTR raw = nullptr;
    hr = ListDistinguishedNames(server, base, objectClass, &raw);
    // Takes ownership before the names are copied, since the fixture's TearDown counts the MAPI
    // buffers still live.
    Buffer<char> list(raw);
    std::vector<std::string> names;
    // Steps over each name and its zero: "/o=Acme/ou=East" has 15 characters, so the next name
    // starts at 16. The empty name after the last one stops the walk.
    for (const char* name = raw; name && *name; name += std::strlen(name) + 1)
        names.emplace_back(name);
    return names;
}

TEST_F(Listing, TheSitesOfTheOrganizationAreListedInOrder) {
    HRESULT hr = E_FAIL;
    EXPECT_EQ(List("EXSRV1", "/o=Acme", "Organizational-Unit", hr),
              (std::vector<std::string>{"/o=Acme/ou=East", "/o=Acme/ou=West"}));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(List("\\\\EXSRV2", "/o=Acme", "Organizational-Unit", hr).size(), 2u)
        << "any server of the organization answers";
}

TEST_F(Listing, TheListEndsWithAnEmptyName) {
    LPSTR raw = nullptr;
    ASSERT_EQ(ListDistinguishedNames("EXSRV1", "/o=Acme", "Organizational-Unit", &raw), S_OK);
    Buffer<char> list(raw);
    // The length is passed because the literal contains zeros: 15 + 1 + 15 + 1 + 1 = 33.
    const std::string expected("/o=Acme/ou=East\0/o=Acme/ou=West\0\0", 33);
    EXPECT_EQ(std::string(raw, expected.size()), expected);

    ASSERT_EQ(ListDistinguishedNames("EXSRV1", "/o=Acme", "Mailbox", &raw), S_OK);
    // The call has already overwritten raw, but list still owns the first buffer and frees it
    // here.
    list.reset(raw);
    EXPECT_EQ(raw[0], '\0') << "no object of the class: only the empty name";
}

TEST_F(Listing, OnlyObjectsDirectlyBelowTheBaseAreListed) {
    HRESULT hr = E_FAIL;
    EXPECT_EQ(List("EXSRV1", "/o=Acme/ou=East/cn=Configuration/cn=Servers", "Computer", hr),
              std::vector<std::string>{"/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1"});
    // EXSRV1 lies four levels below /o=Acme, so it is not listed from there.
    EXPECT_TRUE(List("EXSRV1", "/o=Acme", "Computer", hr).empty());
}

TEST_F(Listing, DirectoryFailuresGiveTheirEventCodes) {
    HRESULT hr = S_OK;
    EXPECT_TRUE(List("NOSUCH", "/o=Acme", "Organizational-Unit", hr).empty());
    EXPECT_EQ(hr, static_cast<HRESULT>(directory::kServerNotFound));
    List("EXSRV1", "/o=Other", "Organizational-Unit", hr);
    EXPECT_EQ(hr, static_cast<HRESULT>(directory::kContainerNotFound));
    AddFault("Reach", 0);
    List("EXSRV1", "/o=Acme", "Organizational-Unit", hr);
    EXPECT_EQ(hr, static_cast<HRESULT>(directory::kServerUnreachable));
    // Drops the Reach rule, so the next result depends on the new rule alone.
    ClearFaults();
    AddFault("ListDistinguishedNames", 0x80040115);
    List("EXSRV1", "/o=Acme", "Organizational-Unit", hr);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80040115));
    // The 0x80040115 rule has not been cleared, yet the empty base gives the parameter error.
    List("EXSRV1", "", "Organizational-Unit", hr);
    EXPECT_EQ(hr, MAPI_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vl::edk::testing
