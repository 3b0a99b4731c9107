// The application object of each mail client program; its start is the window library's.
#include "mail_client_app.h"

namespace {

vl::mailclient::CMailClientApp theApp;

}  // namespace
