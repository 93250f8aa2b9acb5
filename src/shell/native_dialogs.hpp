#pragma once
// Native file and folder pickers and message boxes. Each shows its dialog over
// the parent window without blocking the event loop and answers when the user
// closes it.

#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "shell/shell_requests.hpp"

namespace quorvanta::shell {

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
};
// Answers the chosen path (a list of paths when `multiple`), or null when the
// user cancelled.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, Completion done);

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_name;
};
// Answers the chosen path, or null when the user cancelled.
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, Completion done);

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  GtkMessageType kind = GTK_MESSAGE_INFO;
  GtkButtonsType buttons = GTK_BUTTONS_OK;
};
// Answers true when the user accepted (OK or Yes), false otherwise.
void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, Completion done);

}  // namespace quorvanta::shell
