// A program the world tests start as another process of the same world.
#include "world/doorbell.h"
#include "world/world.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    using vl::world::Db;
    using vl::world::World;
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "env") {
        for (const char* name : {"VL_WORLD", "VL_MACHINE", "VL_USER", "VL_PROGRAM"})
            std::cout << name << "=" << (std::getenv(name) ? std::getenv(name) : "") << "\n";
        return 0;
    }
    if (mode == "exit")
        return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "sleep") {
        sleep(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 30);
        return 0;
    }
    if (mode == "insert-many") {
        // Adds rows one transaction each, so another process can count them as they come.
        int count = argc > 2 ? std::atoi(argv[2]) : 100;
        World& world = World::Current();
        for (int i = 0; i < count; ++i)
            world.Write([&](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (?)", i); });
        return 0;
    }
    if (mode == "await-ring" && argc > 2) {
        // Says when it watches, then exits 0 once a commit to the table rings, 3 if none did.
        vl::world::Doorbell bell;
        if (!bell.Watch(World::Current(), argv[2]))
            return 4;
        std::cout << "watching" << std::endl;
        return bell.Wait(std::chrono::seconds(60)) ? 0 : 3;
    }
    if (mode == "end-while-changing") {
        // Returns from main while another thread goes on changing the world (and ringing its
        // bells), as a service's thread may while its process ends.
        World& world = World::Current();
        std::thread([&world] {
            for (;;)
                world.Write([](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (5)"); });
        }).detach();
        while (world.Read([](Db& db) { return db.QueryInt("SELECT count(*) FROM test_rows"); })
                   .value_or(0) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    if (mode == "die-in-transaction") {
        World::Current().Write([](Db& db) {
            db.Run("INSERT INTO test_rows (value) VALUES (-1)");
            std::cout << "inside" << std::endl;
            // Killed here by the test; nothing after this line runs.
            sleep(60);
        });
        return 0;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
