#include "ApplicationTitle.h"

#include <windows.h>

#include <filesystem>

namespace pimbrook {

std::wstring ApplicationTitle() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).stem().wstring();
}

}  // namespace pimbrook
