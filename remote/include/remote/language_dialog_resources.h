// Identifiers of the language selection dialog; shared by every program that carries it.
#pragma once

#define IDD_LANGUAGE 143
#define IDC_LANGUAGE_LIST 1176
