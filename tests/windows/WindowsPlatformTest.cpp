// The Windows half of the platform layer where Windows differs from Linux: wide-character names,
// files that other programs hold open, and the read-only attribute.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook::test {
namespace {

// The folder's entries as Windows names them, temporary files included.
std::vector<std::wstring> Entries(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().wstring());
  }
  return names;
}

// The fault of the error `run` throws, if it throws one.
template <typename Run>
std::optional<Fault> FaultOf(Run run) {
  try {
    run();
  } catch (const RunError& error) {
    return error.Code();
  }
  return std::nullopt;
}

// A handle another program might hold on the file, sharing it only as `share` allows.
class HeldOpen {
 public:
  HeldOpen(const std::filesystem::path& path, DWORD share)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Names come into the engine as UTF-8 and reach the file system as the same characters, in every
// script; the file written under one is read back under the other spellings of its path.
TEST(WindowsPlatform, NamesInAnyScriptReachTheFileSystemUnchanged) {
  TempDir dir;
  for (const char8_t* name : {u8"ゼルダ.z64", u8"Pokémon Stadium (E).z64", u8"Ελληνικά 😀.bin"}) {
    const std::filesystem::path path = dir.Path() / std::filesystem::path(name);
    const Bytes bytes = Pattern(1000);
    WriteFileWhole(path, bytes);
    const std::wstring wide = path.filename().wstring();
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::wstring>{wide});
    EXPECT_NE(::GetFileAttributesW((dir.Path().wstring() + L"\\" + wide).c_str()),
              INVALID_FILE_ATTRIBUTES);
    const InputFile file(path);
    ASSERT_EQ(file.Size(), bytes.size());
    const ByteBuffer read = ReadWholeFile(file);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.View().begin()));
    std::wstring slashed = path.wstring();
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    EXPECT_TRUE(SameFile(path, slashed));
    std::filesystem::remove(path);
  }
}

// Another program that holds a file open without sharing it: reading fails, and so does
// replacing it, which leaves the old file whole and no temporary file behind.
TEST(WindowsPlatform, AFileHeldOpenByAnotherProgramIsLeftWhole) {
  TempDir dir;
  const Bytes old = Pattern(300);
  const std::filesystem::path path = dir.Write("held.bin", old);
  {
    const HeldOpen other(path, 0);
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(FaultOf([&] { const InputFile file(path); }), Fault::kSharingViolation);
    EXPECT_EQ(FaultOf([&] { WriteFileWhole(path, Pattern(500)); }), Fault::kSharingViolation);
  }
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::wstring>{L"held.bin"});
}

// The read-only attribute refuses a replacement as it refuses a write.
TEST(WindowsPlatform, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const Bytes old = Pattern(300);
  const std::filesystem::path path = dir.Write("locked.bin", old);
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FaultOf([&] { WriteFileWhole(path, Pattern(500)); }), Fault::kAccessDenied);
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::wstring>{L"locked.bin"});
}

}  // namespace
}  // namespace pimbrook::test
