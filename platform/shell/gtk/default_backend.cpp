// The program's backend is the GTK one. Compiled into each program that links
// drelk_shell_gtk (an interface source), because the core, a static library linked after
// this one, is what calls it.
#include "platform/shell/gtk/gtk_backend.h"

namespace webshell {

std::shared_ptr<backend> make_default_backend() { return std::make_shared<gtk::gtk_backend>(); }

}  // namespace webshell
