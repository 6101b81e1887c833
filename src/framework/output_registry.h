#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class zonalstatistic;

// One entry of the OutputRegistry: the latest row of one statistics table. The arrays belong to the
// writer that registered the entry and live as long as that writer; all arrays are 1-based.
struct RegistryEntry {
  // Date of the writer's last completed row at registration (0 then; not updated later).
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t width = 0;              // registry width of the table
  double* last_values = nullptr;       // values of the last completed row; null while the entry is free
  double* accumulation = nullptr;      // zeroed at registration; readers accumulate into it
  double* area_fractions = nullptr;    // per zone column; 1.0 in the entry after the last zone column
  const std::string* name = nullptr;   // "<name>_submodel:<text>" ("observed Runoff" for observed discharge)
  std::int64_t* zone_codes = nullptr;  // codes of the zone columns, 0 after the last

  bool IsFree() const { return last_values == nullptr; }
};

// The table of statistics tables of one run, shared by all writers. The run object allocates 201
// zeroed entries and hands 200 to the writers as the registry size; a writer takes the first free
// entry when it writes its table header, and the external coupling finds tables here by name.
class OutputRegistry {
 public:
  static constexpr int kEntries = 201;
  static constexpr int kCapacity = 200;  // registry size handed to the writers

  explicit OutputRegistry(int entries = kEntries);

  RegistryEntry& operator[](int index) { return entries_.at(static_cast<std::size_t>(index)); }
  const RegistryEntry& operator[](int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  int Entries() const { return static_cast<int>(entries_.size()); }

  // Lowest free index below size (and below the entries held); -1 when every such entry is in use.
  int FirstFree(int size) const;
  // True when index lies below size and below the entries held and its entry is free.
  bool IsFree(int index, int size) const;

  // While deferring, a writer that writes its header keeps it (AddDeferredTable) and its file is
  // created only by CreateTableFiles, which the run calls once its whole set-up has succeeded: a
  // run that fails at set-up leaves the tables of an earlier run as they were.
  void DeferTableFiles() { defer_ = true; }
  bool DefersTableFiles() const { return defer_; }
  void AddDeferredTable(zonalstatistic* table);
  void ForgetDeferredTable(zonalstatistic* table);
  // The tables whose files CreateTableFiles will create, in the order their headers were written.
  const std::vector<zonalstatistic*>& DeferredTables() const { return deferred_; }
  // Creates the files of the deferred tables in the order their headers were written, then the
  // other deferred files (CreateHeaderFile) in their order, and ends deferring; a table file that
  // cannot be created stops with code 15, another file with the code of its owner.
  void CreateTableFiles();
  // Creates (empties) path with its header line(s) now or, while deferring, after the set-up: the
  // file is then only tried for appending now, which leaves what it holds. fail logs the owner's
  // FATAL entry and throws its code; it is called when the file cannot be opened or written.
  // fail gets why (the errno text).
  void CreateHeaderFile(const std::string& path, const std::string& header,
                        const std::function<void(const std::string& reason)>& fail);

 private:
  std::vector<RegistryEntry> entries_;
  bool defer_ = false;
  std::vector<zonalstatistic*> deferred_;
  std::vector<std::function<void()>> deferred_files_;
};
