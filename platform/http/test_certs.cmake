# Test builds: unless an extra root was given, make a test PKI in the build tree and
# embed its root. The directory is published as DRELK_TEST_CERT_DIR for the tests.
set(DRELK_TEST_CERT_DIR "" CACHE INTERNAL "Certificates of the loopback HTTPS tests")
if(NOT DRELK_TEST_BUILD OR DRELK_EXTRA_ROOT_PEM)
  return()
endif()

set(cert_dir "${CMAKE_BINARY_DIR}/test-certs")
set(cert_files root.pem root.key server.pem server.key other-root.pem other-server.pem other-server.key)
set(missing FALSE)
foreach(f IN LISTS cert_files)
  if(NOT EXISTS "${cert_dir}/${f}")
    set(missing TRUE)
  endif()
endforeach()
# Made once per build tree: a new root on every configure would rebuild everything.
if(missing)
  execute_process(COMMAND sh "${DRELK_ROOT}/tools/make_test_certs.sh" "${cert_dir}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tools/make_test_certs.sh failed (${rc}); is openssl installed?")
  endif()
endif()
set(DRELK_TEST_CERT_DIR "${cert_dir}" CACHE INTERNAL "Certificates of the loopback HTTPS tests")
# Directory scope only: the cache keeps the user's (empty) choice.
set(DRELK_EXTRA_ROOT_PEM "${cert_dir}/root.pem")
