#pragma once

#include <jsc/jsc.h>

#include "shell/command_fwd.h"
#include "shell/gtk/gobject_ptr.h"

namespace vornik::shell::gtk {

// The answer the relay passes back to the page for `outcome`: {status, type, body}, the body a
// text. Bytes become one character per byte (U+0000 to U+00FF), every byte kept, zero too; a
// text of the host that is not UTF-8 (a path, say) is made readable rather than cut.
GObjectPtr<JSCValue> answerRecord(JSCContext* context, const CommandOutcome& outcome);

}  // namespace vornik::shell::gtk
