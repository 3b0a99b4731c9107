// Delivery into one Inbox as it grows: messages per second at 1,000 and at 10,000 messages.
#include <mapi/mailboxes.h>
#include <organization/organization_builder.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Fills one mailbox with plain mails and times a batch of 300 around each of two sizes. The
// batches themselves make the Inbox grow, so the filling before each one is cut to place the
// batch's middle on the size it stands for.
constexpr int kMeasured = 300;

std::filesystem::path TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlbench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// A failed delivery aborts the program, so a printed rate covers successful deliveries alone.
void Deliver(const vl::mapi::PlainMail& mail, int count) {
    for (int i = 0; i < count; ++i)
        if (FAILED(vl::mapi::SendPlainMail(mail)))
            std::abort();
}

double DeliveriesPerSecond(const vl::mapi::PlainMail& mail) {
    auto start = std::chrono::steady_clock::now();
    Deliver(mail, kMeasured);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return kMeasured / elapsed.count();
}

}  // namespace

int main() {
    std::filesystem::path folder = TemporaryFolder();
    {
        vl::organization::OrganizationBuilder acme(folder / "world");
        acme.Site("East").Server("EXSRV1", "East");
        acme.Mailbox(
            {.site = "East", .alias = "sender", .displayName = "Sender", .server = "EXSRV1"});
        acme.Mailbox(
            {.site = "East", .alias = "inbox", .displayName = "Busy Inbox", .server = "EXSRV1"});
        vl::mapi::PlainMail mail{acme.RecipientDn("East", "sender"),
                                 {acme.RecipientDn("East", "inbox")},
                                 "benchmark",
                                 "a short body of a plain mail"};

        // 1,000 - 150 = 850 mails first; the measured batch then takes the Inbox from 850 to
        // 1,150.
        Deliver(mail, 1000 - kMeasured / 2);
        double small = DeliveriesPerSecond(mail);
        // The Inbox holds 1,150 here. Adding 8,700 brings it to 9,850, and the batch ends at
        // 10,150.
        Deliver(mail, 10000 - 1000 - kMeasured / 2 - kMeasured / 2);
        double large = DeliveriesPerSecond(mail);
        std::printf("deliveries into an Inbox of ~1,000 messages:  %8.0f per second\n", small);
        std::printf("deliveries into an Inbox of ~10,000 messages: %8.0f per second\n", large);
        // A ratio of 2.00 means that delivery into the large Inbox runs at half the speed.
        std::printf("ratio (1,000 / 10,000): %.2f (flat is 1.0)\n", small / large);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
