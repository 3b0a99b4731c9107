// Resource identifiers of the setup program.
#pragma once

#define IDS_APP_TITLE 57344
#define IDS_LIBRARY_FILE 57345
#define IDR_LIBRARY 129
