#include "os/process.h"

#include <algorithm>
#include <utility>

#include "base/quote.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/win/windows_internal.h"

namespace kelm::os {

using win::Handle;

struct Process::Impl {
  Handle process;
  Handle stdoutRead;  // our end of the stdout pipe, if any
  DWORD id = 0;
  // The job that ends the child with us (ProcessSpec::endsWithUs). Closing it kills the child, so it
  // is closed here only once the child has ended: a child still running when we let go of it keeps
  // its job until our process ends. Without this, every restarted server left a job behind.
  HANDLE job = nullptr;

  ~Impl() {
    if (job != nullptr && ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) ::CloseHandle(job);
  }
};

Result<std::shared_ptr<AppendFile>> AppendFile::open(std::string_view path) {
  auto file = win::openForAppend(path);
  if (!file) return std::unexpected(file.error());
  return std::shared_ptr<AppendFile>(new AppendFile(reinterpret_cast<std::intptr_t>(file->release())));
}

AppendFile::~AppendFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

Result<OutputPipe> OutputPipe::open() {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024)) return win::failWin("CreatePipe");
  return OutputPipe{std::shared_ptr<AppendFile>(new AppendFile(reinterpret_cast<std::intptr_t>(writeEnd))),
                    Reader(reinterpret_cast<std::intptr_t>(readEnd))};
}

OutputPipe::Reader::Reader(Reader&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

OutputPipe::Reader::~Reader() {
  if (handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t OutputPipe::Reader::read(std::span<char> buffer) {
  DWORD n = 0;
  const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 20));
  // A pipe whose every write end is closed fails with ERROR_BROKEN_PIPE: the end of the stream.
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), size, &n, nullptr)) return 0;
  return n;
}

Process::Process() = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

bool Process::valid() const { return impl_ != nullptr; }

long Process::pid() const { return impl_ ? static_cast<long>(impl_->id) : -1; }

Result<int> Process::wait() {
  if (!impl_) return fail("no process");
  if (::WaitForSingleObject(impl_->process.get(), INFINITE) == WAIT_FAILED) return win::failWin("WaitForSingleObject");
  DWORD code = 0;
  if (!::GetExitCodeProcess(impl_->process.get(), &code)) return win::failWin("GetExitCodeProcess");
  return static_cast<int>(code);
}

Result<std::optional<int>> Process::waitFor(std::chrono::milliseconds limit) {
  if (!impl_) return fail("no process");
  const auto ms = static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, 0x7ffffffe));
  const DWORD waited = ::WaitForSingleObject(impl_->process.get(), ms);
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  if (waited == WAIT_FAILED) return win::failWin("WaitForSingleObject");
  DWORD code = 0;
  if (!::GetExitCodeProcess(impl_->process.get(), &code)) return win::failWin("GetExitCodeProcess");
  return static_cast<int>(code);
}

// Standard input is never a pipe here (startProcess refuses one).
Result<> Process::writeInput(std::string_view) { return fail("no input stream"); }
void Process::closeInput() {}

void Process::kill() {
  if (impl_) ::TerminateProcess(impl_->process.get(), 1);
}

std::string Process::readAllStdout() {
  std::string out;
  if (!impl_ || !impl_->stdoutRead) return out;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(impl_->stdoutRead.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  impl_->stdoutRead.reset();
  return out;
}

namespace {

std::string systemDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? win::narrow(std::wstring_view(buffer, n)) : std::string();
}

// The folders to search, in order: the system folder, then the absolute entries of PATH (an entry
// may stand in double quotes). Relative and empty entries would reach the current folder.
std::vector<std::string> searchFolders() {
  std::vector<std::string> folders{systemDirectory()};
  const std::string path = envOr("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(';', start), path.size());
    std::string entry = path.substr(start, end - start);
    start = end + 1;
    std::erase(entry, '"');
    if (!entry.empty() && fsPath(entry).is_absolute()) folders.push_back(std::move(entry));
  }
  return folders;
}

}  // namespace

Result<std::string> findProgram(std::string_view name) {
  if (name.empty()) return fail("no program name");
  if (name.find_first_of("\\/") != std::string_view::npos) return std::string(name);
  const std::filesystem::path file = fsPath(fsPath(name).has_extension() ? std::string(name) : std::string(name) + ".exe");
  for (const auto& folder : searchFolders()) {
    if (folder.empty()) continue;
    const std::string candidate = utf8Path(fsPath(folder) / file);
    if (isRegularFile(candidate)) return candidate;
  }
  return fail(ErrorKind::notFound, std::string(name) + ": not found on the search path");
}

namespace {

// The child's three standard handles, inheritable copies that live until the child is created.
struct ChildHandles {
  Handle in, out, err;
  Handle nul;
  Handle pipeRead, pipeWrite;

  Result<HANDLE> route(const Stdio& stdio, Handle& slot, bool isInput) {
    switch (stdio.kind) {
      case Stdio::Kind::null:
        if (!nul) {
          SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
          nul.reset(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr));
          if (!nul) return win::failWin("cannot open NUL");
        }
        return nul.get();
      case Stdio::Kind::append: {
        if (!stdio.file) return fail("no file for a standard stream");
        HANDLE copy = nullptr;
        // A duplicate shares the file object (and its append mode) with the original.
        if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(stdio.file->nativeHandle()),
                               ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
          return win::failWin("DuplicateHandle");
        slot.reset(copy);
        return slot.get();
      }
      case Stdio::Kind::pipe:
        if (isInput) return fail("standard input cannot be a pipe");
        if (!pipeWrite) {
          SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
          HANDLE readEnd = nullptr, writeEnd = nullptr;
          if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return win::failWin("CreatePipe");
          pipeRead.reset(readEnd);
          pipeWrite.reset(writeEnd);
          ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        }
        return pipeWrite.get();
    }
    return fail("unknown standard stream kind");
  }
};

// CREATE_UNICODE_ENVIRONMENT block: each entry null-terminated, one more null at the end.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const auto& entry : entries) {
    block += win::wide(entry);
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// Lets the child inherit exactly these handles and no other inheritable handle of ours.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    std::sort(handles_.begin(), handles_.end());
    handles_.erase(std::unique(handles_.begin(), handles_.end()), handles_.end());
  }
  ~HandleList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> build() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size / sizeof(std::uint64_t) + 1);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return win::failWin("InitializeProcThreadAttributeList");
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return win::failWin("UpdateProcThreadAttribute");
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }
  std::vector<HANDLE> handles_;
  std::vector<std::uint64_t> storage_;  // aligned storage for the opaque list
  bool ready_ = false;
};

// A job that kills its processes when its last handle closes; its handle. Closed by us only after
// the child's end (Process::Impl); otherwise the system closes it when this process ends, however it
// ends, and takes the child with it.
Result<HANDLE> bindToOurLifetime(HANDLE process) {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return win::failWin("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !::AssignProcessToJobObject(job, process)) {
    auto failure = win::failWin("job object");
    ::CloseHandle(job);
    return failure;
  }
  return job;
}

}  // namespace

// Closing our handles, as the parameter ends, is all it takes: Windows keeps nothing of an ended
// child for a parent that never waited for it.
void reapWhenEnded(Process) {}

Result<Process> startProcess(const ProcessSpec& spec) {
  auto path = findProgram(spec.program);
  if (!path) return std::unexpected(path.error());

  ChildHandles handles;
  auto in = handles.route(spec.in, handles.in, true);
  if (!in) return std::unexpected(in.error());
  auto out = handles.route(spec.out, handles.out, false);
  if (!out) return std::unexpected(out.error());
  auto err = handles.route(spec.err, handles.err, false);
  if (!err) return std::unexpected(err.error());

  HandleList inherited({*in, *out, *err});
  auto attributes = inherited.build();
  if (!attributes) return std::unexpected(attributes.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = *in;
  startup.StartupInfo.hStdOutput = *out;
  startup.StartupInfo.hStdError = *err;
  if (spec.hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  startup.lpAttributeList = *attributes;

  std::vector<std::string> words{*path};
  words.insert(words.end(), spec.args.begin(), spec.args.end());
  std::wstring commandLine = win::wide(joinWindowsArgs(words));
  const std::wstring application = win::wide(*path);
  const std::wstring workDir = win::wide(spec.workDir);
  std::wstring envBlock = spec.env ? environmentBlock(*spec.env) : std::wstring();

  // A child bound to our lifetime starts suspended, so it cannot run outside its job for a moment.
  const DWORD flags =
      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | (spec.endsWithUs ? CREATE_SUSPENDED : 0);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        spec.env ? envBlock.data() : nullptr, spec.workDir.empty() ? nullptr : workDir.c_str(),
                        &startup.StartupInfo, &info))
    return win::failWin("cannot start " + *path);
  auto impl = std::make_unique<Process::Impl>();
  impl->process.reset(info.hProcess);
  std::optional<Error> notTied;
  if (spec.endsWithUs) {
    auto bound = bindToOurLifetime(info.hProcess);
    impl->job = bound.value_or(nullptr);
    if (!bound) notTied = bound.error();
    ::ResumeThread(info.hThread);
  }
  ::CloseHandle(info.hThread);

  impl->id = info.dwProcessId;
  impl->stdoutRead = std::move(handles.pipeRead);
  Process process(std::move(impl));
  process.notTiedToUs_ = std::move(notTied);
  return process;
}

}  // namespace kelm::os
