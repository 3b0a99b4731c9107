// The mail client tests' world: site East with EXSRV1 and John Doe's workstation WKS1, where he
// is the default account, and the mailboxes of John Doe and Alice Smith who writes to him.
#pragma once

#include <directory/directory_builder.h>
#include <world/builder.h>

namespace vl::mailclient {

inline void BuildMailWorld(vl::world::TemporaryWorld& world) {
    world.Builder()
        .Site("East")
        .Server("EXSRV1", "East")
        .Workstation("WKS1")
        .Account({"jdoe", "x", "John Doe"})
        .Account({"asmith", "x", "Alice Smith"})
        .DefaultMachine("WKS1")
        .DefaultAccount("WKS1", "ACME\\jdoe");
    directory::DirectoryBuilder directory("Acme");
    directory.Server("East", "EXSRV1");
    directory.Mailbox({.site = "East",
                       .alias = "jdoe",
                       .displayName = "John Doe",
                       .server = "EXSRV1",
                       .ntAccount = "ACME\\jdoe"});
    directory.Mailbox({.site = "East",
                       .alias = "asmith",
                       .displayName = "Alice Smith",
                       .server = "EXSRV1",
                       .ntAccount = "ACME\\asmith"});
}

}  // namespace vl::mailclient
