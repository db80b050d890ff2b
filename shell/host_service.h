#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::shell {

class ServiceHost;

// A unit of host functionality that the page reaches by "plugin:<name>|<command>".
class HostService {
 public:
  explicit HostService(std::string name) : name_(std::move(name)) {}
  virtual ~HostService() = default;
  HostService(const HostService&) = delete;
  HostService& operator=(const HostService&) = delete;

  const std::string& name() const { return name_; }

  // Runs once on the main thread while the application is built, with the service's section
  // of the manifest settings (JSON null when it has none). A failure stops the start-up.
  virtual Result<void> setup(const Json& settings, ServiceHost& host) {
    (void)settings;
    host_ = &host;
    return {};
  }

  // Script run in every page before the page's own scripts; empty for none. It runs after the
  // shell's bridge script and calls the host only through its `window.__VORNIK_IPC__.invoke`.
  virtual std::string pageScript() const { return {}; }

  // Runs on the main thread when a window starts showing a new page (a load or a reload):
  // whatever the page before it held is released.
  virtual void pageLoaded(std::string_view windowLabel) { (void)windowLabel; }

  // Runs when the application quits.
  virtual void exit() {}

  // The handler of a command, or null when the service has no command of that name.
  const CommandHandler* findCommand(std::string_view command) const;

 protected:
  void addCommand(std::string command, CommandHandler handler);
  ServiceHost* host() const { return host_; }
  void setHost(ServiceHost& host) { host_ = &host; }

 private:
  std::string name_;
  std::map<std::string, CommandHandler> commands_;
  ServiceHost* host_ = nullptr;
};

}  // namespace vornik::shell
