// Everything of the development kit that programs call, in one include.
#pragma once

#include "edk/agent_profile.h"
#include "edk/config_notification.h"
#include "edk/directory_import.h"
#include "edk/directory_names.h"
#include "edk/packed_section.h"
#include "edk/service_account.h"
#include "edk/store_lookup.h"
#include "edk/wide_text.h"
