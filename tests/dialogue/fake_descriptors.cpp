#include "dialogue/fake_descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace xox::testing {

platform::IoResult FakeDescriptors::read(int descriptor, char* buffer, std::size_t capacity) {
  if (pastTheLimits()) throw std::logic_error("a run that does not end");
  Read next = nextRead_ < reads_.size() ? reads_[nextRead_++] : Read{"", 0, {}};
  if (next.bytes.size() > capacity) throw std::logic_error("scripted read larger than asked");
  if (next.during) {
    insideRead_ = true;
    next.during();
    insideRead_ = false;
  }
  std::memcpy(buffer, next.bytes.data(), next.bytes.size());
  std::memset(buffer + next.bytes.size(), unscriptedByte(), capacity - next.bytes.size());
  calls.push_back({DescriptorCall::Kind::read, descriptor, capacity, next.bytes});
  recorded_ += next.bytes.size();
  return {next.bytes.size(), next.error};
}

char FakeDescriptors::unscriptedByte() const {
  const auto* const unused = std::find(scripted_.begin(), scripted_.end(), false);
  if (unused == scripted_.end()) return '\n';
  return static_cast<char>(unused - scripted_.begin());
}

bool FakeDescriptors::takeOverWaitingRead() {
  if (!readsWaitForTheHandler || !insideRead_) return false;
  // The exchange yields the old value, so only the first takeover succeeds; calls refused above do
  // not use it up.
  return !std::exchange(takenOver_, true);
}

platform::IoResult FakeDescriptors::write(int descriptor, const char* bytes, std::size_t size) {
  if (pastTheLimits()) return {0, EIO};
  const std::string_view offered(bytes, size);
  platform::IoResult result = onWrite ? onWrite(descriptor, offered) : platform::IoResult{size, 0};
  calls.push_back({DescriptorCall::Kind::write, descriptor, size,
                   std::string(offered.substr(0, result.failed() ? 0 : result.count))});
  recorded_ += calls.back().bytes.size();
  return result;
}

std::vector<std::size_t> FakeDescriptors::writeSizes(int descriptor) const {
  std::vector<std::size_t> sizes;
  for (const DescriptorCall& call : calls) {
    if (call.kind == DescriptorCall::Kind::write && call.descriptor == descriptor) {
      sizes.push_back(call.size);
    }
  }
  return sizes;
}

std::vector<std::size_t> FakeDescriptors::readSizes() const {
  std::vector<std::size_t> sizes;
  for (const DescriptorCall& call : calls) {
    if (call.kind == DescriptorCall::Kind::read) sizes.push_back(call.size);
  }
  return sizes;
}

std::string FakeDescriptors::written(int descriptor) const {
  std::string all;
  for (const DescriptorCall& call : calls) {
    if (call.kind == DescriptorCall::Kind::write && call.descriptor == descriptor)
      all += call.bytes;
  }
  return all;
}

}  // namespace xox::testing
