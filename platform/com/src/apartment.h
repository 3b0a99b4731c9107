// The process's side of calls between processes: its socket, its connections to other
// processes, the objects it lends them and the proxies it holds of theirs.
#pragma once

#include "com/remoting.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::com {

// A socket to another process, both ways: each side calls the other's objects over it.
class Connection {
public:
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection();

    // False when the other process has gone (the frame is then dropped).
    bool Send(const std::vector<std::uint8_t>& frame);
    bool Dead() const { return m_dead; }
    void MarkDead();
    int Fd() const { return m_fd; }

    // The other side's address, set by its greeting on the reader thread while other threads
    // read it: hence a copy under a lock of its own.
    std::string PeerAddress() const;
    void SetPeerAddress(std::string address);

private:
    int m_fd;
    mutable std::mutex m_peerMutex;
    std::string m_peerAddress;
    std::mutex m_writeMutex;
    std::atomic<bool> m_dead{false};
};
using ConnectionRef = std::shared_ptr<Connection>;

// The object number the activation requests go to.
inline constexpr std::uint64_t kActivationObject = 0;

// An interface identifier as a map key.
std::string IidKey(REFIID iid);
// IUnknown and IClassFactory.
void RegisterStandardInterfaces();
const InterfaceMarshaler* FindMarshaler(REFIID iid);
// The method number of QueryInterface on any lent object.
inline constexpr std::uint32_t kQueryInterfaceMethod = 0xFFFFFFFF;

class Apartment {
public:
    // The process's apartment, started on first use; the thread that first uses it serves the
    // calls.
    static Apartment& Get();

    const std::string& Address() const { return m_address; }

    // A connection to the process listening at address, or null when it has gone.
    ConnectionRef Connect(const std::string& address);

    // Sends a call and waits for its reply (see ProxyManager::Call).
    HRESULT Call(const ConnectionRef& connection, std::uint64_t object, REFIID iid,
                 std::uint32_t method, const Writer& arguments,
                 const std::function<HRESULT(Reader&)>& results);

    HRESULT Export(IUnknown* object, REFIID iid, Writer& out);
    HRESULT Import(Reader& in, REFIID iid, void** object);

    // Class objects registered by this process, by cookie: one activation each.
    void AddClassObject(DWORD cookie, IUnknown* object);
    IUnknown* TakeClassObject(DWORD cookie);  // null unknown cookies; the caller releases
    bool HasClassObject(DWORD cookie);
    void RemoveClassObject(DWORD cookie);

    void ServePending();
    bool OnApartmentThread() const { return std::this_thread::get_id() == m_thread; }

    // Used by proxy managers.
    void DropProxy(class RemoteObject* proxy);
    std::mutex& Mutex() { return m_mutex; }

private:
    Apartment();

    struct Incoming {
        enum Kind { kCall, kRelease, kGone } kind = kCall;
        ConnectionRef connection;
        std::uint64_t callId = 0;
        std::uint64_t object = 0;
        GUID iid{};
        std::uint32_t method = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> arguments;
    };
    struct Reply {
        HRESULT result = S_OK;
        bool hasResults = false;
        std::vector<std::uint8_t> results;
    };
    struct Lent {
        IUnknown* identity = nullptr;
        std::map<std::string, void*> interfaces;  // by IidKey
        std::map<Connection*, std::uint32_t> references;
    };

    void Listen();
    void Read(ConnectionRef connection);
    void Push(Incoming incoming);
    void Serve(Incoming& incoming);
    void ServeCall(Incoming& incoming);
    void DropReferences(Connection* connection, std::uint64_t object, std::uint32_t count);
    void* LentInterface(std::uint64_t object, REFIID iid);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread::id m_thread;
    std::string m_address;
    int m_listenFd = -1;
    std::map<std::string, ConnectionRef> m_connections;
    std::deque<Incoming> m_queue;
    std::map<std::uint64_t, Reply> m_replies;
    std::atomic<std::uint64_t> m_nextCall{1};
    std::map<std::uint64_t, Lent> m_lent;
    std::map<IUnknown*, std::uint64_t> m_lentIds;
    std::uint64_t m_nextObject = 1;
    std::map<std::pair<Connection*, std::uint64_t>, class RemoteObject*> m_remote;
    std::map<DWORD, IUnknown*> m_classObjects;

    friend class RemoteObject;
};

}  // namespace vl::com
