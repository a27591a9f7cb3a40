// Everything of the class library that the dialog code uses.
#pragma once

#include "platform/ui/cmd_target.h"
#include "platform/ui/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/win_app.h"
#include "platform/ui/win_types.h"
#include "platform/ui/wnd.h"
