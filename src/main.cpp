/*
 * Hands all work to drelk::run and returns 0 if it returns.
 */
#include "src/lib.h"

int main() {
  drelk::run();
  return 0;
}
