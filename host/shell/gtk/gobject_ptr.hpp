// Ownership of GObject instances and of the reference-counted boxed types the backend uses. A
// holder owns one reference: a copy takes another, and the last holder to go releases it, so a
// reference can travel in a lambda to the main loop without a hand-paired unref.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace kestrix::shell::gtk {

template <typename T, auto Ref, auto Unref>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(const RefPtr& other) : object_(other.object_) {
    if (object_ != nullptr) Ref(object_);
  }
  RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~RefPtr() {
    if (object_ != nullptr) Unref(object_);
  }

  // Takes over the reference the caller holds (a constructor's result, or a "transfer full" one).
  static RefPtr adopt(T* object) {
    RefPtr holder;
    holder.object_ = object;
    return holder;
  }
  // Takes a reference of its own to an object that someone else owns ("transfer none").
  static RefPtr share(T* object) {
    if (object != nullptr) Ref(object);
    return adopt(object);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

namespace detail {
inline void object_ref(gpointer object) { g_object_ref(object); }
inline void script_reply_ref(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
}
inline void user_script_ref(WebKitUserScript* script) { webkit_user_script_ref(script); }
inline void bytes_ref(GBytes* bytes) { g_bytes_ref(bytes); }
}  // namespace detail

template <typename T>
using GObjectPtr = RefPtr<T, detail::object_ref, g_object_unref>;
using ScriptReplyPtr =
    RefPtr<WebKitScriptMessageReply, detail::script_reply_ref, webkit_script_message_reply_unref>;
using UserScriptPtr = RefPtr<WebKitUserScript, detail::user_script_ref, webkit_user_script_unref>;
using BytesPtr = RefPtr<GBytes, detail::bytes_ref, g_bytes_unref>;

}  // namespace kestrix::shell::gtk
