// Entering a private mount namespace.
#include "testing/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>

namespace tallo::testing {

int EnterMountNamespaceOfItsOwn() {
  if (::unshare(CLONE_NEWNS) != 0) return errno;
  // Else a mount made here would reach the host through shared mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  return 0;
}

}  // namespace tallo::testing
