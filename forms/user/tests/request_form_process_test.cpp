// VLUForm.exe in its own process, started by COM as a mail client starts it: the test is the
// client with its message site, and a script drives the form's dialog inside the form process.
#include "request_form.h"

#include "../../common/tests/form_process.h"

#include <world/faults.h>

#include <gtest/gtest.h>

namespace vl::forms {
namespace {

using testing::FormProcess;
using testing::kJdoeDn;

// Runs the form program as a separate process and checks what reaches the service's mailbox and
// whether the program ends. Each test passes its script before StartForm, because dialogs and
// message boxes open in the other process, where the test cannot answer them directly. The test
// then calls the form through IPersistMessage, giving it a message site and message that live on
// the test's side. A started form is released before FormProgramEnds, so the check runs with no
// client reference left.
class RequestFormProcess : public FormProcess {
protected:
    std::string UserAlias() const override { return "jdoe"; }
    const CLSID& FormClass() const override { return CLSID_RequestForm; }
    std::string FormKey() const override { return kRequestFormKey; }
};

TEST_F(RequestFormProcess, TheMailClientsNewFormSendsTheRequestAndTheProgramEnds) {
    // Control 3002 is the edit field of slot 1, so "Bergen" must arrive under NewValueTag(1);
    // "click 1" presses IDOK.
    Script(
        "dialog 136\n"
        "  set 3002 \"Bergen\"\n"
        "  click 1\n"
        "messagebox \"Form sent successfully.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message;
    ASSERT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    ASSERT_EQ(form->InitNew(site.Get(), message.Get()), S_OK);
    // InitNew only hands the message over. The form still calls the site and message held here, so
    // this side has to serve it until delivery.
    ASSERT_TRUE(ServeUntilDelivered());
    auto inbox = AgentInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(StringOf(inbox.front(), PR_REQUESTER_ADDRESS), kJdoeDn);
    EXPECT_EQ(StringOf(inbox.front(), NewValueTag(1)), "Bergen");
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

TEST_F(RequestFormProcess, ARefusedReopeningEndsTheProgram) {
    Script(
        "messagebox \"This form cannot be reopened once it has been sent.\\nPlease compose a "
        "new Vellora form to change your properties.\\nIf you are experiencing problems "
        "with this service please contact your administrator.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message = InboxMessage({{PR_SUBJECT, "Request from John Doe"}});
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    EXPECT_EQ(form->Load(site.Get(), message.Get(), 0, 0), E_FAIL);
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

TEST_F(RequestFormProcess, AFormWithoutMessagingEndsBeforeTheClientWaitsOnIt) {
    Script("messagebox * * * MB_ICONSTOP IDOK\n");
    // The fault goes into the world because the failing MAPIInitialize call is made by the form's
    // process. That process ends during start-up, so activation reports CO_E_SERVER_EXEC_FAILURE
    // and there is no form to release.
    world::World::Current().Write([](world::Db& db) {
        world::AddFaultRule(
            db, {0, std::string("WKS1"), "MAPIInitialize", std::nullopt, world::FaultWhen::Always,
                 1, static_cast<std::uint32_t>(MAPI_E_NOT_ENOUGH_MEMORY)});
    });
    com::Ptr<IPersistMessage> form;
    EXPECT_EQ(StartForm(form), CO_E_SERVER_EXEC_FAILURE);
    // FaultWhen::Always keeps the rule in force until it is cleared.
    world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
    EXPECT_TRUE(FormProgramEnds());
}

}  // namespace
}  // namespace vl::forms
