// The request service on EXSRV1 of a fresh default world: one Inbox pass over 500 and over 2,000
// queued requests beside as many bare deliveries, then the time from a request's submission to
// its reply while the service runs idle, and the processor time the idle service takes.
#include "service_world.h"

#include <mapi/mailboxes.h>
#include <win32/service.h>
#include <world/doorbell.h>
#include <world/world.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vl::bench;

constexpr int kLatencyRequests = 200;
// Beyond this a pass counts as stuck and the run goes on without it.
constexpr auto kPassLimit = std::chrono::seconds(120);
constexpr auto kReplyLimit = std::chrono::seconds(10);
constexpr auto kIdlePeriod = std::chrono::seconds(5);

// Bare deliveries go between two mailboxes that neither request nor serve.
constexpr const char* kMailSink = "Administrator";

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Waits until the requesters' Inboxes hold target messages, noting when the count first rose
// above before; false when the limit passed first.
bool AwaitReplies(int before, int target, Clock::duration limit, Clock::time_point& firstReply) {
    bool first = true;
    for (auto start = Clock::now(); Clock::now() - start < limit;) {
        int count = Replies();
        if (first && count > before) {
            firstReply = Clock::now();
            first = false;
        }
        if (count >= target)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Replies() >= target;
}

void StopService() {
    if (vl::win32::StopServiceOn(kServer, kService, kStopTimeoutMs) == 0)
        return;
    std::fprintf(stderr, "bench_service: the service did not stop; ending its process\n");
    for (const auto& service : vl::win32::ListServices(kServer))
        if (service.name == kService && service.pid > 0)
            kill(service.pid, SIGKILL);
}

struct PassFigures {
    int requests = 0;
    double queueSeconds = 0;
    double firstReplySeconds = 0;  // from the start to the first reply: the start's own cost
    double passSeconds = 0;        // from the start to the last reply
    double deliverySeconds = 0;
    bool complete = false;
};

double BareDeliveries(int count) {
    vl::mapi::PlainMail mail{MailboxDn(kRequesters[0].alias),
                             {MailboxDn(kMailSink)},
                             "benchmark",
                             "a short body of a plain mail"};
    auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (FAILED(vl::mapi::SendPlainMail(mail)))
            std::abort();
    return Seconds(Clock::now() - start);
}

// Queues the requests while the service is stopped, then times its pass over them.
PassFigures InboxPass(int requests) {
    PassFigures figures;
    figures.requests = requests;
    int before = Replies();
    auto queueStart = Clock::now();
    for (int i = 0; i < requests; ++i) {
        const Requester& requester = kRequesters[i % std::size(kRequesters)];
        if (FAILED(vl::request_sender::SendTestRequest(CityRequest(requester, i))))
            std::abort();
    }
    figures.queueSeconds = Seconds(Clock::now() - queueStart);
    figures.deliverySeconds = BareDeliveries(requests);

    auto start = Clock::now();
    if (!StartService())
        return figures;
    Clock::time_point firstReply = start;
    figures.complete = AwaitReplies(before, before + requests, kPassLimit, firstReply);
    figures.passSeconds = Seconds(Clock::now() - start);
    figures.firstReplySeconds = Seconds(firstReply - start);
    StopService();
    return figures;
}

void PrintPass(const PassFigures& figures) {
    if (!figures.complete) {
        std::printf("%5d requests: not all replies within %.0f s; no figure (queued in %.2f s)\n",
                    figures.requests, Seconds(kPassLimit), figures.queueSeconds);
        return;
    }
    std::printf(
        "%5d requests: pass %6.2f s (first reply after %4.2f s), %6.1f requests per second, "
        "queued in %5.2f s; %5d bare deliveries %5.2f s\n",
        figures.requests, figures.passSeconds, figures.firstReplySeconds,
        figures.requests / figures.passSeconds, figures.queueSeconds, figures.requests,
        figures.deliverySeconds);
}

// Submission to reply, one request after the other, against the running service. The bench
// sleeps on the new-mail doorbell, as a mail client's notification does, and counts only when
// it rings: looking at the Inbox in a tight loop would compete with the service for the world.
std::vector<double> ReplyLatencies() {
    std::vector<double> latencies;
    const Requester& requester = kRequesters[0];
    std::string mailbox = MailboxDn(requester.alias);
    vl::world::Doorbell bell;
    bell.Watch(vl::world::World::Current(), "mapi_new_mail");
    for (int i = 0; i < kLatencyRequests; ++i) {
        int before = InboxCount(mailbox);
        vl::request_sender::TestRequest request = CityRequest(requester, i);
        auto start = Clock::now();
        if (FAILED(vl::request_sender::SendTestRequest(request)))
            std::abort();
        bool arrived = false;
        while (!(arrived = InboxCount(mailbox) > before) && Clock::now() - start < kReplyLimit)
            bell.Wait(std::chrono::milliseconds(100));
        if (!arrived) {
            std::printf("request %d: no reply within %.0f s; the latency run ends here\n", i + 1,
                        Seconds(kReplyLimit));
            break;
        }
        latencies.push_back(Seconds(Clock::now() - start) * 1000.0);
    }
    return latencies;
}

// User and system time of a process so far, in seconds, from the host's process table.
std::optional<double> ProcessorSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime.
    std::istringstream fields(text.substr(close + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processor time the running service takes while nothing is sent to it; nullopt when its
// process cannot be read.
std::optional<double> IdleProcessorSeconds() {
    int pid = ServicePid();
    if (pid <= 0)
        return std::nullopt;
    auto before = ProcessorSeconds(pid);
    std::this_thread::sleep_for(kIdlePeriod);
    auto after = ProcessorSeconds(pid);
    if (!before || !after)
        return std::nullopt;
    return *after - *before;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

bool RunBenchmark() {
    PassFigures small = InboxPass(500);
    PrintPass(small);
    PassFigures large = InboxPass(2000);
    PrintPass(large);
    if (small.complete && large.complete)
        std::printf("pass time ratio (2,000 / 500): %.2f (linear is 4.0); bare deliveries %.2f\n",
                    large.passSeconds / small.passSeconds,
                    large.deliverySeconds / small.deliverySeconds);
    for (const PassFigures* figures : {&small, &large})
        if (figures->complete)
            std::printf("%5d requests: pass / bare deliveries %.2f (target at most 2.0)\n",
                        figures->requests, figures->passSeconds / figures->deliverySeconds);

    if (!StartService())
        return false;
    // The start's own pass over an empty Inbox is done once it has published its forms.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> latencies = ReplyLatencies();
    std::optional<double> idle = IdleProcessorSeconds();
    StopService();
    std::string idleText = idle ? std::to_string(static_cast<long long>(*idle * 1000.0 + 0.5)) +
                                      " ms of processor time"
                                : std::string("its processor time unreadable");
    if (!latencies.empty())
        std::printf(
            "submission to reply, %zu requests one after the other: median %.1f ms, "
            "95th percentile %.1f ms; the idle service then took %s in %.0f s\n",
            latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
            idleText.c_str(), Seconds(kIdlePeriod));
    return true;
}

}  // namespace

int main() {
    return RunInFreshWorld(&RunBenchmark);
}
