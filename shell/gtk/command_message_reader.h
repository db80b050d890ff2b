#pragma once

#include <jsc/jsc.h>

#include <string>

#include "shell/command_router.h"

namespace vornik::shell::gtk {

// What the host knows of a message's sender besides the message itself.
struct MessageSender {
  std::string windowLabel;  // the label of the sending view's window, or empty when unknown
  std::string address;      // the address of the view's top document
};

// Reads a command message of the relay up to its body and admits it. The message has arrived
// whole, but nothing of it is copied out of the script engine before its size is known: the
// key first, and nothing more of a message without the run's key (but the start of its name,
// for the error output); then the name and the option headers within their bounds, the body's
// type and the origin; then the command check. Each failure is the page's error text.
Result<IpcHead> readCommandHead(JSCValue* message, const CommandRouter& router,
                                const MessageSender& sender);

// Reads the body of an admitted message: a text, or for bytes a list of texts of one character
// per byte, within the body bound of its type.
Result<Bytes> readCommandBody(JSCValue* message, BodyType type);

}  // namespace vornik::shell::gtk
