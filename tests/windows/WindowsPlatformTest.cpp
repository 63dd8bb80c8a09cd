// The Windows half of the platform layer where Windows differs from Linux: wide-character names,
// files that other programs hold open, the read-only attribute, and console control events.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook::test {
namespace {

// This program started again with one of these variables naming a folder is the writer that a
// console control event ends, or the holder of unfinished outputs that is killed, not the suite.
constexpr const wchar_t* kWriterFolder = L"PIMBROOK_TEST_WRITE_UNTIL_ENDED";
constexpr const wchar_t* kHolderFolder = L"PIMBROOK_TEST_HOLD_UNTIL_KILLED";
constexpr int kHeld = 3;
constexpr int kWriters = 3;
constexpr std::size_t kWriterBytes = 64 * 1024;

std::string WriterFile(int writer) {
  return "block" + std::to_string(writer);
}

// Replaces files of the folder over and over on several threads, as an extraction does, while one
// output over the older file "old" stays unfinished; only a control event ends it.
[[noreturn]] void WriteUntilEnded(const std::filesystem::path& folder) {
  HandleSignals();
  for (int writer = 0; writer < kWriters; ++writer) {
    std::thread([=] {
      const Bytes bytes = Pattern(kWriterBytes);
      for (;;) WriteFileWhole(folder / WriterFile(writer), bytes);
    }).detach();
  }
  OutputFile unfinished(folder / "old");
  unfinished.Write(Pattern(1000));
  for (;;) ::Sleep(INFINITE);
}

// Outputs over "old" and new names, all left unfinished until the process is killed.
[[noreturn]] void HoldUntilKilled(const std::filesystem::path& folder) {
  std::vector<std::unique_ptr<OutputFile>> held;
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(std::make_unique<OutputFile>(folder / (i == 0 ? "old" : WriterFile(i))));
    held.back()->Write(Pattern(1000));
  }
  for (;;) ::Sleep(INFINITE);
}

std::optional<std::wstring> FolderIn(const wchar_t* variable) {
  std::wstring folder(MAX_PATH, L'\0');
  const DWORD size = ::GetEnvironmentVariableW(variable, folder.data(), MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return std::nullopt;
  folder.resize(size);
  return folder;
}

const bool gIsChild = [] {
  if (const auto folder = FolderIn(kWriterFolder)) WriteUntilEnded(*folder);
  if (const auto folder = FolderIn(kHolderFolder)) HoldUntilKilled(*folder);
  return false;
}();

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

// The read-only attribute refuses the replacement of a file the user named, as it refuses a
// write; the run's own names (the block files) are replaced all the same, as on Linux for root.
TEST(WindowsPlatform, AReadOnlyFileIsReplacedOnlyWhereTheRunChoseTheName) {
  for (const OutputName chosenBy : {OutputName::kGivenByUser, OutputName::kMadeByRun}) {
    TempDir dir;
    const Bytes old = Pattern(300), fresh = Pattern(500);
    const std::filesystem::path path = dir.Write("locked.bin", old);
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const bool byUser = chosenBy == OutputName::kGivenByUser;
    const std::optional<Fault> fault =
        FaultOf([&] { WriteFileWhole(path, fresh, std::nullopt, chosenBy); });
    EXPECT_EQ(fault, byUser ? std::optional(Fault::kAccessDenied) : std::nullopt);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(path), byUser ? old : fresh) << "by user: " << byUser;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::wstring>{L"locked.bin"});
  }
}

// The writer, started as a child process.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& folder, const wchar_t* variable = kWriterFolder) {
    std::wstring program(MAX_PATH, L'\0');
    program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    std::wstring command = L'"' + program + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::SetEnvironmentVariableW(variable, folder.c_str());
    started_ = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &startup, &process_);
    ::SetEnvironmentVariableW(variable, nullptr);
  }
  ~Writer() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 1);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool Started() const { return started_; }
  HANDLE Process() const { return process_.hProcess; }

  // The exit status, or nullopt while it still runs after `seconds`.
  std::optional<DWORD> ExitCode(DWORD seconds) const {
    if (::WaitForSingleObject(process_.hProcess, seconds * 1000) != WAIT_OBJECT_0) return {};
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Whether the writer's files have all been replaced once, and a temporary file is there.
bool WriterIsBusy(const std::filesystem::path& folder) {
  const std::vector<std::wstring> names = Entries(folder);
  const auto has = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), std::filesystem::path(name).wstring()) !=
           names.end();
  };
  for (int writer = 0; writer < kWriters; ++writer) {
    if (!has(WriterFile(writer))) return false;
  }
  return std::any_of(names.begin(), names.end(),
                     [](const std::wstring& name) { return name.starts_with(L".pimbrook-tmp-"); });
}

// Waits until the writer is busy, for 30 seconds at most.
bool WaitUntilBusy(const std::filesystem::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!WriterIsBusy(folder) && std::chrono::steady_clock::now() < deadline) ::Sleep(10);
  return WriterIsBusy(folder);
}

// Windows delivers every console control event by starting a thread at this routine in the
// process, which calls the process's handlers with the event. The system DLLs lie at the same
// address in every process, so this process's address serves for the child too.
LPTHREAD_START_ROUTINE ControlRoutine() {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    const HMODULE loaded = ::GetModuleHandleW(module);
    const FARPROC routine = loaded ? ::GetProcAddress(loaded, "CtrlRoutine") : nullptr;
    if (routine) return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
  }
  return nullptr;
}

// Ctrl-C, Ctrl-Break and closing the console each arrive while writers are busy replacing files:
// the process ends with status 130, no temporary file is left, and every file is whole, the one
// whose replacement was unfinished still the older one.
TEST(WindowsPlatform, AConsoleControlEventRemovesTheTemporaryFilesAndEndsWith130) {
  const LPTHREAD_START_ROUTINE routine = ControlRoutine();
  ASSERT_NE(routine, nullptr);
  const Bytes older = Pattern(300);
  const Bytes whole = Pattern(kWriterBytes);
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    TempDir dir;
    dir.Write("old", older);
    const Writer writer(dir.Path());
    ASSERT_TRUE(writer.Started());
    ASSERT_TRUE(WaitUntilBusy(dir.Path())) << "event " << event;
    const HANDLE thread = ::CreateRemoteThread(writer.Process(), nullptr, 0, routine,
                                               reinterpret_cast<void*>(event), 0, nullptr);
    ASSERT_NE(thread, nullptr) << "event " << event;
    ::CloseHandle(thread);
    EXPECT_EQ(writer.ExitCode(20), 130u) << "event " << event;
    std::vector<std::string> expected{"old"};
    for (int i = 0; i < kWriters; ++i) expected.push_back(WriterFile(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.FileNames(), expected) << "event " << event;
    EXPECT_EQ(ReadFile(dir.Path() / "old"), older) << "event " << event;
    for (int i = 0; i < kWriters; ++i) {
      EXPECT_EQ(ReadFile(dir.Path() / WriterFile(i)), whole) << "event " << event;
    }
  }
}

std::size_t TemporariesIn(const std::filesystem::path& folder) {
  const std::vector<std::wstring> names = Entries(folder);
  return std::count_if(names.begin(), names.end(), [](const std::wstring& name) {
    return name.starts_with(L".pimbrook-tmp-");
  });
}

// Ended from outside with no handler to run (taskkill /F, a crash), a process leaves no temporary
// file: each goes with the last handle on it, and the older file stays whole.
TEST(WindowsPlatform, AKilledProcessLeavesNoTemporaryFile) {
  TempDir dir;
  const Bytes older = Pattern(300);
  dir.Write("old", older);
  const Writer holder(dir.Path(), kHolderFolder);
  ASSERT_TRUE(holder.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TemporariesIn(dir.Path()) < kHeld && std::chrono::steady_clock::now() < deadline) {
    ::Sleep(10);
  }
  ASSERT_EQ(TemporariesIn(dir.Path()), std::size_t{kHeld});
  ASSERT_TRUE(::TerminateProcess(holder.Process(), 9));
  EXPECT_EQ(holder.ExitCode(20), 9u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::wstring>{L"old"});
  EXPECT_EQ(ReadFile(dir.Path() / "old"), older);
}

}  // namespace
}  // namespace pimbrook::test
