# A build of the whole tree under a sanitizer, for the test script's extra runs:
# -DDRELK_SANITIZE=thread (ThreadSanitizer) or address (AddressSanitizer with
# UndefinedBehaviorSanitizer, which stops at its first report).
set(DRELK_SANITIZE "" CACHE STRING "Sanitizer build: thread, address, or empty")
if(DRELK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(DRELK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT DRELK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DRELK_SANITIZE must be thread, address or empty (got \"${DRELK_SANITIZE}\")")
endif()
