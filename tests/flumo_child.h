#pragma once

// The flumo program as a child process of the test, started with fork and exec in a folder: its
// console (both streams) goes to a file there, signals can be sent to it while it runs, and its end
// gives the exit status and the peak resident memory of the program itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

class FlumoChild {
 public:
  struct End {
    int exit_status = -1;  // -1 when the program did not exit on its own
    int signal = 0;        // the signal that ended it, 0 when it exited
    double peak_mb = 0;    // peak resident memory, MB
    double seconds = 0;    // from the start to the end
  };

  // Starts "flumo <args>" in dir with the given environment entries ("NAME=value") added.
  FlumoChild(const std::filesystem::path& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {})
      : console_path_(dir / "console.txt"), start_(std::chrono::steady_clock::now()) {
    // Everything the child needs is made before fork: only async-signal-safe calls follow it.
    std::vector<std::string> arg_text{FLUMO_EXE};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = env;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folder = dir.string();
    const std::string console = console_path_.string();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0) _exit(126);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~FlumoChild() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }
  FlumoChild(const FlumoChild&) = delete;
  FlumoChild& operator=(const FlumoChild&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int signal_number) const {
    if (pid_ > 0 && !ended_) kill(pid_, signal_number);
  }
  std::string Console() const { return ReadFile(console_path_); }

  // Waits until file holds text (true) or the program ended or timeout passed (false). The
  // console's standard output is buffered: the diagnostics file shows progress at once.
  bool WaitForText(const std::filesystem::path& file, const std::string& text, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (ReadFile(file).find(text) != std::string::npos) return true;
      if (Ended()) return ReadFile(file).find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits for the end; a program still running after timeout is killed (SIGKILL shows in End).
  End Wait(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!Ended() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended_) {
      kill(pid_, SIGKILL);
      while (!Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return end_;
  }

 private:
  bool Ended() {
    if (ended_ || pid_ <= 0) return true;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
    ended_ = true;
    end_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end_.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
    end_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return true;
  }

  std::filesystem::path console_path_;
  std::chrono::steady_clock::time_point start_;
  pid_t pid_ = -1;
  bool ended_ = false;
  End end_;
};

// The environment entries that hold the program at a pause point (src/framework/test_pause_point.h)
// until the file release exists; it creates release + ".held" when it gets there.
inline std::vector<std::string> PauseEnv(const std::string& point, const std::filesystem::path& release) {
  return {"FLUMO_TEST_HOOK_PAUSE_AT=" + point, "FLUMO_TEST_HOOK_PAUSE_FILE=" + release.string()};
}

// Waits until the process pid has taken signal_number (it is no longer pending): the thread that
// took it runs the handler before anything else. The kernel hands a signal sent to a process to
// its main thread when that one can take it, as it can while it sleeps at a pause point, so the
// handler has run before the main thread looks for its release file again.
inline bool SignalTaken(pid_t pid, int signal_number) {
  const unsigned long long bit = 1ull << (signal_number - 1);
  for (int i = 0; i < 60000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
      }
    }
    if (!pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
