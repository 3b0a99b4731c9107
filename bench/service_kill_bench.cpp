// The request service on EXSRV1 of a fresh default world, killed with SIGKILL at random moments
// of its Inbox pass and started again: every request must be answered, and a request whose reply
// had gone out when the process died is answered twice. Prints the kills, the requests, the
// replies and the duplicates among them.
#include "service_world.h"

#include <win32/service.h>
#include <world/programs.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace vl::bench;

// A round queues its requests while the service is stopped, then kills the service during the
// pass up to kKillsPerRound times before a last start answers the rest.
constexpr int kRounds = 60;
constexpr int kRequestsPerRound = 300;
constexpr int kKillsPerRound = 3;
constexpr auto kWaitLimit = std::chrono::seconds(60);

template <typename Condition>
bool Await(Condition condition, std::chrono::milliseconds step) {
    for (auto start = Clock::now(); Clock::now() - start < kWaitLimit;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

void KillService(int pid) {
    std::int64_t ticks = vl::world::ProcessStartTicks(pid);
    kill(pid, SIGKILL);
    // The process is not ours (the service manager detaches it), so it may linger unreaped.
    Await([&] { return !vl::world::IsProcessAlive(pid, ticks); }, std::chrono::milliseconds(1));
}

struct Figures {
    int requests = 0;
    int kills = 0;  // kills that left requests in the Inbox: those that met a pass
    int replies = 0;
};

// One round: the queued requests, the kills mid-pass, then a start that answers the rest.
bool Round(int round, std::mt19937& random, double& secondsPerRequest, Figures& figures) {
    for (int i = 0; i < kRequestsPerRound; ++i) {
        const Requester& requester = kRequesters[i % std::size(kRequesters)];
        if (FAILED(vl::request_sender::SendTestRequest(
                CityRequest(requester, round * kRequestsPerRound + i))))
            return false;
    }
    figures.requests += kRequestsPerRound;
    for (int kill = 0; kill < kKillsPerRound; ++kill) {
        int queued = InboxCount(kServiceDn);
        if (queued == 0)
            break;
        int before = Replies();
        if (!StartService())
            return false;
        int pid = ServicePid();
        // Mid-pass: after this start's first reply, before the queue would have run out.
        if (!Await([&] { return Replies() > before; }, std::chrono::milliseconds(1)))
            return false;
        auto passStart = Clock::now();
        std::uniform_real_distribution<double> moment(0.0, queued * secondsPerRequest * 0.9);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        int answered = Replies() - before;
        double elapsed = std::chrono::duration<double>(Clock::now() - passStart).count();
        KillService(pid);
        if (answered > 1 && elapsed > 0)
            secondsPerRequest = elapsed / (answered - 1);
        if (InboxCount(kServiceDn) > 0)
            ++figures.kills;
    }
    if (!StartService())
        return false;
    bool done = Await([] { return InboxCount(kServiceDn) == 0; }, std::chrono::milliseconds(5));
    if (vl::win32::StopServiceOn(kServer, kService, kStopTimeoutMs) != 0) {
        std::fprintf(stderr, "bench_service_kill: the service did not stop; ending its process\n");
        KillService(ServicePid());
    }
    return done;
}

bool RunBenchmark() {
    std::random_device device;
    unsigned seed = device();
    std::mt19937 random(seed);
    double secondsPerRequest = 0.002;
    Figures figures;
    auto start = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        if (!Round(round, random, secondsPerRequest, figures)) {
            std::fprintf(stderr, "bench_service_kill: round %d did not finish\n", round + 1);
            return false;
        }
    figures.replies = Replies();
    int duplicates = figures.replies - figures.requests;
    std::printf(
        "%d kills mid-pass (seed %u): %d requests, %d replies, %d answered twice "
        "(%.2f per kill), %d unanswered; %.0f s\n",
        figures.kills, seed, figures.requests, figures.replies, std::max(duplicates, 0),
        figures.kills ? std::max(duplicates, 0) / static_cast<double>(figures.kills) : 0.0,
        std::max(-duplicates, 0), std::chrono::duration<double>(Clock::now() - start).count());
    return duplicates >= 0;
}

}  // namespace

int main() {
    return RunInFreshWorld(&RunBenchmark);
}
