# The update public key: base64 of a minisign public-key file. Release builds set it to the
# key of the pair that signs their update archives (the default is the product's key; its
# secret half is not part of the source tree). A test build makes a key pair of its own in
# the build tree, so its tests can sign archives the build trusts.
set(DRELK_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDUxRDlGNzAxMjZFQjFDNApSV1RFc1c0U2NKOGRSYk5keThUOThJbi9SY1RJdzNlWVJVdElrWUU2UERKbjNqS2tSZysyd09aRAo=" CACHE STRING "Update public key (base64 of a minisign public-key file)")
set(DRELK_TEST_UPDATE_KEY_DIR "" CACHE INTERNAL "Key pair of the updater tests")
if(DRELK_TEST_BUILD)
  set(key_dir "${CMAKE_BINARY_DIR}/test-keys")
  # Made once per build tree: a new key on every configure would rebuild everything.
  if(NOT EXISTS "${key_dir}/update.pub" OR NOT EXISTS "${key_dir}/update.key")
    find_program(MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${key_dir}")
    execute_process(COMMAND "${MINISIGN}" -G -f -W -p "${key_dir}/update.pub" -s "${key_dir}/update.key"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test update key (${rc})")
    endif()
  endif()
  # base64 of the key file, as the setting carries it.
  execute_process(COMMAND base64 -w0 "${key_dir}/update.pub" OUTPUT_VARIABLE pub_b64
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "base64 failed on the test update key")
  endif()
  # Directory scope only: the cache keeps the release key.
  set(DRELK_UPDATE_PUBKEY "${pub_b64}")
  set(DRELK_TEST_UPDATE_KEY_DIR "${key_dir}" CACHE INTERNAL "Key pair of the updater tests")
endif()
if(NOT DRELK_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "DRELK_UPDATE_PUBKEY must be base64 text (got \"${DRELK_UPDATE_PUBKEY}\")")
endif()
