// Calls between processes over Unix sockets. Each process listens on one socket (an abstract
// name, gone with the process); a call is a frame with the object's number, the interface and
// the method, and its reply carries the HRESULT and the results. A reader thread per connection
// queues the calls for the apartment thread and hands replies to the threads that wait.
#include "apartment.h"

#include "com/class_factory.h"
#include "world/world.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace vl::com {

namespace {

// Carries calls between the apartments of different processes and keeps both sides' reference
// counts in step. Outgoing, Apartment::Call writes a frame and sleeps until a reader thread files
// the reply under its call id. Incoming, Read turns frames into queue entries that Serve runs on
// the apartment thread, from ServePending or from inside a waiting Call. Export lends an object
// under a number and Import turns that number into a proxy, whose RemoteObject returns the counted
// references when its last local one goes. The apartment's mutex guards the queue, replies and
// both object tables, and is let go before an object's own code runs.
enum FrameType : std::uint8_t { kHello = 1, kCallFrame = 2, kReplyFrame = 3, kReleaseFrame = 4 };

// Interfaces of objects that cannot be lent: our proxies answer it with their manager.
DEFINE_GUID(IID_RemoteObjectMark, 0x7C6A0D21, 0x53E4, 0x4B8A, 0x9E, 0x11, 0x2F, 0x40, 0x6D, 0x83,
            0xA5, 0x17);

// Read checks a frame's length against this before it allocates the buffer, so a bad length cannot
// ask for up to 4 GB.
constexpr std::uint32_t kMaxFrame = 64u * 1024 * 1024;

// An abstract socket name holds no file and ends with its process; the world's folder in it
// keeps the worlds of concurrent tests apart.
sockaddr_un SocketAddress(const std::string& address, socklen_t& length) {
    // The leading zero byte of sun_path is what makes a name abstract. The returned length covers
    // just the bytes in use, because trailing zeros would count as part of such a name: an address
    // of 10 characters gives 2 for the family, 1 for the zero byte and 10, so 13. Listener and
    // caller both build the name here, and so agree even where a long address is cut.
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::size_t size = std::min(address.size(), sizeof(name.sun_path) - 1);
    name.sun_path[0] = '\0';
    std::memcpy(name.sun_path + 1, address.data(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return name;
}

// A stream socket may deliver a frame in pieces, so this loops until size bytes are in. False
// means an error or the end of the stream, also in the middle of a frame; the caller treats them
// alike and ends the connection.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Puts the length first, low byte first, then the type, head and body. The length counts the type
// byte but not its own four bytes: a head of 12 bytes with no body gives 13, sent as 0D 00 00 00,
// and a frame of 17 bytes in total. Read takes it apart in the same order.
std::vector<std::uint8_t> Frame(std::uint8_t type, const std::vector<std::uint8_t>& head,
                                std::span<const std::uint8_t> body = {}) {
    std::vector<std::uint8_t> frame;
    std::uint32_t length = static_cast<std::uint32_t>(1 + head.size() + body.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<std::uint8_t>(length >> shift));
    frame.push_back(type);
    frame.insert(frame.end(), head.begin(), head.end());
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Kept apart from the apartment, so that a window program can name its poster before (or
// without) any call between processes.
// Never destroyed: reader threads may post while the process ends.
std::mutex& PosterMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void()>& Poster() {
    static auto* poster = new std::function<void()>;
    return *poster;
}
std::atomic<Apartment*> g_apartment{nullptr};

void Post() {
    std::function<void()> poster;
    {
        // The poster is copied under the lock and run after it, so a poster that itself calls
        // SetCallPoster does not deadlock.
        std::lock_guard lock(PosterMutex());
        poster = Poster();
    }
    if (poster)
        poster();
}

// Never destroyed, as the table it guards: calls may still cross while the process ends.
std::mutex& MarshalerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<std::string, InterfaceMarshaler>& Marshalers() {
    static auto* marshalers = new std::map<std::string, InterfaceMarshaler>;
    return *marshalers;
}

}  // namespace

std::string IidKey(REFIID iid) {
    // A Writer without a peer serves as a plain byte buffer, here and for frame heads. Interface
    // pointers must not be written to one, as Export needs a peer to lend to.
    Writer bytes(nullptr);
    bytes.Guid(iid);
    return {bytes.Data().begin(), bytes.Data().end()};
}

void RegisterInterface(const InterfaceMarshaler& marshaler) {
    std::lock_guard lock(MarshalerMutex());
    // emplace keeps the first entry of an identifier, which makes repeated registration harmless
    // and leaves pointers already given out by FindMarshaler unchanged.
    Marshalers().emplace(IidKey(*marshaler.iid), marshaler);
}

// The pointer stays valid after the lock is released: map nodes do not move when others are added,
// and entries are not removed. Null means the interface was not registered.
const InterfaceMarshaler* FindMarshaler(REFIID iid) {
    std::lock_guard lock(MarshalerMutex());
    auto found = Marshalers().find(IidKey(iid));
    return found == Marshalers().end() ? nullptr : &found->second;
}

// --- Connection -------------------------------------------------------------------------

Connection::~Connection() {
    ::close(m_fd);
}

// Writes the whole frame under the write mutex, since several threads may send on one connection
// and interleaved pieces would ruin the framing. MSG_NOSIGNAL turns a vanished peer into an error
// return instead of a SIGPIPE that would end this process. After a failure part of the frame may
// be out, so the connection cannot be used further and is marked dead.
bool Connection::Send(const std::vector<std::uint8_t>& frame) {
    if (m_dead)
        return false;
    std::lock_guard lock(m_writeMutex);
    const std::uint8_t* data = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
        ssize_t sent = ::send(m_fd, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            MarkDead();
            return false;
        }
        data += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string Connection::PeerAddress() const {
    std::lock_guard lock(m_peerMutex);
    return m_peerAddress;
}

void Connection::SetPeerAddress(std::string address) {
    std::lock_guard lock(m_peerMutex);
    m_peerAddress = std::move(address);
}

void Connection::MarkDead() {
    // The exchange lets just the first caller shut the socket down. Shutdown, unlike close, wakes
    // the reader thread blocked in recv while the descriptor stays reserved; the destructor closes
    // it once the last holder of the connection is gone.
    if (!m_dead.exchange(true))
        ::shutdown(m_fd, SHUT_RDWR);
}

// --- Proxies ------------------------------------------------------------------------------

// The one manager of all proxies of one object of another process.
class RemoteObject : public ProxyManager {
public:
    RemoteObject(Apartment& apartment, ConnectionRef connection, std::uint64_t object)
        : m_apartment(apartment), m_connection(std::move(connection)), m_object(object) {}

    // All proxies of the object share this one count, so it takes the apartment's mutex that
    // Import also holds when it adds a reference.
    ULONG AddRef() override {
        std::lock_guard lock(m_apartment.Mutex());
        return ++m_references;
    }
    ULONG Release() override {
        std::uint32_t handedBack = 0;
        {
            std::lock_guard lock(m_apartment.Mutex());
            if (--m_references > 0)
                return m_references;
            // The entry goes under the same lock that saw the count reach zero. An Import that
            // comes next therefore finds no dying manager and makes a new one with its own count,
            // while this one gives back exactly what it had received.
            m_apartment.m_remote.erase({m_connection.get(), m_object});
            handedBack = m_remoteReferences;
        }
        Writer head(nullptr);
        head.U64(m_object);
        head.U32(handedBack);
        // One frame returns every reference the lender counted for this manager: if the object
        // arrived three times, handedBack is 3, however many local AddRef and Release calls there
        // were. It is sent without the apartment's mutex, as a socket write may block. If the peer
        // has gone, the result does not matter.
        m_connection->Send(Frame(kReleaseFrame, head.Data()));
        delete this;
        return 0;
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Answers with the manager itself and, unlike an ordinary query, adds no reference. Export
        // relies on this: it uses the mark to recognize a proxy and does not release it.
        if (iid == IID_RemoteObjectMark) {
            *object = this;
            return S_OK;
        }
        // An interface whose proxy exists already is answered here without a call to the other
        // process. The proxies share the manager's count, so one AddRef covers whichever is handed
        // out.
        if (IUnknown* known = Find(iid)) {
            AddRef();
            *object = known;
            return S_OK;
        }
        if (!FindMarshaler(iid))
            return E_NOINTERFACE;
        // The other process has to say whether the object has the interface. A successful reply
        // carries a new reference, which Import books on this connection and object number and
        // turns into a proxy with one reference for the caller.
        Writer call = NewCall();
        call.Guid(iid);
        return Call(IID_IUnknown, kQueryInterfaceMethod, call,
                    [&](Reader& reply) { return reply.Interface(iid, object); });
    }
    Writer NewCall() override { return Writer(m_connection); }
    HRESULT Call(REFIID iid, std::uint32_t method, const Writer& arguments,
                 const std::function<HRESULT(Reader&)>& results) override {
        return m_apartment.Call(m_connection, m_object, iid, method, arguments, results);
    }

    // The proxy of the interface, made on first use; null when it cannot cross processes.
    IUnknown* Proxy(REFIID iid) {
        std::lock_guard lock(m_proxyMutex);
        // The manager owns its proxies and keeps each for its own lifetime, so one interface of
        // one object keeps the same pointer while the manager lives. No reference is added here;
        // Import has counted it beforehand.
        auto& proxy = m_proxies[IidKey(iid)];
        if (!proxy) {
            const InterfaceMarshaler* marshaler = FindMarshaler(iid);
            if (!marshaler || !marshaler->makeProxy)
                return nullptr;
            proxy.reset(marshaler->makeProxy(*this));
        }
        return proxy->AsInterface();
    }
    IUnknown* Find(REFIID iid) {
        std::lock_guard lock(m_proxyMutex);
        auto found = m_proxies.find(IidKey(iid));
        return found == m_proxies.end() ? nullptr : found->second->AsInterface();
    }

    const ConnectionRef& Peer() const { return m_connection; }
    std::uint64_t Object() const { return m_object; }

    // Under the apartment's mutex.
    ULONG m_references = 0;
    // Counts how often the lender has handed this object over, not the local users. Import raises
    // both counts for each reference received, but local AddRef and Release change m_references
    // alone.
    std::uint32_t m_remoteReferences = 0;

private:
    Apartment& m_apartment;
    ConnectionRef m_connection;
    std::uint64_t m_object;
    std::mutex m_proxyMutex;
    std::map<std::string, std::unique_ptr<ProxyBase>> m_proxies;
};

// --- Apartment ------------------------------------------------------------------------------

Apartment& Apartment::Get() {
    // Never destroyed: reader threads may still run while the process ends.
    static Apartment* apartment = [] {
        auto* made = new Apartment();
        // Lets ServePendingCalls and SetCallPoster see whether an apartment exists without
        // creating one, which would make their thread the apartment thread.
        g_apartment = made;
        return made;
    }();
    return *apartment;
}

Apartment::Apartment() : m_thread(std::this_thread::get_id()) {
    // Comes before the listening thread starts, so that the first call to arrive finds the
    // standard marshalers in place.
    RegisterStandardInterfaces();
    std::random_device random;
    char unique[64];
    std::snprintf(unique, sizeof unique, "/%d/%08x%08x", static_cast<int>(::getpid()), random(),
                  random());
    std::size_t folderHash = std::hash<std::string>{}(world::World::Current().Folder().string());
    m_address = "vl-com/" + std::to_string(folderHash) + unique;

    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un name = SocketAddress(m_address, length);
    // A failure is reported and the constructor goes on: Connect opens sockets of its own and does
    // not need the listening one.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&name), length) != 0 ||
        ::listen(m_listenFd, 16) != 0)
        std::fprintf(stderr, "COM: cannot listen for calls: %s\n", std::strerror(errno));
    else
        std::thread([this] { Listen(); }).detach();
}

void Apartment::Listen() {
    while (true) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // The peer is still unknown at this point; its greeting, handled in Read, supplies the
        // address under which m_connections lists it.
        auto connection = std::make_shared<Connection>(fd);
        std::thread([this, connection] { Read(connection); }).detach();
    }
}

ConnectionRef Apartment::Connect(const std::string& address) {
    {
        // A dead connection may still be listed until its reader thread removes it. It is passed
        // over here and its entry replaced by the new connection below.
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(address);
        if (found != m_connections.end() && !found->second->Dead())
            return found->second;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un name = SocketAddress(address, length);
    if (fd < 0)
        return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&name), length) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(fd);
    connection->SetPeerAddress(address);
    // The greeting goes out before the connection is listed, so no other thread can put a call in
    // front of it; the receiver rejects a call from a peer without an address.
    Writer hello(nullptr);
    hello.Text(m_address);
    if (!connection->Send(Frame(kHello, hello.Data())))
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_connections[address] = connection;
    }
    std::thread([this, connection] { Read(connection); }).detach();
    return connection;
}

void Apartment::Read(ConnectionRef connection) {
    std::string dropped;
    try {
        while (true) {
            std::uint8_t lengthBytes[4];
            if (!ReadAll(connection->Fd(), lengthBytes, 4))
                break;
            std::uint32_t length = lengthBytes[0] | (lengthBytes[1] << 8) | (lengthBytes[2] << 16) |
                                   (static_cast<std::uint32_t>(lengthBytes[3]) << 24);
            // Zero is refused because a frame holds at least its type byte, which is read next.
            if (length == 0 || length > kMaxFrame)
                throw ProtocolError("a frame of " + std::to_string(length) + " bytes");
            std::vector<std::uint8_t> frame(length);
            if (!ReadAll(connection->Fd(), frame.data(), length))
                break;
            Reader in(connection, frame);
            std::uint8_t type = in.U8();
            if (type == kHello) {
                std::string peer = in.Text();
                connection->SetPeerAddress(peer);
                std::lock_guard lock(m_mutex);
                // When both processes connect to each other at once, the connection already listed
                // stays the one Connect returns. This one still carries the calls and replies sent
                // on it.
                m_connections.try_emplace(peer, connection);
            } else if (type == kCallFrame || type == kReleaseFrame) {
                // Lending is counted per connection and a reference names its owner by address, so
                // calls and releases need a peer with a name. A connection made by Connect has its
                // address from the start and passes without a greeting from the other side.
                if (connection->PeerAddress().empty())
                    throw ProtocolError("a call before the greeting");
                Incoming incoming;
                incoming.connection = connection;
                if (type == kCallFrame) {
                    incoming.callId = in.U64();
                    incoming.object = in.U64();
                    incoming.iid = in.Guid();
                    incoming.method = in.U32();
                    incoming.arguments = in.Bytes();
                } else {
                    incoming.kind = Incoming::kRelease;
                    incoming.object = in.U64();
                    incoming.count = in.U32();
                }
                Push(std::move(incoming));
            } else if (type == kReplyFrame) {
                std::uint64_t callId = in.U64();
                Reply reply;
                reply.result = in.I32();
                reply.hasResults = in.U8() != 0;
                reply.results = in.Bytes();
                std::lock_guard lock(m_mutex);
                // The reply is filed before the wake-up, under the mutex the waiting Call holds
                // while it looks, so it is found even when it arrives before that thread has begun
                // to wait.
                m_replies[callId] = std::move(reply);
                m_changed.notify_all();
            } else {
                throw ProtocolError("an unknown frame type " + std::to_string(type));
            }
        }
    } catch (const ProtocolError& error) {
        dropped = error.what();
    }
    std::string peer = connection->PeerAddress();
    if (!dropped.empty())
        std::fprintf(stderr, "COM: dropped the connection of %s: %s\n",
                     peer.empty() ? "a process that did not greet" : peer.c_str(), dropped.c_str());
    connection->MarkDead();
    {
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(peer);
        // Another connection may have taken the place under this address meanwhile; it must stay
        // listed.
        if (found != m_connections.end() && found->second == connection)
            m_connections.erase(found);
    }
    // Queued behind the calls and releases this connection delivered earlier, so those are served
    // first. Push also wakes the threads waiting in Call, which then see the dead connection;
    // MarkDead alone wakes nobody there.
    Incoming gone;
    gone.kind = Incoming::kGone;
    gone.connection = connection;
    Push(std::move(gone));
}

void Apartment::Push(Incoming incoming) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(incoming));
        m_changed.notify_all();
    }
    // Both wake-ups are needed: notify_all reaches an apartment thread that waits in Call, the
    // poster one that sits in its message loop. If the first has already emptied the queue, the
    // posted turn finds nothing to do.
    Post();
}

void Apartment::ServePending() {
    if (!OnApartmentThread())
        return;
    while (true) {
        Incoming incoming;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return;
            // Takes one entry at a time and serves it unlocked, because the served code may make a
            // call of its own and, while waiting, take further entries from the same queue.
            incoming = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Serve(incoming);
    }
}

void Apartment::Serve(Incoming& incoming) {
    switch (incoming.kind) {
        case Incoming::kCall:
            ServeCall(incoming);
            break;
        case Incoming::kRelease:
            DropReferences(incoming.connection.get(), incoming.object, incoming.count);
            break;
        case Incoming::kGone: {
            // The references the gone process held are given up for it.
            std::vector<std::pair<std::uint64_t, std::uint32_t>> held;
            {
                // The ids are gathered first, since DropReferences takes the mutex itself and
                // erases from m_lent. The queue entry keeps the connection alive until then, so
                // its address, the key of these counts, cannot be reused by a new connection.
                std::lock_guard lock(m_mutex);
                for (auto& [id, lent] : m_lent) {
                    auto found = lent.references.find(incoming.connection.get());
                    if (found != lent.references.end())
                        held.emplace_back(id, found->second);
                }
            }
            for (auto [id, count] : held)
                DropReferences(incoming.connection.get(), id, count);
            break;
        }
    }
}

void Apartment::DropReferences(Connection* connection, std::uint64_t object, std::uint32_t count) {
    Lent released;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_lent.find(object);
        if (found == m_lent.end())
            return;
        auto held = found->second.references.find(connection);
        if (held == found->second.references.end())
            return;
        // The count is capped at what this connection holds, so a peer cannot give back another's
        // references or wrap the number: 3 held and 2 returned leave 1, while 5 returned leave 0.
        // The object is let go when no connection holds it any more.
        held->second -= std::min(held->second, count);
        if (held->second == 0)
            found->second.references.erase(held);
        if (!found->second.references.empty())
            return;
        released = std::move(found->second);
        m_lentIds.erase(released.identity);
        m_lent.erase(found);
    }
    // Runs after the lock, because a last Release may run a destructor that comes back to the
    // apartment and would wait for the mutex forever.
    for (auto& [key, pointer] : released.interfaces)
        static_cast<IUnknown*>(pointer)->Release();
    released.identity->Release();
}

void* Apartment::LentInterface(std::uint64_t object, REFIID iid) {
    IUnknown* identity = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_lent.find(object);
        if (found == m_lent.end())
            return nullptr;
        auto known = found->second.interfaces.find(IidKey(iid));
        if (known != found->second.interfaces.end())
            return known->second;
        // Once the lock is gone, another thread could drop the last lent reference; this extra one
        // keeps the object alive during the query. The result of this method is borrowed: the lent
        // entry holds its reference, and callers do not release it.
        identity = found->second.identity;
        identity->AddRef();
    }
    void* pointer = nullptr;
    if (FAILED(identity->QueryInterface(iid, &pointer)))
        pointer = nullptr;
    if (pointer) {
        std::lock_guard lock(m_mutex);
        auto found = m_lent.find(object);
        if (found != m_lent.end() && found->second.interfaces.emplace(IidKey(iid), pointer).second)
            pointer = found->second.interfaces[IidKey(iid)];
        else
            static_cast<IUnknown*>(pointer)->Release();  // kept already, or the object went
    }
    identity->Release();
    return pointer;
}

void Apartment::ServeCall(Incoming& incoming) {
    const ConnectionRef& peer = incoming.connection;
    Reader in(peer, incoming.arguments);
    Writer out(peer);
    HRESULT result = S_OK;
    try {
        if (incoming.object == kActivationObject) {
            DWORD cookie = static_cast<DWORD>(in.U64());
            GUID iid = in.Guid();
            // Takes the object out of its registration, so a second activation with the same
            // cookie gets null and fails. The reference comes along and is released below, after
            // the query.
            IUnknown* classObject = TakeClassObject(cookie);
            if (!classObject) {
                result = CO_E_SERVER_EXEC_FAILURE;
            } else {
                void* pointer = nullptr;
                result = classObject->QueryInterface(iid, &pointer);
                if (SUCCEEDED(result)) {
                    result = out.Interface(static_cast<IUnknown*>(pointer), iid);
                    out.Hold(static_cast<IUnknown*>(pointer));
                }
                classObject->Release();
            }
        } else if (incoming.method == kQueryInterfaceMethod) {
            GUID iid = in.Guid();
            void* identity = LentInterface(incoming.object, IID_IUnknown);
            void* pointer = nullptr;
            result = identity ? static_cast<IUnknown*>(identity)->QueryInterface(iid, &pointer)
                              : RPC_E_DISCONNECTED;
            HRESULT written =
                out.Interface(SUCCEEDED(result) ? static_cast<IUnknown*>(pointer) : nullptr, iid);
            // The query's reference moves to out, which lives until after the reply is sent. For a
            // failed query pointer is null and Hold ignores it.
            out.Hold(static_cast<IUnknown*>(pointer));
            if (FAILED(written))
                result = written;
        } else {
            const InterfaceMarshaler* marshaler = FindMarshaler(incoming.iid);
            void* target = marshaler ? LentInterface(incoming.object, incoming.iid) : nullptr;
            if (!marshaler || !marshaler->invoke)
                result = E_NOINTERFACE;
            else if (!target)
                result = RPC_E_DISCONNECTED;
            else
                result = marshaler->invoke(target, incoming.method, in, out);
        }
    } catch (const ProtocolError& error) {
        std::fprintf(stderr, "COM: dropped the connection of %s: %s\n", peer->PeerAddress().c_str(),
                     error.what());
        // No reply is sent after a broken message. The shutdown ends the connection's reader,
        // whose last queue entry then gives up what the peer had borrowed.
        peer->MarkDead();
        return;
    }
    Writer head(nullptr);
    head.U64(incoming.callId);
    head.I32(result);
    head.U8(1);
    head.Bytes(out.Data());
    peer->Send(Frame(kReplyFrame, head.Data()));
}

HRESULT Apartment::Call(const ConnectionRef& connection, std::uint64_t object, REFIID iid,
                        std::uint32_t method, const Writer& arguments,
                        const std::function<HRESULT(Reader&)>& results) {
    if (!connection || connection->Dead())
        return RPC_E_DISCONNECTED;
    // The id is unique within this process, and the reply is matched by it alone, so calls of
    // several threads and nested calls can be answered in any order.
    std::uint64_t callId = m_nextCall++;
    Writer head(nullptr);
    head.U64(callId);
    head.U64(object);
    head.Guid(iid);
    head.U32(method);
    head.Bytes(arguments.Data());
    if (!connection->Send(Frame(kCallFrame, head.Data())))
        return RPC_E_DISCONNECTED;

    // The apartment thread serves the calls that come back while it waits, and nothing else:
    // no window message reaches it until the reply is in.
    bool serves = OnApartmentThread();
    Reply reply;
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            // Looked for before the dead check, so a reply that came in just before the connection
            // broke still counts.
            auto found = m_replies.find(callId);
            if (found != m_replies.end()) {
                reply = std::move(found->second);
                m_replies.erase(found);
                break;
            }
            if (connection->Dead())
                return RPC_E_DISCONNECTED;
            if (serves && !m_queue.empty()) {
                Incoming incoming = std::move(m_queue.front());
                m_queue.pop_front();
                // Serve may end in another Call on this thread. Say call 1 waits and serves a
                // request that makes call 2: a reply to call 1 stays in m_replies until call 2 has
                // returned, and is then found on the next turn.
                lock.unlock();
                Serve(incoming);
                lock.lock();
                continue;
            }
            m_changed.wait(lock);
        }
    }
    if (reply.hasResults && results) {
        try {
            Reader in(connection, reply.results);
            HRESULT got = results(in);
            if (FAILED(got))
                return got;
        } catch (const ProtocolError& error) {
            std::fprintf(stderr, "COM: dropped the connection of %s: %s\n",
                         connection->PeerAddress().c_str(), error.what());
            connection->MarkDead();
            return RPC_E_DISCONNECTED;
        }
    }
    return reply.result;
}

// Writes a tag and what belongs to it: 0 for null, 1 for a reference made of owner address, object
// number and interface, 2 for a value. Import reads the same layout.
HRESULT Apartment::Export(IUnknown* object, REFIID iid, Writer& out) {
    if (!object) {
        out.U8(0);
        return S_OK;
    }
    const InterfaceMarshaler* marshaler = FindMarshaler(iid);
    if (!marshaler)
        return E_NOINTERFACE;
    if (marshaler->writeValue) {
        out.U8(2);
        out.Guid(iid);
        return marshaler->writeValue(object, out);
    }
    void* mark = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_RemoteObjectMark, &mark)) && mark) {
        // A proxy goes back only to the process its object lives in.
        auto* remote = static_cast<RemoteObject*>(mark);
        if (remote->Peer() != out.Peer())
            return E_NOTIMPL;
        out.U8(1);
        out.Text(remote->Peer()->PeerAddress());
        out.U64(remote->Object());
        out.Guid(iid);
        return S_OK;
    }
    if (!out.Peer())
        return E_UNEXPECTED;
    // Objects are numbered by their IUnknown, which COM requires to be the same pointer for every
    // interface of an object. Lending two interfaces of one object thus gives one number and one
    // set of counts.
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ||
        !identity)
        return E_NOINTERFACE;
    std::uint64_t id = 0;
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_lentIds.find(identity);
        if (found != m_lentIds.end()) {
            id = found->second;
            known = true;
        } else {
            id = m_nextObject++;
            m_lentIds[identity] = id;
            m_lent[id].identity = identity;  // the reference that QueryInterface added
        }
        // Counts each sending, also of an object already lent to this peer, because Import counts
        // each arrival in m_remoteReferences. The two must match for the final release to bring
        // the entry to zero.
        ++m_lent[id].references[out.Peer().get()];
    }
    if (known)
        identity->Release();
    out.U8(1);
    out.Text(m_address);
    out.U64(id);
    out.Guid(iid);
    return S_OK;
}

HRESULT Apartment::Import(Reader& in, REFIID iid, void** object) {
    *object = nullptr;
    std::uint8_t tag = in.U8();
    if (tag == 0)
        return S_OK;
    if (tag == 2) {
        GUID valueIid = in.Guid();
        const InterfaceMarshaler* marshaler = FindMarshaler(valueIid);
        if (!marshaler || !marshaler->readValue)
            throw ProtocolError("a value of an interface this process cannot read");
        return marshaler->readValue(in, object);
    }
    if (tag != 1)
        throw ProtocolError("an unknown interface reference");
    std::string address = in.Text();
    std::uint64_t id = in.U64();
    GUID sentIid = in.Guid();
    // One of our own objects has come home, so the caller gets the object itself and not a proxy.
    // LentInterface only lends its pointer; the query adds the caller's reference.
    if (address == m_address) {
        void* pointer = LentInterface(id, IID_IUnknown);
        if (!pointer)
            return RPC_E_DISCONNECTED;
        return static_cast<IUnknown*>(pointer)->QueryInterface(iid, object);
    }
    // The sender's connection is preferred because the lender booked the reference on it. A
    // release sent over a different connection would find no count there.
    ConnectionRef connection =
        in.Peer() && in.Peer()->PeerAddress() == address ? in.Peer() : Connect(address);
    if (!connection)
        return RPC_E_DISCONNECTED;
    RemoteObject* remote = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_remote[{connection.get(), id}];
        if (!slot)
            slot = new RemoteObject(*this, connection, id);
        remote = slot;
        ++remote->m_remoteReferences;
        ++remote->m_references;  // the caller's, moved to the proxy below
    }
    IUnknown* proxy = remote->Proxy(sentIid);
    if (proxy && sentIid == iid) {
        *object = proxy;
        return S_OK;
    }
    // The reference was sent for another interface than the one asked for. The query adds a
    // reference for the caller, so the one taken above is released; if there is no proxy, that
    // release hands the object back to its owner.
    HRESULT hr = proxy ? remote->QueryInterface(iid, object) : E_NOINTERFACE;
    remote->Release();
    return hr;
}

void Apartment::AddClassObject(DWORD cookie, IUnknown* object) {
    std::lock_guard lock(m_mutex);
    // Takes over the reference that CoRegisterClassObject added.
    m_classObjects[cookie] = object;
}

IUnknown* Apartment::TakeClassObject(DWORD cookie) {
    std::lock_guard lock(m_mutex);
    auto found = m_classObjects.find(cookie);
    if (found == m_classObjects.end() || !found->second)
        return nullptr;
    // A single use: the registration keeps its place for CoRevokeClassObject, not its object.
    IUnknown* object = found->second;
    found->second = nullptr;
    return object;
}

bool Apartment::HasClassObject(DWORD cookie) {
    std::lock_guard lock(m_mutex);
    // Stays true after the object was taken, so that CoRevokeClassObject still accepts the cookie
    // of a used registration.
    return m_classObjects.contains(cookie);
}

void Apartment::RemoveClassObject(DWORD cookie) {
    std::lock_guard lock(m_mutex);
    // Erases the entry without a Release; CoRevokeClassObject takes the object out beforehand and
    // releases it itself.
    m_classObjects.erase(cookie);
}

// --- Wire and public calls ------------------------------------------------------------------

HRESULT Writer::Interface(IUnknown* object, REFIID iid) {
    return Apartment::Get().Export(object, iid, *this);
}

HRESULT Reader::Interface(REFIID iid, void** object) {
    return Apartment::Get().Import(*this, iid, object);
}

void SetCallPoster(std::function<void()> poster) {
    {
        std::lock_guard lock(PosterMutex());
        Poster() = std::move(poster);
    }
    // Calls that came before the poster are served at the loop's next turn.
    if (g_apartment)
        Post();
}

void ServePendingCalls() {
    // With no apartment yet there is nothing to serve, and asking through Get would bind the
    // apartment to this thread.
    if (Apartment* apartment = g_apartment)
        apartment->ServePending();
}

void EnterApartment() {
    Apartment::Get();
}

}  // namespace vl::com
