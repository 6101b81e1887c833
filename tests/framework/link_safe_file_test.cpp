// Opening a file for writing without reaching another file through a link at its name.
#include "framework/link_safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace link_safe_file_test {

namespace {

namespace fs = std::filesystem;
using Content = LinkSafeFile::Content;
using AtLink = LinkSafeFile::AtSymbolicLink;

enum class AtName { kNothing, kOwnFile, kSymbolicLink, kHardLink, kDanglingLink };

struct OpenCase {
  const char* label;
  AtName at_name;
  Content content;
  AtLink at_link;
  bool opens;
  const char* after;     // what the name holds after "new\n" was written
  const char* replaced;  // a piece of the replacement sentence; "" when nothing was replaced
};

class LinkSafeOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(LinkSafeOpen, NothingOutsideChangesAndTheReplacementIsNamed) {
  const OpenCase& c = GetParam();
  const fs::path dir = TestDir(std::string("link_safe_") + c.label);
  const fs::path outside = dir / "elsewhere.txt";
  const fs::path name = dir / "modell_0.log";
  WriteFile(outside, "earlier\n");
  switch (c.at_name) {
    case AtName::kNothing:
      break;
    case AtName::kOwnFile:
      WriteFile(name, "earlier\n");
      break;
    case AtName::kSymbolicLink:
      fs::create_symlink(outside, name);
      break;
    case AtName::kHardLink:
      fs::create_hard_link(outside, name);
      break;
    case AtName::kDanglingLink:
      fs::create_symlink(dir / "missing.txt", name);
      break;
  }
  std::string replaced = "stale";
  std::string reason;
  const int fd = LinkSafeFile::Open(name.string(), O_WRONLY | (c.content == Content::kKept ? O_APPEND : 0), c.content,
                                    c.at_link, replaced, reason);
  ASSERT_EQ(fd >= 0, c.opens) << reason;
  if (fd >= 0) {
    ASSERT_EQ(::write(fd, "new\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(ReadFile(name), c.after);
    struct stat written {};
    ASSERT_EQ(::lstat(name.c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_nlink, 1u);
  } else {
    EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
  }
  if (c.at_name != AtName::kOwnFile) {
    EXPECT_EQ(ReadFile(outside), "earlier\n");
  }
  EXPECT_FALSE(fs::exists(dir / "modell_0.log.replacing"));
  if (std::string(c.replaced).empty()) {
    EXPECT_EQ(replaced, "");
  } else {
    EXPECT_NE(replaced.find(c.replaced), std::string::npos) << replaced;
    EXPECT_NE(replaced.find(name.string()), std::string::npos) << replaced;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkSafeOpen,
    testing::Values(OpenCase{"new", AtName::kNothing, Content::kEmpty, AtLink::kReplace, true, "new\n", ""},
                    OpenCase{"own_rewritten", AtName::kOwnFile, Content::kEmpty, AtLink::kReplace, true, "new\n", ""},
                    OpenCase{"own_appended", AtName::kOwnFile, Content::kKept, AtLink::kReplace, true, "earlier\nnew\n",
                             ""},
                    OpenCase{"symlink_rewritten", AtName::kSymbolicLink, Content::kEmpty, AtLink::kReplace, true,
                             "new\n", "symbolic link"},
                    OpenCase{"symlink_appended", AtName::kSymbolicLink, Content::kKept, AtLink::kReplace, true, "new\n",
                             "the file it points to is not written"},
                    OpenCase{"symlink_refused", AtName::kSymbolicLink, Content::kKept, AtLink::kRefuse, false, "", ""},
                    OpenCase{"dangling_replaced", AtName::kDanglingLink, Content::kEmpty, AtLink::kReplace, true,
                             "new\n", "symbolic link"},
                    OpenCase{"hardlink_rewritten", AtName::kHardLink, Content::kEmpty, AtLink::kReplace, true, "new\n",
                             "had 2 names (hard links)"},
                    OpenCase{"hardlink_appended", AtName::kHardLink, Content::kKept, AtLink::kReplace, true,
                             "earlier\nnew\n", "holding a copy of its content"},
                    OpenCase{"hardlink_kept_refusing_links", AtName::kHardLink, Content::kKept, AtLink::kRefuse, true,
                             "earlier\nnew\n", "other names keep their content"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.label); });

TEST(LinkSafeFile, StreamKeepsModeAndPermissionsOfAReplacedFile) {
  const fs::path dir = TestDir("link_safe_stream");
  WriteFile(dir / "original.xml", "<old/>\n");
  fs::permissions(dir / "original.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link(dir / "original.xml", dir / "Flumo_Diag.xml");
  std::string reason;
  std::FILE* file = LinkSafeFile::OpenStream((dir / "Flumo_Diag.xml").string(), "w", reason);
  ASSERT_NE(file, nullptr) << reason;
  std::fputs("<new/>\n", file);
  std::fclose(file);
  EXPECT_EQ(ReadFile(dir / "Flumo_Diag.xml"), "<new/>\n");
  EXPECT_EQ(ReadFile(dir / "original.xml"), "<old/>\n");
  EXPECT_EQ(fs::status(dir / "Flumo_Diag.xml").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A device is refused without being opened.
  EXPECT_EQ(LinkSafeFile::OpenStream("/dev/null", "a", reason), nullptr);
  EXPECT_EQ(reason, "a device stands at its name, where the run writes only a regular file; remove it");
  // A FIFO without a reader would hold the open for ever: refused at once.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(LinkSafeFile::OpenStream((dir / "pipe").string(), "w", reason), nullptr);
  EXPECT_EQ(reason, "a FIFO (named pipe) stands at its name, where the run writes only a regular file; remove it");
  EXPECT_EQ(LinkSafeFile::OpenStream(dir.string(), "w", reason), nullptr);
  EXPECT_EQ(reason, std::strerror(EISDIR));
}

}  // namespace

}  // namespace link_safe_file_test
