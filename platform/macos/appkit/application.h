#pragma once
// NSApplication: the shared application, its delegate, the end of launching and the event
// queue with its pump. On this desktop a link reaches a program as a launch argument
// ("drelk <link>", the desktop entry's "%u"): the arguments whose scheme the build declared
// become that launch's URL events, delivered once the application has finished launching - to
// the delegate's application:openURLs: when it answers that, otherwise as 'GURL' Apple events
// to the installed handler.
#include <functional>
#include <string>
#include <vector>

#include "platform/macos/appkit/queued_event.h"

namespace appkit {

// NSApplication: +sharedApplication, -setDelegate:, -delegate, -finishLaunching,
// -nextEventMatchingMask:untilDate:inMode:dequeue:, -sendEvent:.
Class application_class();

// The URL schemes this build declares to the desktop.
const std::vector<std::string>& declared_schemes();

// The launch's links (arguments after the program path that are absolute URLs of a declared
// scheme, in their standard serialisation), handed out once: whoever takes them first owns
// them, and -finishLaunching then has none to deliver.
std::vector<std::string> take_launch_urls();

// Queues an event that opens the links, as the desktop does when it hands the running program
// a link. Any thread.
void post_url_event(std::vector<std::string> links);

// From now on queued events are delivered through the shell's loop: `post` runs a task on the
// main thread and gives false when the loop is gone.
void attach_main_loop(std::function<bool(std::function<void()>)> post);

// Tests: the launch arguments to read instead of the process's own.
void set_launch_arguments_for_testing(std::vector<std::string> args);

}  // namespace appkit
