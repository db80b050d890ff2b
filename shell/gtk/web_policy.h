#pragma once

#include <webkit2/webkit2.h>

namespace vornik::shell::gtk {

// The web engine's own ways out of the application, shut.

// Every download the engine starts (a link with a download attribute, an answer to be saved as
// an attachment) is cancelled before it writes anything: the application saves files only
// through its save dialog.
void refuseDownloads(WebKitWebContext* context);

// The view and its frames load only the application's own pages (see mayNavigateTo), and no
// new window opens: another site can never take the window, its title or the exam. A dropped
// file, which the engine would open as a page, is refused the same way.
void keepOnOwnPages(WebKitWebView* view);

}  // namespace vornik::shell::gtk
