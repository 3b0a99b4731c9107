// What the request service benchmarks share: a fresh default world with the product installed
// on EXSRV1 by setup,
// the requesters of its site East, their requests and replies, and the service itself.
#pragma once

#include <testing/request_sender.h>
#include <win32/service.h>

#include <chrono>
#include <string>

namespace vl::bench {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kServer = "EXSRV1";
inline constexpr const char* kService = "KSVELLORA";
inline constexpr const char* kServiceDn = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
inline constexpr DWORD kStopTimeoutMs = 120000;

// Requesters of the default world's site East, all with mailboxes on EXSRV1.
struct Requester {
    const char* alias;
    const char* givenName;
    const char* surname;
};
inline constexpr Requester kRequesters[] = {
    {"jdoe", "John", "Doe"}, {"asmith", "Alice", "Smith"}, {"cmeyer", "Carla", "Meyer"}};

std::string MailboxDn(const char* alias);

// A request of one property change, as the user form sends it from the requester's workstation.
request_sender::TestRequest CityRequest(const Requester& requester, int number);

int InboxCount(const std::string& mailboxDn);

// The messages in the requesters' Inboxes: the replies so far.
int Replies();

// The process of the service on the server; 0 when it runs none.
int ServicePid();

// False, said on the standard error, when the service does not start.
bool StartService();

// Runs benchmark in a fresh world with the messaging system started; the process's exit
// code. The world is removed when the benchmark succeeds and kept for a look when it fails.
int RunInFreshWorld(bool (*benchmark)());

}  // namespace vl::bench
