#pragma once

#include <functional>

namespace vornik::shell::gtk {

// GTK and WebKit are called on the main thread only, and only while its loop runs. Other
// threads hand work over with postToMain.

// Runs `task` on the main thread from its loop: an idle source on the default context, which
// only the thread that runs the loop dispatches. Once the loop is ending the task is dropped
// unrun, and anything it holds is released without touching GTK or WebKit.
void postToMain(std::function<void()> task);

// Ends the main loop (on the main thread): from now on tasks are dropped, queued ones too.
void quitMainLoop();
// Records that the loop has returned, however it ended.
void markMainLoopEnded();
bool mainLoopEnded();

}  // namespace vornik::shell::gtk
