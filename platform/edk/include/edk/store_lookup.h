// Finding a session's stores and the folders a mailbox agent works with. Entry identifiers come
// in MAPI buffers that the caller frees with MAPIFreeBuffer.
#pragma once

#include <mapi/folder.h>
#include <mapi/message_store.h>
#include <mapi/session.h>

namespace vl::edk {

// The session's store whose provider is the public store.
HRESULT OpenPublicStore(LPMAPISESSION session, LPMDB* publicStore);
// The public folders' root of that store.
HRESULT OpenPublicFolders(LPMDB publicStore, LPMAPIFOLDER* publicFolders);

// The entry identifier of the session's default store.
HRESULT FindDefaultStore(LPMAPISESSION session, ULONG* entryIdSize, LPENTRYID* entryId);
// Folders of a private store.
HRESULT FindIpmSubtree(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId);
HRESULT FindInbox(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId);
HRESULT FindOutbox(LPMDB store, ULONG* entryIdSize, LPENTRYID* entryId);

}  // namespace vl::edk
