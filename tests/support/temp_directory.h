// A directory of a test's own under /tmp, removed with all it holds when the test is done.
#pragma once

#include <string>

namespace test {

class TempDirectory {
 public:
  // /tmp/<prefix>-XXXXXX; throws when none can be made, which fails the test.
  explicit TempDirectory(const std::string& prefix = "morvanti-test");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the directory.
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace test
