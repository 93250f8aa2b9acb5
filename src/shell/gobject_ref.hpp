#pragma once
// Owning handles for GLib values: each releases its reference when it goes.

#include <glib-object.h>

#include <memory>

namespace quorvanta::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference to a GObject.
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
GObjectRef<T> adopt_ref(T* object) {
  return GObjectRef<T>(object);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesRef = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace quorvanta::shell
