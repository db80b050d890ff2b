// Runs in every page before its own scripts: a link meant for a new window (target
// "_blank", or clicked with Ctrl or Shift) to a web, mail or telephone address opens with
// the desktop's default program instead of inside the application.
(function () {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  function openUrl(url) {
    var bridge = window.__VORNIK_IPC__;
    if (!bridge) return;
    fetch("vornik://localhost/.ipc/" + encodeURIComponent("plugin:opener|open_url"), {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        "X-Vornik-Key": bridge.key,
      },
      body: JSON.stringify({ url: url }),
    }).catch(function () {});
  }
  function nearestLink(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && (node.localName === "a" || node.localName === "area")) {
        return node;
      }
    }
    return null;
  }
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var protocol;
    try {
      protocol = new URL(link.href).protocol;
    } catch (error) {
      return;
    }
    if (schemes.indexOf(protocol) < 0) return;
    event.preventDefault();
    openUrl(link.href);
  });
})();
