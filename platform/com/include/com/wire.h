// The bytes of one cross-process call: its arguments one way, its results the other. Interface
// pointers travel as references that the receiving process turns into proxies (or, sent back to
// the process that owns the object, into the object itself).
#pragma once

#include "com/unknown.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vl::com {

class Connection;

// The bytes broke the protocol; the connection that sent them is dropped.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Writer {
public:
    explicit Writer(std::shared_ptr<Connection> peer) : m_peer(std::move(peer)) {}
    Writer(Writer&&) = default;
    Writer(const Writer&) = delete;
    ~Writer();

    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Guid(const GUID& value);
    void Bytes(std::span<const std::uint8_t> value);
    void Text(std::string_view value);
    // An interface pointer (null allowed) as the receiver will see it. Fails with
    // E_NOINTERFACE for an interface that cannot cross processes.
    [[nodiscard]] HRESULT Interface(IUnknown* object, REFIID iid);

    // Keeps a reference until the writer ends, after the reply it writes has gone: a proxy
    // the reply hands back to its object's process must not be released before that process
    // has the reply.
    void Hold(IUnknown* object) {
        if (object)
            m_held.push_back(object);
    }

    const std::vector<std::uint8_t>& Data() const { return m_bytes; }
    const std::shared_ptr<Connection>& Peer() const { return m_peer; }

private:
    std::shared_ptr<Connection> m_peer;
    std::vector<std::uint8_t> m_bytes;
    std::vector<IUnknown*> m_held;
};

class Reader {
public:
    Reader(std::shared_ptr<Connection> peer, std::span<const std::uint8_t> bytes)
        : m_peer(std::move(peer)), m_bytes(bytes) {}

    std::uint8_t U8();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    GUID Guid();
    std::vector<std::uint8_t> Bytes();
    std::string Text();
    // An interface reference as a pointer of the interface iid with one reference for the
    // caller, or null.
    [[nodiscard]] HRESULT Interface(REFIID iid, void** object);

    const std::shared_ptr<Connection>& Peer() const { return m_peer; }

private:
    std::span<const std::uint8_t> Take(std::size_t count);

    std::shared_ptr<Connection> m_peer;
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace vl::com
