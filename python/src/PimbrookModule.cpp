// The Python module: thin bindings over the engine. Every call reads its input in place, does its
// work with the GIL released, and turns engine errors into Python exceptions in one place
// (RaiseRunError).
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "BlockFields.h"
#include "ChecksumText.h"
#include "ErrorLine.h"
#include "FaultCatalogue.h"
#include "FormatWords.h"
#include "base/BigEndian.h"
#include "base/BlockFileName.h"
#include "base/StopRequest.h"
#include "formats/EncoderContext.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#include "runs/ExtractAllBlocks.h"
#include "runs/ListBlocks.h"
#include "runs/PackBlocks.h"
#include "runs/RomChecksum.h"

namespace py = pybind11;

namespace pimbrook::python {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The bytes of any object with the buffer protocol, held for as long as this lives: read in place
// where they lie in one piece, copied in order where they do not (a strided view or array).
class BufferView {
 public:
  explicit BufferView(const py::handle& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_FULL_RO) != 0) {
      PyErr_Clear();
      throw py::type_error(std::string("a bytes-like object is required, not '") +
                           Py_TYPE(object.ptr())->tp_name + "'");
    }
    if (PyBuffer_IsContiguous(&view_, 'C') == 0) {
      copy_.resize(static_cast<std::size_t>(view_.len));
      if (PyBuffer_ToContiguous(copy_.data(), &view_, view_.len, 'C') != 0) {
        PyBuffer_Release(&view_);
        throw py::error_already_set();
      }
      copied_ = true;
    }
  }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  ~BufferView() { PyBuffer_Release(&view_); }

  Bytes View() const {
    if (copied_) return copy_;
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
  std::vector<std::uint8_t> copy_;
  bool copied_ = false;
};

// A path's bytes as the system takes them, refused where the command line would refuse them or
// where the system would read less than was given.
std::filesystem::path CheckedPath(const py::object& path, const char* what) {
  const std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  if (bytes.empty()) throw py::value_error(std::string(what) + " is an empty path");
  // The command line's "-" for a standard stream has no meaning here: "./-" names such a file.
  if (bytes == "-") {
    throw py::value_error(std::string(what) + " is '-', which names no file here (use './-')");
  }
  return bytes;
}

// A ROM given as a path (str or os.PathLike) or as bytes in memory.
class RomArgument {
 public:
  explicit RomArgument(const py::object& rom) {
    if (PyObject_CheckBuffer(rom.ptr())) {
      buffer_.emplace(rom);
      return;
    }
    if (!py::isinstance<py::str>(rom) && !py::hasattr(rom, "__fspath__")) {
      throw py::type_error(std::string("rom must be a path or a bytes-like object, not '") +
                           Py_TYPE(rom.ptr())->tp_name + "'");
    }
    path_ = CheckedPath(rom, "rom");
  }

  bool InMemory() const { return buffer_.has_value(); }
  const std::filesystem::path& Path() const { return path_; }
  // An in-memory source is built on a span of buffer_, so this object has to outlive the use of
  // what it returns.
  BlockSource Open() const {
    return InMemory() ? BlockSource(buffer_->View(), {}) : BlockSource(path_);
  }

 private:
  std::optional<BufferView> buffer_;
  std::filesystem::path path_;
};

std::filesystem::path PathArgument(const py::object& path, const char* what) {
  if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      !py::hasattr(path, "__fspath__")) {
    throw py::type_error(std::string(what) + " must be a path, not '" +
                         Py_TYPE(path.ptr())->tp_name + "'");
  }
  return CheckedPath(path, what);
}

BlockFormat FormatArgument(const std::string& name) {
  const std::optional<BlockFormat> format = cli::FormatOfKey(name);
  if (!format) {
    throw py::value_error("unknown format '" + name + "': use " +
                          cli::ChoiceWords(cli::FormatKeys(false)));
  }
  return *format;
}

// Names as the command line takes them, "all" included; one name alone may be a str.
FormatSet FormatsArgument(const py::object& names) {
  std::vector<std::string> list;
  if (py::isinstance<py::str>(names)) {
    list.push_back(names.cast<std::string>());
  } else {
    for (const py::handle& name : py::iter(names)) {
      if (!py::isinstance<py::str>(name)) throw py::type_error("formats must be names (str)");
      list.push_back(name.cast<std::string>());
    }
  }
  if (list.empty()) throw py::value_error("formats names no format");
  FormatSet formats{};
  bool all = false;
  for (const std::string& name : list) {
    if (cli::KeyOf(name) == cli::kAllFormats) {
      all = true;
    } else {
      formats.Add(FormatArgument(name));
    }
  }
  return all ? FormatSet::All() : formats;
}

// --- errors -------------------------------------------------------------------------------------

struct Exceptions {
  py::object error, corruptBlock;
};

// Holds empty objects until DefineExceptions fills them at import; the functions that raise read
// the types from here.
Exceptions& ModuleExceptions() {
  static Exceptions exceptions;
  return exceptions;
}

py::object NewException(py::module_& module, const char* name, py::tuple bases, const char* doc) {
  PyObject* type = PyErr_NewExceptionWithDoc((std::string("pimbrook.") + name).c_str(), doc,
                                             bases.ptr(), nullptr);
  // A null type means that Python has already set its error, which error_already_set picks up.
  // Otherwise the call gave a new reference, and the steal below takes it over without another
  // count.
  if (type == nullptr) throw py::error_already_set();
  py::object object = py::reinterpret_steal<py::object>(type);
  module.attr(name) = object;
  return object;
}

// The inverse of os.fsencode: file name bytes that are not valid text survive the trip into a str
// and back, so a reported filename can be used to open the file again.
py::object PathObject(const std::filesystem::path& path) {
  return py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
      path.c_str(), static_cast<Py_ssize_t>(path.native().size())));
}

// Builds the exception and sets its attributes before raising it. This only sets Python's error
// indicator and returns: C++ code that must stop afterwards has to throw error_already_set itself,
// as Checksum does, while the exception translator may simply return.
void RaiseWith(const py::object& type, const std::string& message,
               std::initializer_list<std::pair<const char*, py::object>> attributes) {
  py::object instance = type(message);
  for (const auto& [name, value] : attributes) instance.attr(name) = value;
  PyErr_SetObject(type.ptr(), instance.ptr());
}

// The errno of the OSError subclass a fault of this kind becomes; 0 for the module's own errors
// and for a system error of no portable kind.
int ErrnoOf(PythonError kind, const RunError& error) {
  switch (kind) {
    case PythonError::kNoSuchFile:
      return ENOENT;
    case PythonError::kNotAFolder:
      return ENOTDIR;
    case PythonError::kIsAFolder:
      return EISDIR;
    case PythonError::kPermission:
      return EACCES;
    case PythonError::kReadOnly:
      return EROFS;
    case PythonError::kExists:
      return EEXIST;
    case PythonError::kNoSpace:
      return ENOSPC;
    case PythonError::kTooLarge:
      return EFBIG;
    case PythonError::kNameTooLong:
      return ENAMETOOLONG;
    case PythonError::kTooManyOpen:
      return EMFILE;
    case PythonError::kBusy:
      return EBUSY;
    case PythonError::kNoDevice:
      return ENODEV;
    case PythonError::kNoDeviceAddress:
      return ENXIO;
    case PythonError::kBrokenPipe:
      return EPIPE;
    case PythonError::kDeviceError:
      return EIO;
    case PythonError::kLinkLoop:
      return ELOOP;
    case PythonError::kCrossDevice:
      return EXDEV;
    case PythonError::kNotSeekable:
      return ESPIPE;
    case PythonError::kBadDescriptor:
      return EBADF;
    case PythonError::kInvalidName:
      return EINVAL;
    case PythonError::kNotRegular: {
      std::error_code ec;
      return std::filesystem::is_directory(error.Path(), ec) ? EISDIR : 0;
    }
    case PythonError::kSystem:
    case PythonError::kCorruptBlock:
    case PythonError::kMemory:
    case PythonError::kModule:
    case PythonError::kBadArgument:
      break;
  }
  return 0;
}

void RaiseOsError(int number, const std::string& message, const py::object& filename) {
  // OSError picks its subclass (FileNotFoundError, PermissionError, ...) from the number.
  py::object instance =
      py::reinterpret_borrow<py::object>(PyExc_OSError)(number, message, filename);
  // The type is taken from the instance, so that ENOENT is raised as FileNotFoundError and not as
  // a bare OSError. Like RaiseWith, this sets the error and returns.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
}

// The one place where engine errors become Python exceptions, of the kind the catalogue gives;
// the message is the command line's.
void RaiseRunError(const RunError& error) {
  const Exceptions& types = ModuleExceptions();
  const std::string message = cli::ErrorWords(error);
  const py::object filename = error.Path().empty() ? py::none() : PathObject(error.Path());
  const PythonError kind = FaultEntry(error.Code()).python;
  if (const int number = ErrnoOf(kind, error)) {
    RaiseOsError(number, message, filename);
  } else if (kind == PythonError::kSystem) {
    RaiseWith(py::reinterpret_borrow<py::object>(PyExc_OSError), message, {{"filename", filename}});
  } else if (kind == PythonError::kCorruptBlock) {
    RaiseWith(types.corruptBlock, message,
              {{"offset", error.Block() ? py::int_(*error.Block()) : py::int_(0)},
               {"format", error.Format().empty() ? py::object(py::none())
                                                 : py::str(cli::KeyOf(error.Format()))},
               {"filename", filename}});
  } else if (kind == PythonError::kMemory) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
  } else if (kind == PythonError::kBadArgument) {
    PyErr_SetString(PyExc_ValueError, message.c_str());
  } else {
    RaiseWith(types.error, message, {{"filename", filename}});
  }
}

// A pack that wrote nothing: the error of its first failed block, with every block's object.
[[noreturn]] void RaiseNotPacked(const PackSummary& summary, const py::list& objects) {
  for (const PackedBlock& block : summary.blocks) {
    if (!block.error) continue;
    RaiseRunError(*block.error);
    py::error_already_set raised;
    raised.value().attr("blocks") = objects;
    throw raised;
  }
  throw py::value_error("nothing was packed");
}

// --- interrupts ---------------------------------------------------------------------------------

// Long work runs on a thread of its own while the caller's thread, the one that may run Python's
// signal handlers, looks for a pending signal every 50 ms. A handler that raises (Ctrl-C's
// KeyboardInterrupt) asks the work to stop; its exception is raised once the work has ended and
// cleaned up after itself.
constexpr auto kSignalLook = std::chrono::milliseconds(50);

template <typename Work>
auto RunInterruptibly(Work&& work) {
  using Result = decltype(work(static_cast<const StopRequest*>(nullptr)));
  StopRequest stop;
  std::optional<Result> result;
  std::exception_ptr failure;
  std::optional<py::error_already_set> raised;
  {
    py::gil_scoped_release release;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
      try {
        result.emplace(work(&stop));
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      done = true;
      ended.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, kSignalLook, [&] { return done; })) {
      if (raised) continue;
      lock.unlock();
      {
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) raised.emplace();
      }
      if (raised) stop.Ask();
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (raised) throw std::move(*raised);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// --- codecs -------------------------------------------------------------------------------------

// What a header may claim before the decode is trusted to fill a bytes object of that size: more
// than any block can expand, so that a lying header is found out by the decoder, not by malloc.
constexpr std::uint64_t kMostExpansion = 128;

// The decompressed size is the big-endian number after the 4-byte signature. A block too short to
// hold it claims 0, which leaves the decoder to report the fault.
std::uint64_t ClaimedSize(Bytes block) {
  return block.size() >= 8 ? LoadBig32(block.data() + 4) : 0;
}

// Fills the memory of a bytes object as the decode hands its pieces on, looking at the stop request
// before each.
class IntoRoom : public ByteSink {
 public:
  IntoRoom(std::span<std::uint8_t> room, const StopRequest* stop) : room_(room), stop_(stop) {}
  void Put(std::span<const std::uint8_t> bytes) override {
    StopIfAsked(stop_);
    if (bytes.size() > room_.size() - used_) throw RunError(Fault::kReadBeyondEnd);
    std::memcpy(room_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  std::size_t Used() const { return used_; }

 private:
  std::span<std::uint8_t> room_;
  std::size_t used_ = 0;
  const StopRequest* stop_;
};

// Up to this size a block is decoded at once, which takes a quarter of a second at most: 950 and
// 1,160 MiB/s here for Yay0 and Yaz0 blocks of 16 MiB. A larger one, which no console unpacks, is
// decoded in pieces, so that Ctrl-C is seen between them, at a third to a quarter of that speed
// (blocks of 32 MiB, timed beside those of 16 MiB in one run).
constexpr std::uint64_t kLargestDecodeAtOnce = std::uint64_t{256} << 20;

py::bytes DecompressLarge(BlockFormat format, Bytes block, std::uint64_t claimed) {
  py::bytes result = py::reinterpret_steal<py::bytes>(
      PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(claimed)));
  if (!result) throw py::error_already_set();
  const std::span<std::uint8_t> room{
      reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(result.ptr())), claimed};
  const std::size_t used = RunInterruptibly([&](const StopRequest* stop) {
    IntoRoom into(room, stop);
    DecodeBlockBounded(format, MemorySlice(block), 0, &into);
    return into.Used();
  });
  if (used != claimed) throw RunError(Fault::kReadBeyondEnd);
  return result;
}

py::bytes Decompress(BlockFormat format, Bytes block) {
  const std::uint64_t claimed = ClaimedSize(block);
  const bool trusted = claimed <= block.size() * kMostExpansion + 64;
  if (trusted && claimed > kLargestDecodeAtOnce) return DecompressLarge(format, block, claimed);
  py::bytes result;
  ByteBuffer out;
  if (trusted) {
    result = py::reinterpret_steal<py::bytes>(
        PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(claimed)));
    if (!result) throw py::error_already_set();
    out.Lend({reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(result.ptr())), claimed});
  }
  DecodedBlock decoded;
  {
    py::gil_scoped_release release;
    decoded = DecodeBlockSlice(format, block, 0, out);
  }
  if (result && decoded.bytes.data() == out.Data() && decoded.bytes.size() == claimed &&
      out.Data() == reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(result.ptr()))) {
    return result;
  }
  return py::bytes(reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size());
}

py::bytes DecompressAny(const py::object& data) {
  const BufferView input(data);
  const std::optional<BlockFormat> format = FormatOfMagic(input.View());
  if (!format) {
    throw py::value_error("not a " + cli::FormatNameChoices() +
                          " block: no signature at its start");
  }
  return Decompress(*format, input.View());
}

py::bytes DecompressAs(BlockFormat format, const py::object& data) {
  const BufferView input(data);
  // The optional is compared with a plain value, so a missing signature and the signature of
  // another format both fail here.
  if (FormatOfMagic(input.View()) != format) {
    throw py::value_error("not a " + std::string(FormatName(format)) +
                          " block: no signature at its start");
  }
  return Decompress(format, input.View());
}

// Inputs from this size on are compressed where Ctrl-C can stop them; smaller ones end soon enough.
constexpr std::size_t kLongCodecCall = std::size_t{1} << 20;

// Each thread that compresses keeps its encoder's working memory between calls: fresh tables for
// every call cost more in page faults than the encoding of a small block.
EncoderContext& ThreadEncoderContext() {
  // No two threads share a context, so calls to Compress can run side by side with the GIL
  // released.
  thread_local EncoderContext context;
  return context;
}

EncodeParse Parse(bool smallest) {
  return smallest ? EncodeParse::kSmallest : EncodeParse::kMatching;
}

py::bytes Compress(BlockFormat format, const py::object& data, bool smallest) {
  const BufferView input(data);
  EncoderContext& context = ThreadEncoderContext();
  std::vector<std::uint8_t> encoded;
  if (input.View().size() > kLongCodecCall) {
    encoded = RunInterruptibly([&](const StopRequest* stop) {
      context.stop = stop;
      try {
        std::vector<std::uint8_t> block =
            EncodeBlock(format, input.View(), context, Parse(smallest));
        context.stop = nullptr;
        return block;
      } catch (...) {
        context.stop = nullptr;
        throw;
      }
    });
  } else {
    py::gil_scoped_release release;
    encoded = EncodeBlock(format, input.View(), context, Parse(smallest));
  }
  return py::bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

// --- runs ---------------------------------------------------------------------------------------

// Formats by their keys, as the module's arguments take them.
py::object PythonValue(const cli::FieldValue& value) {
  struct {
    py::object operator()(std::monostate) const { return py::none(); }
    py::object operator()(std::uint64_t number) const { return py::int_(number); }
    py::object operator()(const std::string& text) const { return py::str(text); }
    py::object operator()(BlockFormat format) const { return py::str(cli::FormatKey(format)); }
    py::object operator()(const std::vector<std::uint64_t>& offsets) const {
      return py::cast(offsets);
    }
  } convert;
  return std::visit(convert, value);
}

// A block as scan and extract give it: the value of each listed field that has an attribute, in
// the rows' order; a null handle for a field the block leaves out, read as None.
struct Block {
  std::vector<py::object> values;
};

Block BlockOf(const BlockReport& report) {
  Block block;
  for (const cli::BlockField& field : cli::ListedBlockFields()) {
    if (field.python == nullptr) continue;
    const std::optional<cli::FieldValue> value = field.value(report);
    block.values.push_back(value ? PythonValue(*value) : py::object());
  }
  return block;
}

std::vector<Block> BlocksOf(const std::vector<BlockReport>& reports) {
  std::vector<Block> blocks;
  blocks.reserve(reports.size());
  for (const BlockReport& report : reports) blocks.push_back(BlockOf(report));
  return blocks;
}

// Offsets, the block's own and those in lists, read as the block's file name gives them.
std::string ReprOf(const py::object& value, bool isOffset) {
  if (isOffset) return "0x" + BlockFileName(value.cast<std::uint64_t>());
  if (!py::isinstance<py::list>(value)) return py::repr(value).cast<std::string>();
  std::string text = "[";
  for (const py::handle& offset : value) {
    text += (text.size() > 1 ? ", 0x" : "0x") + BlockFileName(offset.cast<std::uint64_t>());
  }
  return text + "]";
}

// Reads as its fields, those left out unsaid.
std::string BlockRepr(const Block& block) {
  std::string text = "Block(";
  std::size_t i = 0;
  for (const cli::BlockField& field : cli::ListedBlockFields()) {
    if (field.python == nullptr) continue;
    const py::object& value = block.values[i++];
    if (!value) continue;
    text += std::string(i == 1 ? "" : ", ") + field.python + "=" + ReprOf(value, i == 1);
  }
  return text + ")";
}

bool SameBlock(const Block& a, const Block& b) {
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const py::object &x = a.values[i], &y = b.values[i];
    if (!x || !y ? x.ptr() != y.ptr() : !x.equal(y)) return false;
  }
  return true;
}

void DefineBlock(py::module_& module) {
  py::class_<Block> block(module, "Block", "A block found in a ROM.");
  std::size_t i = 0;
  for (const cli::BlockField& field : cli::ListedBlockFields()) {
    if (field.python == nullptr) continue;
    block.def_property_readonly(field.python, [i](const Block& b) {
      return b.values[i] ? b.values[i] : py::object(py::none());
    });
    ++i;
  }
  block.def("__repr__", &BlockRepr).def("__eq__", &SameBlock, py::is_operator());
}

std::vector<Block> Scan(const py::object& romArgument, const py::object& formats) {
  const RomArgument rom(romArgument);
  const FormatSet set = FormatsArgument(formats);
  const BlockList list = RunInterruptibly([&](const StopRequest* stop) {
    BlockSource source = rom.Open();
    source.StopWhenAsked(stop);
    return ListBlocks(source, set);
  });
  return BlocksOf(list.blocks);
}

std::vector<Block> Extract(const py::object& romArgument, const py::object& outDir,
                           const py::object& formats, bool keepGoing) {
  const RomArgument rom(romArgument);
  ExtractOptions options;
  options.outputFolder = PathArgument(outDir, "out_dir");
  options.createOutputFolder = true;
  options.formats = FormatsArgument(formats);
  options.keepGoing = keepGoing;
  const ExtractSummary summary = RunInterruptibly([&](const StopRequest* stop) {
    BlockSource source = rom.Open();
    source.StopWhenAsked(stop);
    return ExtractAllBlocks(source, options);
  });
  return BlocksOf(summary.blocks);
}

// A block's object of `pack --json`, its format named as everywhere in the module.
py::dict PackObject(const PackedBlock& block) {
  py::dict object;
  for (const cli::BlockField& field : cli::PackedBlockFields()) {
    const std::optional<cli::FieldValue> value = field.value(block);
    if (value) object[field.json] = PythonValue(*value);
  }
  return object;
}

// The whole object of `pack --json`.
py::dict PackReport(const PackSummary& summary, const std::filesystem::path& output,
                    const py::list& objects) {
  const cli::ChecksumOutcome outcome = cli::ChecksumOutcomeOf(summary);
  py::dict checksum;
  checksum["status"] = outcome.updated ? "updated" : "left";
  checksum[outcome.updated ? "bootCode" : "reason"] = outcome.detail;
  py::dict report;
  report["output"] = PathObject(output);
  report["written"] = summary.written;
  report["checksum"] = checksum;
  report["romSize"] = summary.romSize;
  report["blocks"] = objects;
  return report;
}

// As the command line refuses them: the ROM itself, a folder, and without `force` a file that is
// there.
void CheckPackOutput(const RomArgument& rom, const std::filesystem::path& output, bool force) {
  if (!rom.InMemory() && SameFile(rom.Path(), output)) {
    throw RunError(Fault::kOutputIsInput).About(output);
  }
  if (IsFolder(output)) throw RunError(Fault::kIsADirectory).About(output);
  if (!force && OutputReplacesFile(output)) {
    RaiseOsError(EEXIST, "Output file exists (use force=True)", PathObject(output));
    throw py::error_already_set();
  }
}

py::dict Pack(const py::object& romArgument, const py::object& blocksDir, const py::object& out,
              const py::object& formats, bool force) {
  const RomArgument rom(romArgument);
  PackOptions options;
  options.folder = PathArgument(blocksDir, "blocks_dir");
  options.output = PathArgument(out, "out");
  options.formats = FormatsArgument(formats);
  CheckPackOutput(rom, options.output, force);
  const PackSummary summary = RunInterruptibly([&](const StopRequest* stop) {
    BlockSource source = rom.Open();
    source.StopWhenAsked(stop);
    return PackBlocks(source, options);
  });
  py::list objects;
  for (const PackedBlock& block : summary.blocks) objects.append(PackObject(block));
  if (!summary.written) RaiseNotPacked(summary, objects);
  return PackReport(summary, options.output, objects);
}

py::dict ChecksumDict(const N64Checksum& checksum) {
  py::dict result;
  result["boot_code"] = std::string(BootCodeName(checksum.bootCode));
  // Without an N64 header the stored values mean nothing, so they are given as None. Both arms are
  // wrapped in py::object because the conditional needs one type.
  auto crc = [&](std::uint32_t value) {
    return checksum.problem == ChecksumProblem::kNotN64Header ? py::object(py::none())
                                                              : py::object(py::int_(value));
  };
  result["stored_crc1"] = crc(checksum.storedCrc1);
  result["stored_crc2"] = crc(checksum.storedCrc2);
  // None says that no checksum could be computed, so that it is not mistaken for a checksum of 0.
  auto computed = [&](std::uint32_t value) {
    return checksum.Computed() ? py::object(py::int_(value)) : py::object(py::none());
  };
  result["computed_crc1"] = computed(checksum.computedCrc1);
  result["computed_crc2"] = computed(checksum.computedCrc2);
  result["agrees"] = checksum.Matches();
  return result;
}

py::dict Checksum(const py::object& romArgument, bool fix) {
  const RomArgument rom(romArgument);
  // Checked before any work: bytes in memory have no file that the new pair could be written to.
  if (fix && rom.InMemory()) throw py::type_error("fix=True needs a path to write to");
  RomChecksum result;
  {
    py::gil_scoped_release release;
    if (fix) {
      result = FixRomChecksum(rom.Path());
    } else {
      // The temporary source lives until the end of this statement, so the file it gives stays
      // usable for the whole check.
      result = CheckRomChecksum(rom.Open().File());
    }
  }
  // Only fix=True turns a checksum that cannot be computed into an exception. A plain check
  // returns the dict, with None for the computed pair.
  if (fix && !result.checksum.Computed()) {
    RaiseWith(ModuleExceptions().error,
              "Checksum cannot be computed: " + cli::WhyNotComputed(result.checksum),
              {{"filename", PathObject(rom.Path())}});
    // RaiseWith has only set the Python error; this throw leaves the function and hands that error
    // to pybind11.
    throw py::error_already_set();
  }
  return ChecksumDict(result.checksum);
}

// --- the module ---------------------------------------------------------------------------------

constexpr const char* kCompressDoc =
    "Compresses the bytes into one block, as the original encoder would; with smallest=True, into "
    "the fewest bytes the format allows, valid for every decoder but not the original encoder's.";

void DefineCodecModule(py::module_& parent, BlockFormat format) {
  const std::string name = cli::FormatKey(format);
  py::module_ sub = parent.def_submodule(
      name.c_str(), ("The " + std::string(FormatName(format)) + " codec alone.").c_str());
  sub.def(
      "compress",
      [format](const py::object& data, bool smallest) { return Compress(format, data, smallest); },
      py::arg("data"), py::arg("smallest") = false, kCompressDoc);
  sub.def(
      "decompress", [format](const py::object& data) { return DecompressAs(format, data); },
      py::arg("data"), "Decodes one block of this format.");
}

void DefineExceptions(py::module_& module) {
  Exceptions& types = ModuleExceptions();
  // Must come before CorruptBlockError, which takes it as a base class.
  types.error = NewException(module, "Error",
                             py::make_tuple(py::reinterpret_borrow<py::object>(PyExc_Exception)),
                             "The base of the module's own errors.");
  // With two bases, a corrupt block is caught by `except Error` and by `except ValueError` alike.
  types.corruptBlock = NewException(
      module, "CorruptBlockError",
      py::make_tuple(types.error, py::reinterpret_borrow<py::object>(PyExc_ValueError)),
      "A block's data cannot be decoded; .offset and .format say which block.");
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Only RunError is caught here. Another exception leaves the translator, and pybind11 then
      // tries the translators registered before it.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const RunError& error) {
      RaiseRunError(error);
    }
  });
}

}  // namespace
}  // namespace pimbrook::python

PYBIND11_MODULE(_pimbrook, module) {
  using namespace pimbrook;
  using namespace pimbrook::python;
  module.doc() = "Yay0, MIO0 and Yaz0 blocks of N64 ROMs: decode, encode, scan, extract, pack.";
  module.attr("__version__") = PIMBROOK_VERSION;
  DefineExceptions(module);

  DefineBlock(module);

  module.def("decompress", &DecompressAny, py::arg("data"),
             "Decodes one block; its format is told by its signature.");
  module.def(
      "compress",
      [](const py::object& data, const std::string& format, bool smallest) {
        return Compress(FormatArgument(format), data, smallest);
      },
      py::arg("data"), py::arg("format") = cli::FormatKey(cli::kDefaultFormat),
      py::arg("smallest") = false,
      ("Compresses the bytes into one block of the format: " +
       cli::ChoiceWords(cli::FormatKeys(false)) +
       "; with smallest=True, into the fewest bytes the format allows.")
          .c_str());
  for (BlockFormat format : kBlockFormats) DefineCodecModule(module, format);

  module.def("scan", &Scan, py::arg("rom"),
             py::arg("formats") = py::make_tuple(cli::FormatKey(cli::kDefaultFormat)),
             "Every block of the formats in the ROM, as `list` shows them.");
  module.def("extract", &Extract, py::arg("rom"), py::arg("out_dir"),
             py::arg("formats") = py::make_tuple(cli::FormatKey(cli::kDefaultFormat)),
             py::arg("keep_going") = false,
             "Writes each block's decompressed bytes to OUT_DIR/XXXXXXXX; returns the blocks.");
  module.def("pack", &Pack, py::arg("rom"), py::arg("blocks_dir"), py::arg("out"),
             py::arg("formats") = py::make_tuple(std::string(cli::kAllFormats)),
             py::arg("force") = false,
             "Writes a copy of the ROM with the changed block files put back; returns the object "
             "of `pack --json`. An existing OUT is replaced only with force=True.");
  module.def("checksum", &Checksum, py::arg("rom"), py::arg("fix") = false,
             "The N64 header checksum: boot code, stored and computed CRC1/CRC2, and whether they "
             "agree; fix=True writes the computed pair into the ROM file.");
}
