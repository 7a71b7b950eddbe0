#include "os/end_wait.h"

#include "os/win/windows_internal.h"

namespace kelm::os {
namespace {

// The process handle is signalled when the process ends; a manual-reset event, once set, calls
// every wait off.
class ProcessWait final : public EndWait {
 public:
  ProcessWait(win::Handle process, win::Handle cancelled)
      : process_(std::move(process)), cancelled_(std::move(cancelled)) {}

  void wait() override {
    const HANDLE events[] = {process_.get(), cancelled_.get()};
    ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
  }

  void cancel() override { ::SetEvent(cancelled_.get()); }

 private:
  win::Handle process_;
  win::Handle cancelled_;
};

}  // namespace

Result<std::unique_ptr<EndWait>> EndWait::open(long pid) {
  win::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!process) return win::failWin("OpenProcess");
  win::Handle cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!cancelled) return win::failWin("CreateEvent");
  return std::make_unique<ProcessWait>(std::move(process), std::move(cancelled));
}

}  // namespace kelm::os
