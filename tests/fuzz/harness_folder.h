#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_entry {

// The own folder of one reader in this process (/tmp/flumo_fuzz_<pid>_<reader>.d), made fresh and
// the working directory for the lifetime of the object; afterwards the previous working directory
// comes back and the folder goes. Everything a reader writes under a relative name lands there.
class HarnessFolder {
 public:
  explicit HarnessFolder(const std::string& reader);
  ~HarnessFolder();
  HarnessFolder(const HarnessFolder&) = delete;
  HarnessFolder& operator=(const HarnessFolder&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  // Writes text as the file name of this folder.
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// One file of an input made of several: the first file takes first_name, every line
// "=== <name>" begins the next file.
struct InputFile {
  std::string name;
  std::string text;
};
std::vector<InputFile> SplitInput(const std::string& text, const std::string& first_name);

// A file name that stays inside the folder: characters other than letters, digits, '.', '_' and
// '-' become '_', and a leading '.' (also of "..") becomes '_'.
std::string FolderFileName(const std::string& name);

// The text with every '/' turned into '_': names read from it can then name no file outside the
// working directory, whether absolute or through "..".
std::string WithoutPaths(std::string text);

std::string ReadAll(const std::string& path);

}  // namespace fuzz_entry
