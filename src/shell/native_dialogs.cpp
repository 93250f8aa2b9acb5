/*
 * Builds GTK choosers and message boxes, shows them without waiting, and answers through a
 * Completion from the dialog's "response" signal. What a dialog needs for its answer is allocated
 * on the heap and handed to the signal as raw user data; the response handler takes it back into a
 * unique_ptr, so it is freed after the answer. Both choosers share show_chooser and one handler,
 * while message boxes have their own.
 */
#include "shell/native_dialogs.hpp"

#include <memory>
#include <utility>

#include "shell/gobject_ref.hpp"

namespace quorvanta::shell {
namespace {

// A shown file chooser and whoever waits for its answer.
struct ChooserRequest {
  // This reference keeps the chooser alive while it is shown, because GTK holds none for a native
  // dialog.
  GObjectRef<GtkFileChooserNative> chooser;
  bool multiple = false;
  Completion done;
};

Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  Json paths = Json::array();
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.push_back(static_cast<const char*>(item->data));
  }
  // The list and its strings belong to the caller, so both are freed here, ahead of the early
  // returns below.
  g_slist_free_full(names, g_free);
  if (multiple) return paths;
  // An accepted dialog can still give no local path; a single choice then answers null, just as a
  // cancel does, while `multiple` answers an empty list.
  if (paths.empty()) return Json(nullptr);
  return paths.front();
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The request is ours again; the chooser goes with it, after the answer.
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
  // Disconnected before the answer, so a further response cannot reach the request, which is freed
  // when this function ends.
  g_signal_handlers_disconnect_by_data(dialog, data);
  if (response != GTK_RESPONSE_ACCEPT) {
    request->done(Json(nullptr));
    return;
  }
  request->done(chosen_paths(GTK_FILE_CHOOSER(dialog), request->multiple));
}

void show_chooser(GtkFileChooserNative* created, bool multiple, Completion done) {
  auto request = std::make_unique<ChooserRequest>(
      ChooserRequest{adopt_ref(created), multiple, std::move(done)});
  // `created` stays valid after release() because the request, now owned by the handler, still
  // holds the reference.
  g_signal_connect(created, "response", G_CALLBACK(on_chooser_response), request.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(created));
}

// The pointer may lead into `title`, so it lasts no longer than the options it came from.
const char* title_or(const std::optional<std::string>& title, const char* fallback) {
  return title ? title->c_str() : fallback;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Completion> done(static_cast<Completion*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Closing the box without a button gives a response that is neither OK nor Yes, so it answers
  // false.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(Json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, Completion done) {
  const auto action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title_or(options.title, options.directory ? "Open Folder" : "Open File"), parent, action,
      "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  show_chooser(chooser, options.multiple, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, Completion done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title_or(options.title, "Save File"), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
      "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (options.default_name) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), options.default_name->c_str());
  }
  show_chooser(chooser, false, std::move(done));
}

void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, Completion done) {
  // The message goes in as an argument of "%s", so a text such as "100%d" is shown as it is and
  // not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                 GTK_DIALOG_DESTROY_WITH_PARENT),
                             options.kind, options.buttons, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  auto waiting = std::make_unique<Completion>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), waiting.release());
  gtk_widget_show(dialog);
}

}  // namespace quorvanta::shell
