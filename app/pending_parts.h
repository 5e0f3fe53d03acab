#pragma once
// Stand-ins for the parts of the launcher that are built elsewhere: each does nothing, or the
// smallest sensible thing, until the real one replaces it. Entries leave this file as their
// real implementations arrive.

#include "app/brand_banner.h"
#include "app/self_upgrade.h"
#include "app/webview2_check.h"
#include "framework/container.h"
#include "framework/text.h"
