// One allocation that a DAPI call hands out: the records and every text and byte string they
// point to, registered under the address of the record the caller gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vl::dapi {

class Block {
public:
    // count zeroed records.
    template <typename T>
    T* New(std::size_t count = 1) {
        static_assert(std::is_trivially_destructible_v<T>);
        std::byte* memory = Allocate(sizeof(T) * (count == 0 ? 1 : count));
        T* records = reinterpret_cast<T*>(memory);
        for (std::size_t i = 0; i < count; ++i)
            new (records + i) T{};
        return records;
    }
    // A zero-terminated copy.
    char* CopyString(std::string_view text);
    std::uint8_t* CopyBytes(std::span<const std::uint8_t> bytes);

private:
    std::byte* Allocate(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
};

// Registers the block under the address handed out; returns the registration's number.
std::uint64_t Publish(std::unique_ptr<Block> block, const void* handedOut);
// DAPIFreeMemory's work: false for an address that is not handed out.
bool Release(const void* handedOut);

// A block lent to a callback: released afterwards unless the callback released it already (an
// address the callback freed may have been handed out again meanwhile, so the number decides).
class LentBlock {
public:
    LentBlock(const void* handedOut, std::uint64_t registration)
        : m_handedOut(handedOut), m_registration(registration) {}
    ~LentBlock();
    LentBlock(const LentBlock&) = delete;
    LentBlock& operator=(const LentBlock&) = delete;

private:
    const void* m_handedOut;
    std::uint64_t m_registration;
};

}  // namespace vl::dapi
