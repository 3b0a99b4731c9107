// VLRemote.exe: remote configuration's one application object.
#include "../app/vl_remote_app.h"

vl::remote::CVLRemoteApp theApp;
