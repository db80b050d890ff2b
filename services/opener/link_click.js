// Runs in every page before its own scripts: a link meant for a new window (target
// "_blank", or clicked with Ctrl or Shift) to a web, mail or telephone address opens with
// the desktop's default program instead of inside the application. It calls the host through
// the bridge script's invoke, which the shell injects before it.
(function () {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  var bridge = window.__VORNIK_IPC__;
  var invoke = bridge ? bridge.invoke : null;
  function openUrl(url) {
    if (!invoke) return;
    invoke("plugin:opener|open_url", { url: url }).catch(function () {});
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
