// Where the threads of a run spend the wall time of its parallel regions: a library preloaded into
// flumo (LD_PRELOAD) that wraps the GNU OpenMP runtime's region entry and barriers. A measuring
// tool for bench/whole_chain_bench.py --regions, never linked into the program.
//
// For every region (by its outlined function) it adds up
//   - the calls and the region's wall time on the master thread, from entry to the join;
//   - the CPU time of each thread inside the region's body, less what it spent in the waits below
//     (a thread may spin a while before it sleeps);
//   - the wall time threads wait in explicit barriers and at the end of worksharing loops;
//   - the wall time on the master thread between the end of the previous region and this one's
//     entry (the serial gap before it).
// A region's wall time times its threads, less the CPU time and the barrier waits, is what the
// threads lose to waking up and to waiting at the join.
//
// At exit the figures go to the file OMP_REGION_TIMES names (nothing is written for a process that
// entered no region): a first line "total WALL_S", then per region
//   "region OFFSET OBJECT calls N wall S cpu S barrier S gap S",
// OFFSET being the outlined function's address in OBJECT, for addr2line.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using Body = void (*)(void*);

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Region {
  std::atomic<void*> body{nullptr};
  std::atomic<long> calls{0};
  std::atomic<double> wall_s{0}, cpu_s{0}, barrier_s{0}, gap_s{0};
};

constexpr int kRegions = 1024;
Region regions[kRegions];
std::atomic<int> region_count{0};
std::atomic_flag table_lock = ATOMIC_FLAG_INIT;
std::atomic<double> last_end_s{0};
double start_s = 0;
thread_local int current = -1;

int Slot(Body body) {
  void* key = reinterpret_cast<void*>(body);
  const int known = region_count.load(std::memory_order_acquire);
  for (int i = 0; i < known; ++i) {
    if (regions[i].body.load(std::memory_order_relaxed) == key) return i;
  }
  while (table_lock.test_and_set(std::memory_order_acquire)) {
  }
  int i = 0;
  const int count = region_count.load(std::memory_order_relaxed);
  while (i < count && regions[i].body.load(std::memory_order_relaxed) != key) ++i;
  if (i == count && count < kRegions) {
    regions[i].body.store(key, std::memory_order_relaxed);
    region_count.store(count + 1, std::memory_order_release);
  }
  table_lock.clear(std::memory_order_release);
  return i < kRegions ? i : -1;
}

struct Call {
  Body body;
  void* data;
  int slot;
};

// Runs a region's body on each of its threads and adds up the thread's CPU time in it.
void Trampoline(void* p) {
  const Call* call = static_cast<const Call*>(p);
  const int outer = current;
  current = call->slot;
  const double begin = Now(CLOCK_THREAD_CPUTIME_ID);
  call->body(call->data);
  if (call->slot >= 0) regions[call->slot].cpu_s.fetch_add(Now(CLOCK_THREAD_CPUTIME_ID) - begin);
  current = outer;
}

template <typename Function>
Function Next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "omp_region_times: %s not found in the OpenMP runtime\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

void Timed(void (*wait)()) {
  const double begin = Now(CLOCK_MONOTONIC);
  const double begin_cpu = Now(CLOCK_THREAD_CPUTIME_ID);
  wait();
  if (current >= 0) {
    regions[current].barrier_s.fetch_add(Now(CLOCK_MONOTONIC) - begin);
    regions[current].cpu_s.fetch_sub(Now(CLOCK_THREAD_CPUTIME_ID) - begin_cpu);
  }
}

__attribute__((constructor)) void Start() { start_s = Now(CLOCK_MONOTONIC); }

__attribute__((destructor)) void Report() {
  const int count = region_count.load();
  const char* path = std::getenv("OMP_REGION_TIMES");
  if (count == 0 || path == nullptr) return;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return;
  std::fprintf(out, "total %.6f\n", Now(CLOCK_MONOTONIC) - start_s);
  for (int i = 0; i < count; ++i) {
    const Region& r = regions[i];
    Dl_info info{};
    void* body = r.body.load();
    unsigned long offset = 0;
    const char* object = "?";
    if (dladdr(body, &info) != 0) {
      offset = reinterpret_cast<unsigned long>(body) - reinterpret_cast<unsigned long>(info.dli_fbase);
      if (info.dli_fname != nullptr) object = info.dli_fname;
    }
    std::fprintf(out, "region 0x%lx %s calls %ld wall %.6f cpu %.6f barrier %.6f gap %.6f\n", offset, object,
                 r.calls.load(), r.wall_s.load(), r.cpu_s.load(), r.barrier_s.load(), r.gap_s.load());
  }
  std::fclose(out);
}

}  // namespace

extern "C" {

void GOMP_parallel(Body body, void* data, unsigned threads, unsigned flags) {
  static const auto next = Next<void (*)(Body, void*, unsigned, unsigned)>("GOMP_parallel");
  Call call{body, data, Slot(body)};
  const double begin = Now(CLOCK_MONOTONIC);
  // Only the outermost regions have a serial gap before them.
  if (current < 0 && last_end_s.load() > 0 && call.slot >= 0) {
    regions[call.slot].gap_s.fetch_add(begin - last_end_s.load());
  }
  next(Trampoline, &call, threads, flags);
  const double end = Now(CLOCK_MONOTONIC);
  if (call.slot >= 0) {
    regions[call.slot].calls.fetch_add(1);
    regions[call.slot].wall_s.fetch_add(end - begin);
  }
  if (current < 0) last_end_s.store(end);
}

void GOMP_barrier() {
  static const auto next = Next<void (*)()>("GOMP_barrier");
  Timed(next);
}

void GOMP_loop_end() {
  static const auto next = Next<void (*)()>("GOMP_loop_end");
  Timed(next);
}

}  // extern "C"
