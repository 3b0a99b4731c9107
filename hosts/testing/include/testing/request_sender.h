// A request or an authorization answer as the forms write it, sent from the user's own session
// on his workstation: the request tool, the benchmarks and the service's tests stand in for the
// forms with it.
#pragma once

#include <service/request_messages.h>

#include <string>

namespace vl::request_sender {

// What the transport needs to send as that user; the sender is stamped from his session.
struct TestRequest {
    std::string machine;  // the requester's workstation
    std::string account;  // "DOMAIN\\name" that opens the requester's mailbox
    std::string mailboxDn;
    std::string homeServer;
    std::string serviceDn;     // the service mailbox
    std::string site;          // appended to the class
    std::string messageClass;  // empty: "IPM.VLUForm" + site
    std::string subject;
    // Present entries are written; the others are left out.
    service::RequestProperties properties;
};

// S_OK once submitted; the failing call's result otherwise.
HRESULT SendTestRequest(const TestRequest& request);

}  // namespace vl::request_sender
