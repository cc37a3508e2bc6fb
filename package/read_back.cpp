/*
 * A worker thread started in the constructor checks files while others are still being written.
 * Add pushes files into queued_ under mutex_. Run takes up to 32 at a time and checks them with
 * the lock released. Finish waits on changed_ until the queue is empty and no batch is in flight,
 * or a mismatch is recorded. Once wrong_ is set, later Adds are dropped and the queue is cleared.
 */
#include "package/read_back.h"

#include "platform/card_volume.h"
#include "platform/file_handle.h"

#include <fcntl.h>

namespace korvex {
namespace {

// Files written out and fetched from the card together: the card's latency is paid once per
// batch, not once per file.
constexpr std::size_t kBatchFiles = 32;

} // namespace

// thread_ is declared last, so every other member is initialized before Run touches it.
ReadBackCheck::ReadBackCheck() : thread_([this] { Run(); }) {}

ReadBackCheck::~ReadBackCheck()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so Run's wait cannot miss it; Run then returns even with files still
        // queued.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadBackCheck::Add(WrittenFile file)
{
    {
        std::lock_guard lock(mutex_);
        if (!wrong_) {
            queued_.push_back(std::move(file));
        }
    }
    changed_.notify_all();
}

std::optional<std::string> ReadBackCheck::Finish()
{
    std::unique_lock lock(mutex_);
    // busy_ keeps Finish waiting while a batch already taken out of the queue is still being
    // checked.
    changed_.wait(lock, [this] { return (queued_.empty() && !busy_) || wrong_; });
    return wrong_;
}

void ReadBackCheck::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !queued_.empty() || stopping_; });
        if (stopping_) {
            return;
        }
        std::vector<WrittenFile> batch;
        const std::size_t count = std::min(queued_.size(), kBatchFiles);
        batch.assign(std::make_move_iterator(queued_.begin()),
                     std::make_move_iterator(queued_.begin() + static_cast<long>(count)));
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(count));
        busy_ = true;
        // Released while the card is read, so Add can keep queuing during the check.
        lock.unlock();
        auto wrong = FirstWrong(batch);
        lock.lock();
        busy_ = false;
        // Only the first mismatch is kept; a later batch cannot overwrite it.
        if (wrong && !wrong_) {
            wrong_ = std::move(wrong);
        }
        if (wrong_) {
            queued_.clear(); // the package has failed; the rest need no checking
        }
        changed_.notify_all();
    }
}

std::optional<std::string> ReadBackCheck::FirstWrong(const std::vector<WrittenFile>& files)
{
    // Works in three passes over the batch: start every write-out, then wait and refetch each
    // file, then compute each CRC. This overlaps the card work of the whole batch. A file that
    // cannot be opened is skipped in the first two passes and counts as wrong in the last.
    std::vector<platform::FileHandle> handles(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        handles[i].Reset(open(files[i].path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (handles[i].IsOpen()) {
            platform::StartWritingOut(handles[i].Get());
        }
    }
    for (const platform::FileHandle& handle : handles) {
        if (handle.IsOpen()) {
            platform::RefetchFromMedium(handle.Get());
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto crc = handles[i].IsOpen() ? platform::Crc32Of(handles[i].Get()) : std::nullopt;
        if (!crc || *crc != files[i].crc32) {
            return files[i].path;
        }
    }
    return std::nullopt;
}

} // namespace korvex
