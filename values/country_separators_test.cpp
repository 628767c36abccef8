#include "values/country_separators.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kweld {
namespace {

// A host that answers only the question of its numeric separators.
class SeparatorsHost : public Host {
 public:
  explicit SeparatorsHost(std::optional<LocaleSeparators> given)
      : given_(std::move(given)) {}

  bool NumericSeparators(LocaleSeparators& separators) override {
    ++questions_;
    if (!given_) return false;
    separators = *given_;
    return true;
  }
  int questions() const { return questions_; }

  std::optional<std::string> Environment(const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> EnvironmentEntries() override { return {}; }
  FileCondition WorkingDirectory(std::string&) override { return kFails; }
  FileCondition ListFolder(const std::string&,
                           std::vector<FolderEntry>&) override {
    return kFails;
  }
  FileCondition Status(const std::string&, FileStatus&) override {
    return kFails;
  }
  FileCondition OpenRead(const std::string&, HostHandle&) override {
    return kFails;
  }
  FileCondition OpenWrite(const std::string&, HostHandle&) override {
    return kFails;
  }
  FileCondition Create(const std::string&, std::uint32_t,
                       HostHandle&) override {
    return kFails;
  }
  FileCondition Read(HostHandle, char*, std::size_t, std::size_t&) override {
    return kFails;
  }
  FileCondition Write(HostHandle, const char*, std::size_t,
                      std::size_t&) override {
    return kFails;
  }
  FileCondition CutHere(HostHandle) override { return kFails; }
  FileCondition SeekEnd(HostHandle) override { return kFails; }
  FileCondition Sync(HostHandle) override { return kFails; }
  FileCondition SyncFolder(const std::string&) override { return kFails; }
  FileCondition CopyAccess(HostHandle, const FileStatus&) override {
    return kFails;
  }
  FileCondition Close(HostHandle) override { return kFails; }
  FileCondition Rename(const std::string&, const std::string&) override {
    return kFails;
  }
  FileCondition RenameReplacing(const std::string&,
                                const std::string&) override {
    return kFails;
  }
  FileCondition Remove(const std::string&) override { return kFails; }
  bool IsTerminal(int) override { return false; }
  void WriteConsole(const char*, std::size_t) override {}
  void WaitForKey(std::chrono::milliseconds) override {}
  void IgnoreInterrupts() override {}

 private:
  static constexpr FileCondition kFails = FileCondition::kDeviceFailure;
  std::optional<LocaleSeparators> given_;
  int questions_ = 0;
};

TEST(LoadCountrySeparatorsTest, TakesSingleByteSeparatorsOnly) {
  struct Case {
    const char* what;
    std::optional<LocaleSeparators> given;
    char thousands;
    char decimal;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, ',', '.'},
      {"dot and comma", LocaleSeparators{".", ","}, '.', ','},
      {"blank and comma", LocaleSeparators{" ", ","}, ' ', ','},
      {"none given", LocaleSeparators{"", ""}, ',', '.'},
      {"no thousands", LocaleSeparators{"", ","}, ',', ','},
      {"two-byte thousands", LocaleSeparators{"\xC2\xA0", ","}, ',', ','},
      {"two-byte decimal", LocaleSeparators{"'", "\xD9\xAB"}, '\'', '.'},
  };
  for (const Case& c : cases) {
    SeparatorsHost host(c.given);
    const CountrySeparators separators = LoadCountrySeparators(host);
    EXPECT_EQ(separators.thousands, c.thousands) << c.what;
    EXPECT_EQ(separators.decimal, c.decimal) << c.what;
    EXPECT_EQ(host.questions(), 1) << c.what;
  }
}

}  // namespace
}  // namespace kweld
