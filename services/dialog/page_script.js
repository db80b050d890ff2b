// Runs in every page before its own scripts: alert and confirm go to the host's dialog
// service instead of the web view's own dialogs. alert answers at once and never shows
// anything itself; confirm gives a promise of true when the host answers "Ok". A refused
// command rejects confirm's promise with the host's text and is ignored for alert.
// It calls the host through the bridge script's invoke, which the shell injects before it.
(function () {
  "use strict";
  var bridge = window.__VORNIK_IPC__;
  var invoke = bridge ? bridge.invoke : null;
  function message(args) {
    if (!invoke) return Promise.reject("The host bridge is not available.");
    return invoke("plugin:dialog|message", args);
  }
  function text(value) {
    return value === undefined ? "" : String(value);
  }
  Object.defineProperty(window, "alert", {
    configurable: true,
    writable: true,
    value: function alert(value) {
      message({ message: text(value) }).catch(function () {});
    },
  });
  Object.defineProperty(window, "confirm", {
    configurable: true,
    writable: true,
    value: function confirm(value) {
      return message({ message: text(value), buttons: "OkCancel" }).then(function (answer) {
        return answer === "Ok";
      });
    },
  });
})();
