#pragma once
// The JS strings of the bridge's answers, kept while answers repeat. Most commands answer
// the same text call after call (null, a fixed configuration), and making a JS string for
// an answer and freeing it again costs more than the rest of the native side's reply.
#include <jsc/jsc.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/shell/gtk/gobject_ptr.h"

namespace webshell::gtk {

// Main thread only.
class answer_strings {
 public:
  // A JS string of the context holding the text; it stays the cache's, valid until the next
  // call. A string is immutable, so the same one can answer any number of calls.
  JSCValue* get(JSCContext* js, std::string_view text);

 private:
  struct slot {
    std::string text;
    gobject_ptr<JSCValue> value;  // holds its context
    JSCContext* context = nullptr;
  };
  std::array<slot, 4> slots_;
  std::size_t next_ = 0;  // the slot the next new text replaces
};

}  // namespace webshell::gtk
