// The page's calls arrive as script messages with replies on the "quiren" handler. Messages
// are read here on the main thread; commands run on the task pool and their replies are
// settled back on the main thread.
#include <jsc/jsc.h>

#include <cstdio>

#include "shell/common/answer.h"
#include "shell/common/bridge_message.h"
#include "shell/common/package_exports.h"
#include "shell/common/page_policy.h"
#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

namespace {

// One pending reply: the page's promise and the script context to build its value in.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // The last holder is often a pool thread: a command's callback is destroyed there after it
  // has handed the reply to the main loop, and may outlive the main loop's copy. WebKit's and
  // JavaScriptCore's objects are not thread-safe (their reference counts are plain integers), so
  // they are always released on the main thread; releasing them from a worker corrupted memory
  // now and then and crashed the window long after.
  ~PendingReply() {
    run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void value(const std::string& json) {
    JSCValue* v = jsc_value_new_from_json(context_, json.c_str());
    if (!v) return error("reply is not JSON");
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  // A command's envelope goes to the page as its JSON text, which the page parses: an object
  // built here is copied across to the web process member by member, and that took 0.8 s (on the
  // main thread) for the tree of a 20 000-file workspace; a string crosses in one piece.
  void text(const std::string& json) {
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    JSCValue* v = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  void error(const std::string& message) { webkit_script_message_reply_return_error_message(reply_, message.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));

  // Only the app's own page may call: never a page that somehow got loaded in its place.
  const char* uri = host->view ? webkit_web_view_get_uri(host->view) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    pending->error("the command bridge answers only the application's own page");
    return TRUE;
  }

  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  } else {
    gchar* s = jsc_value_to_json(value, 0);
    if (!s) {
      pending->error("bridge message is not JSON");
      return TRUE;
    }
    text = s;
    g_free(s);
  }

  auto parsed = parse_bridge_message(text);
  if (auto* message = std::get_if<std::string>(&parsed)) {
    pending->error(*message);
    return TRUE;
  }
  auto& msg = std::get<BridgeMessage>(parsed);
  if (msg.kind == BridgeMessage::Kind::Command) {
    // A package is written only to the file, and unpacked only into the folder, that the user
    // has just chosen in a dialog: one attempt per choice, as with text saves.
    if (writes_chosen_file(msg.name) && !host->write_grant.consume(destination_of(msg.args))) {
      pending->text(refusal_envelope("writing is allowed only to the file just chosen in the save dialog"));
      return TRUE;
    }
    if (writes_chosen_folder(msg.name) && !host->folder_grant.consume(destination_of(msg.args))) {
      pending->text(refusal_envelope("unpacking is allowed only into the folder just chosen"));
      return TRUE;
    }
    answer_later(host->core, std::move(msg.name), std::move(msg.args), [pending](std::string envelope) {
      run_on_main([pending, envelope = std::move(envelope)] { pending->text(envelope); });
    });
  } else {
    run_shell_operation(*host, msg.name, msg.args, [pending](bool ok, std::string out) {
      run_on_main([pending, ok, out = std::move(out)] { ok ? pending->value(out) : pending->error(out); });
    });
  }
  return TRUE;
}

}  // namespace

void install_command_bridge(DesktopHost& host, WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::quiren", G_CALLBACK(on_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "quiren", nullptr);
}

void push_event_to_page(DesktopHost& host, const std::string& name, const std::string& payload_json) {
  if (!host.view || !host.page_loaded) return;  // fire-and-forget: nobody listens yet
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(
      host.view, "window.dispatchEvent(new CustomEvent('quiren:' + name, {detail: JSON.parse(payload)}));", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quiren::gtk
