// Owning collections: refresh by mark and sweep, user data on each element, archives.
#include "library/collection.h"

#include "library/exch_network.h"
#include "library/server_flags.h"

#include <mfc/archive.h>
#include <mfc/mem_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

// Gives null for a missing element as well as for user data that is absent or of another class, so
// a lookup can be passed in directly.
CUDServerFlags* FlagsOf(CUserData* element) {
    return element ? DYNAMIC_DOWNCAST(CUDServerFlags, element->GetUserData()) : nullptr;
}

// Expects servers only: the result of the cast is used without a test.
std::vector<std::string> Names(const CExchSite& site) {
    std::vector<std::string> names;
    for (int i = 0; i < site.GetSize(); ++i)
        names.push_back(DYNAMIC_DOWNCAST(CExchServer, site.GetAt(i))->GetMachineName());
    return names;
}

TEST(Collections, ARefreshKeepsTheElementsFoundAgainWithTheirUserData) {
    CExchSite site;
    site.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    for (const char* name : {"EXSRV1", "EXSRV2", "EXSRV3"})
        ASSERT_NE(site.AddServer(name), nullptr);
    CExchServer* kept = site.FindServer("EXSRV2");
    FlagsOf(kept)->SetInstall(true);

    site.ClearMarks();
    // Adding a name that is already there returns the existing element and marks it, so pointers
    // to it and its user data outlive the refresh. EXSRV1 and EXSRV3 are not added again and are
    // the two that go.
    EXPECT_EQ(site.AddServer("EXSRV2"), kept);
    site.AddServer("EXSRV4");
    EXPECT_EQ(site.RemoveUnmarked(), 2);
    EXPECT_EQ(Names(site), (std::vector<std::string>{"EXSRV2", "EXSRV4"}));
    EXPECT_EQ(site.FindServer("EXSRV2"), kept);
    EXPECT_TRUE(FlagsOf(kept)->GetInstall());
    // A server that is new in this refresh starts with its own flags, all unset.
    EXPECT_FALSE(FlagsOf(site.FindServer("EXSRV4"))->GetInstall());

    site.ClearMarks();
    EXPECT_EQ(site.RemoveUnmarked(), 0);
}

TEST(Collections, ElementsThatCarryNoMarkAreNeverSwept) {
    CExchNetwork network;
    network.SetOrganizationName("Acme");
    network.AddSite("East");
    network.AddSite("West");
    network.ClearMarks();
    EXPECT_EQ(network.RemoveUnmarked(), 2);
}

// The class is set once on the network and handed down: AddSite passes it to the site, and the
// site creates an object of it for each server added.
TEST(Collections, TheOwnersUserDataTravelsToEverySiteAndServer) {
    CExchNetwork network;
    network.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    CExchSite* east = network.AddSite("East");
    ASSERT_NE(east, nullptr);
    EXPECT_TRUE(east->GetSiteData().GetUserData()->IsKindOf(RUNTIME_CLASS(CUDServerFlags)));
    EXPECT_EQ(east->GetUserDataClass(), RUNTIME_CLASS(CUDServerFlags));
    CExchServer* one = east->AddServer("EXSRV1");
    CExchServer* two = east->AddServer("EXSRV2");
    ASSERT_NE(FlagsOf(one), nullptr);
    ASSERT_NE(FlagsOf(two), nullptr);
    // Each server needs an object of its own, or choosing one server for installation would choose
    // the other as well.
    EXPECT_NE(FlagsOf(one), FlagsOf(two));
    EXPECT_FALSE(FlagsOf(one)->GetInstall());
    EXPECT_FALSE(FlagsOf(one)->GetRemove());
    // A network without user data gives its sites none, and their servers none either.
    CExchNetwork plain;
    CExchSite* west = plain.AddSite("West");
    EXPECT_FALSE(west->GetSiteData().HasUserData());
    EXPECT_FALSE(west->AddServer("EXSRV3")->HasUserData());
    // A site without a name is refused.
    EXPECT_EQ(plain.AddSite(""), nullptr);
}

TEST(Collections, UserDataIsCreatedOnceAndACopyOnlyRefersToIt) {
    CUserData owner;
    CObject* first = owner.CreateUserData(RUNTIME_CLASS(CUDServerFlags));
    ASSERT_NE(first, nullptr);
    // A second creation is refused while the element owns an object; the first stays in place, so
    // pointers to it remain valid.
    EXPECT_EQ(owner.CreateUserData(RUNTIME_CLASS(CUDServerFlags)), nullptr);
    EXPECT_EQ(owner.GetUserData(), first);
    owner.SetErrorText("the owner's failure");

    {
        CUserData copy;
        // Gives the copy an object of its own first, so that CopyFrom has something to delete
        // before it takes over the owner's pointer.
        copy.CreateUserData(RUNTIME_CLASS(CUDServerFlags));
        copy.CopyFrom(owner);
        EXPECT_EQ(copy.GetUserData(), first);
        EXPECT_EQ(copy.GetErrorText(), "the owner's failure");
        // Only drops the pointer, because the copy does not own the object. The owner still uses
        // it below.
        copy.DeleteUserData();
        EXPECT_FALSE(copy.HasUserData());
    }  // the copy's end deletes nothing of the owner's
    EXPECT_EQ(owner.GetUserData(), first);
    DYNAMIC_DOWNCAST(CUDServerFlags, first)->SetRemove(true);
    owner.DeleteUserData();
    EXPECT_FALSE(owner.HasUserData());
    // Once the owned object is deleted, a new one may be created.
    EXPECT_NE(owner.CreateUserData(RUNTIME_CLASS(CUDServerFlags)), nullptr);
}

TEST(Collections, IndicesOutsideTheCollectionGiveNoneOrAreIgnored) {
    CCollection collection(RUNTIME_CLASS(CServer));
    // Fills the collection up with new elements of its class until it has two, so the valid
    // indices are 0 and 1, and 2 is the first one outside.
    collection.EnsureCount(2);
    EXPECT_EQ(collection.GetSize(), 2);
    for (int index : {-1, 2, 1000})
        EXPECT_EQ(collection.GetAt(index), nullptr) << index;
    collection.RemoveAt(-1);
    collection.RemoveAt(2);
    EXPECT_EQ(collection.GetSize(), 2);
    EXPECT_EQ(collection.Add(nullptr), -1);
    EXPECT_EQ(collection.GetSize(), 2);
    // The count is a minimum: asking for fewer elements than there are removes none.
    collection.EnsureCount(1);
    EXPECT_EQ(collection.GetSize(), 2);

    CCollection made;  // by dynamic creation: no element class
    EXPECT_EQ(made.CreateElement(), nullptr);
    // With no class to create elements from, EnsureCount must give up at once and leave the
    // collection empty.
    made.EnsureCount(3);
    EXPECT_EQ(made.GetSize(), 0);
}

void Store(CObject& object, CMemFile& file) {
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    // The file stands at its end after writing; a Load without this step would find nothing to
    // read.
    file.SeekToBegin();
}

void Load(CObject& object, CMemFile& file) {
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// Flags would not show whether user data was stored, so a server serves as user data here. Both
// the element and its user data carry a name, and the two names differ, so a mix-up of the two
// would be noticed.
TEST(Collections, UserDataSurvivesAnArchiveWithTheElements) {
    // Servers whose user data is a server of its own, which stores a name.
    CCollection stored(RUNTIME_CLASS(CServer), RUNTIME_CLASS(CServer));
    for (const char* name : {"EXSRV1", "EXSRV2"}) {
        auto* server = DYNAMIC_DOWNCAST(CServer, stored.CreateElement());
        server->SetMachineName(name);
        DYNAMIC_DOWNCAST(CServer, server->GetUserData())->SetMachineName(std::string("of ") + name);
    }
    CMemFile file;
    Store(stored, file);

    CCollection loaded(RUNTIME_CLASS(CServer), RUNTIME_CLASS(CServer));
    // Loading into a collection that already has five elements must leave exactly the two from the
    // archive.
    loaded.EnsureCount(5);
    Load(loaded, file);
    ASSERT_EQ(loaded.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* server = DYNAMIC_DOWNCAST(CServer, loaded.GetAt(i));
        ASSERT_NE(server, nullptr);
        std::string name = i == 0 ? "EXSRV1" : "EXSRV2";
        EXPECT_EQ(server->GetMachineName(), name);
        EXPECT_EQ(DYNAMIC_DOWNCAST(CServer, server->GetUserData())->GetMachineName(), "of " + name);
    }
}

// The organization, site and server names come back, while the install flag set before storing
// does not. The loaded servers still have a flags object, since the class is set on the network
// before loading, but it is a fresh one with its flags unset.
TEST(Collections, AnOrganizationArchiveKeepsItsSitesAndServersButNoFlags) {
    CExchNetwork stored;
    stored.SetOrganizationName("Acme");
    stored.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    stored.AddSite("East")->AddServer("EXSRV1");
    FlagsOf(stored.FindSite("East")->FindServer("EXSRV1"))->SetInstall(true);
    stored.AddSite("West");
    CMemFile file;
    Store(stored, file);

    CExchNetwork loaded;
    loaded.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    Load(loaded, file);
    EXPECT_EQ(loaded.GetOrganizationName(), "Acme");
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded.GetSite(0)->GetSiteName(), "East");
    EXPECT_EQ(loaded.GetSite(1)->GetSiteName(), "West");
    ASSERT_EQ(loaded.GetSite(0)->GetSize(), 1);
    CExchServer* server = DYNAMIC_DOWNCAST(CExchServer, loaded.GetSite(0)->GetAt(0));
    EXPECT_EQ(server->GetMachineName(), "EXSRV1");
    ASSERT_NE(FlagsOf(server), nullptr);
    EXPECT_FALSE(FlagsOf(server)->GetInstall());
}

TEST(Collections, AnArchiveThatClaimsMoreElementsThanItHoldsFailsWithoutGrowing) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The file holds a count of 2147483647 and nothing after it. Loading has to create
        // elements one at a time as it reads, so that it meets the end of the file at the first
        // one instead of allocating for the whole count.
        ar << static_cast<DWORD>(0x7FFFFFFF);
        ar.Close();
    }
    file.SeekToBegin();
    CCollection loaded(RUNTIME_CLASS(CServer));
    bool threw = false;
    try {
        Load(loaded, file);
    } catch (CArchiveException* e) {
        threw = e->m_cause == CArchiveException::endOfFile;
        e->Delete();
    }
    EXPECT_TRUE(threw);
    // One element may have been created before the read failed, so 0 and 1 are both accepted.
    EXPECT_LE(loaded.GetSize(), 1);
}

}  // namespace
}  // namespace vl::library
