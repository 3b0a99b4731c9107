// Resource ids of the administrator program.
#pragma once

#define IDD_MAIN 100
#define IDC_TREE 1001
#define IDC_PROPERTIES 1002
#define IDC_STATUS 1003

// The standard pages: each one's template id is its standard page number, which extensions
// name to hide it.
#define IDD_PAGE_GENERAL 4001
#define IDD_PAGE_PERMISSIONS 4007
#define IDD_PAGE_DISTRIBUTION_LISTS 4008
#define IDD_PAGE_EMAIL_ADDRESSES 4011
#define IDD_PAGE_DELIVERY_RESTRICTIONS 4014
#define IDD_PAGE_CUSTOM_ATTRIBUTES 4022
#define IDD_PAGE_ADVANCED 4040
#define IDC_GENERAL_NAME 4101
#define IDC_GENERAL_DISPLAY 4102
#define IDC_GENERAL_CLASS 4103
#define IDC_GENERAL_DN 4104
#define IDC_GENERAL_SERVER 4105
#define IDC_PAGE_VALUES 4110
