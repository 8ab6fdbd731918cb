// A mount namespace of a process's own, so that what a test mounts is seen
// by no other process and goes when the last process in it ends, however
// the test ends.
#pragma once

namespace tallo::testing {

// Moves the calling process into a mount namespace of its own, whose
// mounts propagate to no other namespace: 0, or the errno of the call that
// failed (no root, or a container that forbids it). The processes it starts
// from then on share the namespace.
int EnterMountNamespaceOfItsOwn();

}  // namespace tallo::testing
