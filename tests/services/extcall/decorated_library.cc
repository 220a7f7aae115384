// A library that exports its functions only under the decorated names of
// the 32-bit standard call convention, "_<name>@8", as libraries built for
// that convention do: an external-library function and a database server
// client's init and open entry points.
//
// Linkers refuse "@" in a defined name, so each function is defined under
// a placeholder of the same length and SysV ELF hash (the decorated name
// with its last three bytes changed, found by trying letters, digits and
// "_" in them), and decorate_dynamic_names writes the decorated name over
// it after linking (tests/services/tests.cmake).
#include "include/vttel_extcall.h"

extern "C" {

// "_add_values@8": the sum of its integer arguments.
int32_t AddValues(int32_t count, VtExtArg* args) __asm__("_add_valuepp8");
int32_t AddValues(int32_t count, VtExtArg* args) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += args[i].value;
  return sum;
}

// "_WrnDbInit@8" and "_WrnDbOpen@8": a usable library, and a connection
// handle for any server.
int ClientInit() __asm__("_WrnDbIniqp8");
int ClientInit() { return 0; }

int ClientOpen(const char*, int, const char*, const char*, const char*) __asm__("_WrnDbOpegoH");
int ClientOpen(const char*, int, const char*, const char*, const char*) { return 7; }

}  // extern "C"
