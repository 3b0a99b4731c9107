#include "default_world.h"

#include "world/builder.h"

namespace vl::vlworld {

void BuildDefaultWorld(const std::filesystem::path& folder) {
    using world::Platform;
    world::WorldBuilder builder(folder);
    builder.Organization("Acme").Domain("ACME").Site("East").Site("West");
    builder.Server("EXSRV1", "East").Server("EXSRV2", "West");
    builder.Workstation("ADMIN1", Platform::NT, true);
    builder.Workstation("WKS1", Platform::NT, true);
    builder.Workstation("WKS95", Platform::Win95, true);
    // The default world's passwords are world data, known to whoever drives the demo.
    builder.Account({"Administrator", "admin", "Administrator"})
        .Account({"ExchSvc", "service", "Exchange Service Account"})
        .Account({"jdoe", "jdoe", "John Doe"})
        .Account({"asmith", "asmith", "Alice Smith"})
        .Account({"bwong", "bwong", "Bob Wong"})
        .Account({"cmeyer", "cmeyer", "Carla Meyer"});
    for (const char* server : {"EXSRV1", "EXSRV2"})
        builder.DefaultAccount(server, "ACME\\ExchSvc");
    builder.DefaultAccount("ADMIN1", "ACME\\Administrator");
    builder.DefaultAccount("WKS1", "ACME\\jdoe");
    builder.DefaultAccount("WKS95", "ACME\\asmith");
    builder.DefaultMachine("ADMIN1");
}

}  // namespace vl::vlworld
