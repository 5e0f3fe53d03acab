#include "dialogs/app_help_text.h"

CWString AppHelpText;
