// Requests sent as their users: a profile of the user's own mailbox, a session on his
// workstation under his account, and the message submitted from his Outbox.
#include "testing/request_sender.h"

#include <com/ptr.h>
#include <mapi/profiles.h>
#include <world/identity.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace vl::request_sender {

namespace {

HRESULT SubmitRequest(IMAPISession* session, const TestRequest& request) {
    com::Ptr<IMessage> message;
    HRESULT hr = service::CreateOutboxMessage(session, request.serviceDn, message);
    if (FAILED(hr))
        return hr;

    std::string messageClass = request.messageClass.empty()
                                   ? std::string(service::kRequestClassPrefix) + request.site
                                   : request.messageClass;
    std::vector<SPropValue> values;
    SPropValue value{};
    value.ulPropTag = PR_MESSAGE_CLASS;
    value.Value.lpszA = messageClass.data();
    values.push_back(value);
    value.ulPropTag = PR_SUBJECT;
    value.Value.lpszA = const_cast<LPSTR>(request.subject.c_str());
    values.push_back(value);
    value.ulPropTag = PR_DELETE_AFTER_SUBMIT;
    value.Value.b = TRUE;
    values.push_back(value);
    for (const service::FormProperty& property : request.properties) {
        if (!property.present)
            continue;
        value.ulPropTag = property.tag;
        value.Value.lpszA = const_cast<LPSTR>(property.value.c_str());
        values.push_back(value);
    }
    hr = message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr);
    if (FAILED(hr))
        return hr;
    return message->SubmitMessage(0);
}

}  // namespace

HRESULT SendTestRequest(const TestRequest& request) {
    world::ScopedIdentity identity(request.machine, request.account);
    // A name of its own for each request, also across processes of one world.
    static std::atomic<int> profiles = 0;
    std::string profile =
        "Test request " +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
        std::to_string(++profiles);
    HRESULT hr = mapi::CreateMailboxProfile(profile, request.mailboxDn, request.homeServer);
    if (FAILED(hr))
        return hr;
    com::Ptr<IMAPISession> session;
    hr = MAPILogonEx(0, profile.data(), nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL,
                     session.Out());
    if (SUCCEEDED(hr)) {
        hr = SubmitRequest(session.Get(), request);
        session->Logoff(0, 0, 0);
    }
    // The profile was only for this request; a failed removal leaves a harmless entry.
    com::Ptr<IProfAdmin> admin;
    if (SUCCEEDED(MAPIAdminProfiles(0, admin.Out())) && admin)
        admin->DeleteProfile(profile.data(), 0);
    return hr;
}

}  // namespace vl::request_sender
