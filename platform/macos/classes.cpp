// Every class of the platform, created once before the first lookup by name.
#include <mutex>

#include "platform/macos/appkit/application.h"
#include "platform/macos/foundation/foundation.h"
#include "platform/macos/objc/runtime.h"

namespace objc {

void load_platform_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    ns_object_class();
    foundation::string_class();
    foundation::url_class();
    foundation::array_class();
    foundation::date_class();
    foundation::descriptor_class();
    foundation::event_manager_class();
    appkit::ns_event_class();
    appkit::application_class();
  });
}

}  // namespace objc
