# The update public key: base64 of a minisign public-key file, a build-time setting.
#   - DRELK_UPDATE_PUBKEY set: that key.
#   - else a test build: a key pair made at configure time in the build tree; the secret key
#     (no password) stays there for the updater's tests: DRELK_TEST_UPDATE_SECRET_KEY.
#   - else the product key below, whose secret half signs the product's update archives and
#     is kept out of the repository.
set(DRELK_UPDATE_PUBKEY "" CACHE STRING
    "Update public key: base64 of a minisign public-key file (empty: product or test key)")
set(drelk_product_update_pubkey
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjQzQTZDRDA1MTBENDEzNgpSV1EyUVExUjBHdzZKRUtBWFhxVTJMT3BSRElPU1NrU0kvWCtZd2JjZDBSNDQwREtGYjNLaUJrYgo=")

if(DRELK_UPDATE_PUBKEY)
  set(DRELK_UPDATE_PUBKEY_VALUE "${DRELK_UPDATE_PUBKEY}")
elseif(DRELK_TEST_BUILD)
  set(key_dir ${CMAKE_BINARY_DIR}/test-update-key)
  set(DRELK_TEST_UPDATE_SECRET_KEY ${key_dir}/update.key)
  set(DRELK_TEST_UPDATE_PUBLIC_KEY ${key_dir}/update.pub)
  if(NOT EXISTS ${DRELK_TEST_UPDATE_PUBLIC_KEY} OR NOT EXISTS ${DRELK_TEST_UPDATE_SECRET_KEY})
    find_program(DRELK_MINISIGN minisign)
    if(NOT DRELK_MINISIGN)
      message(FATAL_ERROR "a test build makes its update key with minisign (scripts/setup.sh installs it)")
    endif()
    file(MAKE_DIRECTORY ${key_dir})
    file(REMOVE ${DRELK_TEST_UPDATE_SECRET_KEY} ${DRELK_TEST_UPDATE_PUBLIC_KEY})
    execute_process(COMMAND ${DRELK_MINISIGN} -G -W -p ${DRELK_TEST_UPDATE_PUBLIC_KEY}
                            -s ${DRELK_TEST_UPDATE_SECRET_KEY}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "minisign -G failed (${rc}) making the test update key")
    endif()
  endif()
  execute_process(COMMAND base64 -w0 ${DRELK_TEST_UPDATE_PUBLIC_KEY}
                  OUTPUT_VARIABLE DRELK_UPDATE_PUBKEY_VALUE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "base64 failed on the test update key")
  endif()
else()
  set(DRELK_UPDATE_PUBKEY_VALUE "${drelk_product_update_pubkey}")
endif()

# The key is checked for what the updater reads: an untrusted comment line, then the 56
# base64 characters of the key line. The comment's key id is printed without leading zeros,
# so the file's length varies from key to key.
if(NOT DRELK_UPDATE_PUBKEY_VALUE MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "DRELK_UPDATE_PUBKEY must be base64 text (got \"${DRELK_UPDATE_PUBKEY_VALUE}\")")
endif()
set(key_b64 ${CMAKE_BINARY_DIR}/update-pubkey.b64)
file(WRITE ${key_b64} "${DRELK_UPDATE_PUBKEY_VALUE}")
execute_process(COMMAND base64 -d ${key_b64} OUTPUT_VARIABLE key_text RESULT_VARIABLE rc
                ERROR_QUIET)
file(REMOVE ${key_b64})
string(REGEX MATCH "^untrusted comment:[^\n]*\n(RW[A-Za-z0-9+/]+=*)\r?\n?$" key_match "${key_text}")
string(LENGTH "${CMAKE_MATCH_1}" key_line_length)
if(NOT rc EQUAL 0 OR NOT key_match OR NOT key_line_length EQUAL 56)
  message(FATAL_ERROR "DRELK_UPDATE_PUBKEY must be base64 of a minisign public-key file: "
                      "an untrusted comment line, then a 56-character key line")
endif()
