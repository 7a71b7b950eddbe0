#include "os/dir_watch.h"

#include <utility>

#include "os/win/windows_internal.h"

namespace kelm::os {
namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// One overlapped ReadDirectoryChangesW is always pending; the system keeps the changes that come
// between its completion and the next call, so none is lost.
class ChangesWatch final : public DirWatch {
 public:
  ChangesWatch(win::Handle dir, win::Handle event, win::Handle cancelled)
      : dir_(std::move(dir)), event_(std::move(event)), cancelled_(std::move(cancelled)) {
    overlapped_.hEvent = event_.get();
  }
  ~ChangesWatch() override {
    if (pending_) {
      ::CancelIoEx(dir_.get(), &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(dir_.get(), &overlapped_, &ignored, TRUE);
    }
  }

  bool start() {
    pending_ = ::ReadDirectoryChangesW(dir_.get(), buffer_, sizeof buffer_, FALSE, kChanges, nullptr, &overlapped_,
                                       nullptr) != FALSE;
    return pending_;
  }

  // A folder that is gone takes no new read: the watch is lost then.
  bool wait() override {
    if (!pending_ && !start()) return false;
    const HANDLE events[] = {event_.get(), cancelled_.get()};
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) return true;
    DWORD ignored = 0;
    ::GetOverlappedResult(dir_.get(), &overlapped_, &ignored, FALSE);
    pending_ = false;
    return start();
  }

  // A manual-reset event: once set it keeps every wait short.
  void cancel() override { ::SetEvent(cancelled_.get()); }

 private:
  win::Handle dir_;
  win::Handle event_;
  win::Handle cancelled_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  alignas(DWORD) char buffer_[4096];
};

}  // namespace

std::unique_ptr<DirWatch> DirWatch::open(std::string_view dir) {
  win::Handle folder(::CreateFileW(win::wide(dir).c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (!folder) return nullptr;
  win::Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win::Handle cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event || !cancelled) return nullptr;
  auto watch = std::make_unique<ChangesWatch>(std::move(folder), std::move(event), std::move(cancelled));
  if (!watch->start()) return nullptr;
  return watch;
}

}  // namespace kelm::os
