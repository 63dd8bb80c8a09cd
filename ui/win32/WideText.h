#pragma once

#include <string>
#include <string_view>

namespace pimbrook {

// The UTF-16 that Windows takes for the UTF-8 the shared texts are made in.
std::wstring WideOf(std::string_view utf8);

}  // namespace pimbrook
