// vlworld mail: lists and shows what mailboxes hold and sends plain mail as a mailbox.
#include "commands.h"
#include "mail_watch.h"

#include <mapi/errors.h>
#include <mapi/mailboxes.h>

#include <cstdio>
#include <iostream>

namespace vl::vlworld {

namespace {

// Each mail action has a function that reads its words and options, calls the mapi library, prints
// the outcome and returns the exit code. MailCommand picks the function by the first word and has
// the option names checked before that function reads them. A missing message or a refused mail
// gives code 1 on the spot, and a MapiFailure thrown further down is turned into code 1 by
// MailCommand. An unknown action leaves as a UsageError, which the caller reports.
int List(const Arguments& arguments) {
    std::string mailbox = mapi::MailboxDnOf(arguments.Word(1, "account or mailbox DN"));
    // The action is word 0 and the mailbox word 1, so a third word, if there is one, names a
    // folder: "list anna" prints the folders, "list anna Inbox" the messages in Inbox.
    if (arguments.Positional().size() < 3) {
        std::cout << "Folders of " << mailbox << ":\n";
        for (const auto& folder : mapi::ListMailboxFolders(mailbox))
            std::cout << "  " << folder.name << "  " << folder.messages << " messages, "
                      << folder.unread << " unread\n";
        return 0;
    }
    std::string folder = arguments.Positional()[2];
    auto messages = mapi::ListMailboxMessages(mailbox, folder);
    std::cout << folder << " of " << mailbox << ": " << messages.size() << " messages\n";
    // An asterisk after the number marks a message that is still unread.
    for (const auto& message : messages)
        std::cout << "  #" << message.id << (message.read ? "   " : " * ") << message.messageClass
                  << "  from " << message.senderName << " <" << message.senderAddress << ">  \""
                  << message.subject << "\"\n";
    return 0;
}

int Show(const Arguments& arguments) {
    std::string id = arguments.Word(1, "message number");
    std::int64_t number = 0;
    try {
        // A leading # is dropped so that a number can be typed as List prints it: "#12" and "12"
        // both give 12. Text that does not begin with a number, or a number beyond 64 bits, makes
        // stoll throw and ends as a usage error.
        number = std::stoll(id[0] == '#' ? id.substr(1) : id);
    } catch (const std::exception&) {
        throw UsageError("\"" + id + "\" is not a message number.");
    }
    auto message = mapi::ShowMessage(number);
    if (!message) {
        std::cerr << "vlworld mail show: there is no message #" << number << "\n";
        return 1;
    }
    std::cout << "Message #" << number << " in " << message->summary.folder << "\n";
    for (const auto& property : message->properties)
        std::cout << "  " << mapi::DescribeProperty(property) << "\n";
    int index = 1;
    for (const auto& recipient : message->recipients) {
        std::cout << "  Recipient " << index++ << ":\n";
        for (const auto& property : recipient)
            std::cout << "    " << mapi::DescribeProperty(property) << "\n";
    }
    return 0;
}

int Send(const Arguments& arguments) {
    mapi::PlainMail mail;
    mail.senderDn = mapi::MailboxDnOf(arguments.Required("as"));
    // The recipient is taken as typed and must already be a DN, while the sender passes through
    // MailboxDnOf and may be given as an account.
    mail.recipientDns.push_back(arguments.Required("to"));
    mail.subject = arguments.Option("subject").value_or("");
    mail.body = arguments.Option("body").value_or("");
    // Failure comes back as a code here, so it is printed in hexadecimal on the spot and does not
    // go through the handler in MailCommand.
    HRESULT result = mapi::SendPlainMail(mail);
    if (FAILED(result)) {
        std::fprintf(stderr, "vlworld mail send: the mail was not sent (%x)\n",
                     static_cast<unsigned>(result));
        return 1;
    }
    std::cout << "Sent \"" << mail.subject << "\" from " << mail.senderDn << " to "
              << mail.recipientDns[0] << "\n";
    return 0;
}

}  // namespace

int MailCommand(const Arguments& arguments) {
    std::string action = arguments.Word(0, "action (list, show or send)");
    try {
        if (action == "list") {
            arguments.AllowOnly({});
            return List(arguments);
        }
        if (action == "show") {
            arguments.AllowOnly({});
            return Show(arguments);
        }
        if (action == "watch") {
            arguments.AllowOnly({"count", "timeout"});
            // Without options, watching ends at the first new mail or after 30 seconds.
            int count = std::stoi(arguments.Option("count").value_or("1"));
            int timeout = std::stoi(arguments.Option("timeout").value_or("30"));
            return WatchMailbox(mapi::MailboxDnOf(arguments.Word(1, "account or mailbox DN")),
                                count, timeout);
        }
        if (action == "send") {
            arguments.AllowOnly({"as", "to", "subject", "body"});
            return Send(arguments);
        }
    } catch (const mapi::MapiFailure& failure) {
        std::fprintf(stderr, "vlworld mail %s: %s\n", action.c_str(), failure.what());
        return 1;
    }
    // Reached only when no action matched, since each branch and the handler return.
    throw UsageError("Unknown mail action \"" + action + "\".");
}

}  // namespace vl::vlworld
