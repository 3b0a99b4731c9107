// A program the messaging tests start as another process of the same world: it sends one
// plain mail as a mailbox.
#include "mapi/mailboxes.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mapi_send_mail SENDER-DN RECIPIENT-DN SUBJECT\n");
        return 2;
    }
    HRESULT hr = vl::mapi::SendPlainMail({argv[1], {argv[2]}, argv[3], "Sent by another process."});
    if (hr != S_OK) {
        std::fprintf(stderr, "mapi_send_mail: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
