// Resource ids of the library's window tests.
#pragma once

#define IDD_HOST 300
