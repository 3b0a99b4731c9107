// DAPIGetSiteInfo: the directory server, its site and its organization.
#include "dapi_block.h"
#include "dapi_events.h"
#include "dapi_session.h"

#include <directory/directory_error.h>
#include <world/world.h>

// Finds a directory server by name, or the default one when pszDSA is null, and returns its site
// details in one allocated block. The result pointer is cleared first and set last, so a failed
// call leaves it null.
PDAPI_EVENT DAPIGetSiteInfo(DWORD dwFlags, LPCSTR pszDSA, PDAPI_SITE_INFO* ppSiteInfo) {
    using namespace vl::dapi;
    if (ppSiteInfo)
        *ppSiteInfo = nullptr;
    return Guarded([&] {
        if (!ppSiteInfo)
            throw vl::directory::DirectoryError(vl::directory::kInvalidParameter,
                                                {"DAPIGetSiteInfo", "ppSiteInfo"});
        EnsureDirectory();
        ServerInfo server = vl::world::World::Current().Write([&](vl::world::Db& db) {
            CheckCallFault(db, "DAPIGetSiteInfo", pszDSA ? pszDSA : "");
            return LocateServer(db, pszDSA);
        });
        // The struct and its strings are all taken from this block, so the caller's pointer
        // depends on the block that Publish takes over.
        auto block = std::make_unique<Block>();
        DAPI_SITE_INFO* info = block->New<DAPI_SITE_INFO>();
        info->pszDSA = block->CopyString(server.server);
        info->pszSiteName = block->CopyString(server.siteName);
        info->pszSiteDN = block->CopyString(server.siteDn);
        info->pszOrganization = block->CopyString(server.organization);
        Publish(std::move(block), info);
        *ppSiteInfo = info;
    });
}
