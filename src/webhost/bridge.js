// Page side of the host bridge. The host runs this file at the start of every document of the top
// frame, once per bound name: the file is one function expression, and the host appends the call
// with the name, the secret and the one origin that may hold them as JSON strings, e.g.
// ("pickImages", "5f0c…", "http://127.0.0.1:8091"). In a document of any other origin, and in a
// frame (should a web view run the script there too), nothing is installed; the origin is read
// before any script of the page has run. The secret stays in this closure and goes with every
// request; the host serves no request without it. A host that adds the secret on its own side
// (WebKitGTK, see relay.js) passes an empty one.
//
// A bound function returns a promise and sends the text {"id","name","args","secret"} to the host:
// through window.chrome.webview where WebView2 gives it, otherwise as the detail of a
// "kelm-request" event on the document, which only the host's relay hears. Answers come back as
// data, {"result": value} or {"error": value}, through settle(id, answer), or as the message text
// {"id","answer"} through settleMessage(text); the script of the host never carries text of the
// page. The pending calls live in this document only, and every id carries a random part drawn per
// document, so an answer meant for a call of an earlier document can never settle a call of this one.
(function (name, secret, origin) {
  "use strict";
  var key = "__kelmBridge";
  if (window !== window.top || (origin !== "" && window.location.origin !== origin)) {
    return;
  }

  function randomPart() {
    var words = new Uint32Array(2);
    if (window.crypto && window.crypto.getRandomValues) {
      window.crypto.getRandomValues(words);
    } else {
      words[0] = Math.random() * 0x100000000;
      words[1] = Math.random() * 0x100000000;
    }
    return words[0].toString(36) + words[1].toString(36);
  }

  function transport() {
    var webview = window.chrome && window.chrome.webview;
    if (webview) {
      return {
        send: function (text) { webview.postMessage(text); },
        listen: function (settle) {
          webview.addEventListener("message", function (event) {
            var message = event.data;
            if (message && typeof message === "object" && typeof message.id === "string") {
              settle(message.id, message.answer);
            }
          });
        }
      };
    }
    // The relay takes the request from the event; answers arrive through the host calling
    // settle() with the answer as an argument.
    var Event = window.CustomEvent;
    var dispatch = document.dispatchEvent.bind(document);
    return {
      send: function (text) { dispatch(new Event("kelm-request", { detail: text })); },
      listen: function () {}
    };
  }

  function install() {
    var channel = transport();
    var parse = JSON.parse;  // the document's own, taken before any script of the page has run
    var documentId = randomPart();
    var counter = 0;
    var pending = Object.create(null);

    function settle(id, answer) {
      var call = pending[id];
      if (!call) {
        return;  // not a call of this document, or answered before
      }
      delete pending[id];
      if (answer && typeof answer === "object" && Object.prototype.hasOwnProperty.call(answer, "error")) {
        call.reject(answer.error);
      } else {
        call.resolve(answer && answer.result !== undefined ? answer.result : null);
      }
    }

    function bind(bound) {
      var fn = function () {
        var args = Array.prototype.slice.call(arguments);
        return new Promise(function (resolve, reject) {
          counter += 1;
          var id = documentId + "." + counter;
          var text = JSON.stringify({ id: id, name: bound, args: args, secret: secret });
          pending[id] = { resolve: resolve, reject: reject };
          try {
            channel.send(text);
          } catch (e) {
            delete pending[id];
            reject(e);
          }
        });
      };
      Object.defineProperty(window, bound, { value: fn, writable: true, configurable: true });
    }

    function settleMessage(text) {
      var message = parse(text);
      settle(message.id, message.answer);
    }

    var core = Object.freeze({ bind: bind, settle: settle, settleMessage: settleMessage });
    Object.defineProperty(window, key, { value: core });
    channel.listen(settle);
    return core;
  }

  var core = Object.prototype.hasOwnProperty.call(window, key) ? window[key] : install();
  core.bind(name);
})
