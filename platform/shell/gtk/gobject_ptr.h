#pragma once
// An owning handle on a GObject: one reference, dropped when the handle goes.
#include <glib-object.h>

#include <memory>

namespace webshell::gtk {

struct gobject_unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

template <class T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;

// Takes a new reference on an object someone else owns.
template <class T>
gobject_ptr<T> ref_of(T* p) {
  return gobject_ptr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

}  // namespace webshell::gtk
