# Build-time settings. The product values are the defaults; a test build may point the
# origins at loopback servers (with a port). Nothing at run time can change them.
set(DRELK_PROD_ORIGIN "https://drelk.app" CACHE STRING "Production web origin")
set(DRELK_STAGE_ORIGIN "https://stage.drelk.app" CACHE STRING "Stage web origin")
set(DRELK_DEV_ORIGIN "https://dev.drelk.app" CACHE STRING "Development web origin")
set(DRELK_DEV_DOMAIN "drelk.dev" CACHE STRING "Hosts below this domain stay in the window")
option(DRELK_TEST_BUILD "Test build: loopback origins with a port are accepted" OFF)
set(DRELK_EXTRA_ROOT_PEM "" CACHE FILEPATH "Test builds only: one extra PEM root for the probe")

# A product origin is "https://" and a host name: no port, no path, no trailing '/'.
# A test build may add a port to a loopback host.
function(drelk_check_origin name value)
  set(host_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  if(value MATCHES "^https://${host_re}$")
    return()
  endif()
  if(DRELK_TEST_BUILD AND value MATCHES "^https://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost)(:[0-9]+)?$")
    return()
  endif()
  message(FATAL_ERROR "${name} must be \"https://\" followed by a host name, with no port, "
                      "path or trailing '/' (got \"${value}\")")
endfunction()

drelk_check_origin(DRELK_PROD_ORIGIN "${DRELK_PROD_ORIGIN}")
drelk_check_origin(DRELK_STAGE_ORIGIN "${DRELK_STAGE_ORIGIN}")
drelk_check_origin(DRELK_DEV_ORIGIN "${DRELK_DEV_ORIGIN}")
if(NOT DRELK_DEV_DOMAIN MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
  message(FATAL_ERROR "DRELK_DEV_DOMAIN must be a lower-case domain name such as \"drelk.dev\" "
                      "(got \"${DRELK_DEV_DOMAIN}\")")
endif()
if(DRELK_EXTRA_ROOT_PEM AND NOT DRELK_TEST_BUILD)
  message(FATAL_ERROR "DRELK_EXTRA_ROOT_PEM is for test builds only (set DRELK_TEST_BUILD=ON)")
endif()

# The URL scheme of the return links, declared to the desktop by the desktop entry; a launch's
# arguments of this scheme are its URL events.
set(DRELK_URL_SCHEME "drelk-desktop" CACHE STRING "URL scheme declared to the desktop")
if(NOT DRELK_URL_SCHEME MATCHES "^[a-z][a-z0-9+.-]*$")
  message(FATAL_ERROR "DRELK_URL_SCHEME must be a lower-case URL scheme (got \"${DRELK_URL_SCHEME}\")")
endif()
