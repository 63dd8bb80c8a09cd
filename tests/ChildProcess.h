#pragma once

#include <functional>
#include <string>

namespace pimbrook::test {

// Runs `body` in a forked child and returns the text it gave back, so that the child may lower its
// own limits or privileges without touching this process. A child that dies says so in the text.
std::string RunInChild(const std::function<std::string()>& body);

// In a child: gives up root for the "nobody" user, so that file modes bind. Returns false when it
// cannot; does nothing when not root.
bool DropRoot();

}  // namespace pimbrook::test
