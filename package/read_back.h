#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvex {

// A file written onto the card and the CRC-32 its bytes must have.
struct WrittenFile {
    std::string path;
    std::uint32_t crc32 = 0;
};

// Reads written files back from the card, on a thread of its own, while later files are still
// being written. Each file handed over first has its data written out to the medium and waited
// for (its data only: the file system's records of it still need the caller's flush), then its
// cached pages are dropped and it is read again, so the CRC-32 compared is that of the bytes
// the card returns. Checking thus costs the card's read time alongside the unpacking, not after
// it, and adds no flush.
class ReadBackCheck {
public:
    ReadBackCheck();
    // Stops checking and waits for the thread.
    ~ReadBackCheck();
    ReadBackCheck(const ReadBackCheck&) = delete;
    ReadBackCheck& operator=(const ReadBackCheck&) = delete;

    // Queues a file that has been written completely.
    void Add(WrittenFile file);

    // Waits until every queued file is checked. The path of the first file that read back
    // wrong or could not be read; nothing when all match.
    std::optional<std::string> Finish();

private:
    void Run();
    // Checks `files` in order; the first that reads back wrong, or nothing.
    static std::optional<std::string> FirstWrong(const std::vector<WrittenFile>& files);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WrittenFile> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<std::string> wrong_;
    std::thread thread_;
};

} // namespace korvex
