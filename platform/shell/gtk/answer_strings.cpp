/*
 * Looks for the text among four slots of the same JS context. On a miss it replaces the slots in
 * turn, so a fifth distinct text evicts the oldest.
 */
#include "platform/shell/gtk/answer_strings.h"

namespace webshell::gtk {

JSCValue* answer_strings::get(JSCContext* js, std::string_view text) {
  for (auto& s : slots_)
    if (s.context == js && s.value && s.text == text) return s.value.get();
  slot& s = slots_[next_];
  next_ = (next_ + 1) % slots_.size();
  s.text.assign(text);
  s.value.reset(jsc_value_new_string(js, s.text.c_str()));
  s.context = js;
  return s.value.get();
}

}  // namespace webshell::gtk
