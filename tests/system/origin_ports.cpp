// Every test starts with the production variant, and with each variant's origin on a loopback
// port of this process that refuses connections; a test that serves an origin moves it to its
// server's ephemeral port. So tests of any build run side by side without waiting for ports.
#include <gtest/gtest.h>

#include <memory>

#include "src/shell/variant.h"
#include "tests/support/refused_port.h"

namespace {

class origin_ports : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    drelk::set_variant_for_testing(std::nullopt);
    drelk::set_origin_port_for_testing("prod", prod_.port());
    drelk::set_origin_port_for_testing("stage", stage_.port());
    drelk::set_origin_port_for_testing("dev", dev_.port());
  }

  test_support::refused_port prod_, stage_, dev_;
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new origin_ports);
  return true;
}();

}  // namespace
