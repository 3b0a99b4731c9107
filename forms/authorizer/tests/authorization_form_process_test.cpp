// VLAForm.exe in its own process, started by COM as a mail client starts it: the test is the
// client with its message site, and a script drives the form's dialog inside the form process.
#include "authorization_form.h"

#include "../../common/tests/form_process.h"

#include <gtest/gtest.h>

namespace vl::forms {
namespace {

using testing::FormProcess;
using testing::kAgentDn;
using testing::kJdoeDn;

class AuthorizationFormProcess : public FormProcess {
protected:
    std::string ProgramName() const override { return "VLAForm.exe"; }
    const CLSID& FormClass() const override { return CLSID_AuthorizationForm; }
    std::string FormKey() const override { return kAuthorizationFormKey; }
};

TEST_F(AuthorizationFormProcess, TheAuthorizersAnswerGoesToTheServiceAndTheMessageIsDeleted) {
    // Load shows the English texts; DoVerb shows them again for the host, which is unknown.
    Script(
        "dialog 102\n"
        "  expect-text 1008 \"Oslo\"\n"
        "  check 1010 0\n"
        "  click 1\n"
        "messagebox \"Form sent successfully.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message = InboxMessage({{PR_REQUESTER_NAME, "John Doe"},
                                               {PR_REQUESTER_ADDRESS, kJdoeDn},
                                               {PR_FORM_LANGUAGE, "ENGLISH"},
                                               {NewValueTag(1), "Oslo"}});
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    ASSERT_EQ(form->Load(site.Get(), message.Get(), 0, 0), S_OK);
    com::Ptr<IMAPIForm> mapiForm;
    ASSERT_EQ(form->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(mapiForm.Out())), S_OK);
    EXPECT_EQ(mapiForm->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), S_OK);
    ASSERT_TRUE(ServeUntilDelivered());
    auto inbox = AgentInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(StringOf(inbox.front(), PR_ACCEPTED_FLAGS),
              "1" + std::string("0") + std::string(28, '1'));
    EXPECT_EQ(StringOf(inbox.front(), PR_AUTHORIZER_NAME), "Barbara Boss");
    mapiForm.Reset();
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
    EXPECT_EQ(m_calls.deletes, 1);
}

TEST_F(AuthorizationFormProcess, ARefusedNewFormEndsTheProgram) {
    Script(
        "messagebox \"Vellora Authorization forms cannot be created.\\nPlease contact your "
        "Administrator.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message;
    ASSERT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    EXPECT_EQ(form->InitNew(site.Get(), message.Get()), E_FAIL);
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

}  // namespace
}  // namespace vl::forms
