// Helper for the benchmark script: makes its data from a fixed seed and
// times whole-process runs.
//
//   bench_tool maxims FILE COUNT SEED       COUNT maxims of 1 to 4 short lines, CR LF
//   bench_tool log FILE COUNT USED SEED      USED distinct indices of 1..COUNT, shuffled
//                                            (all but the middle one when one is free)
//   bench_tool race RUNS SETUP -- A... -- B...
//                                            runs A and B alternately RUNS times after a
//                                            warm-up, SETUP (a shell command, untimed)
//                                            before each run of A; prints the median
//                                            seconds of A and of B, their peak resident
//                                            memory in KiB, the median of the ratios
//                                            A/B of the pairs, and the median and the
//                                            largest of the bytes A read
//   bench_tool faults RUNS -- A...           runs A RUNS times after a warm-up; prints
//                                            the median of its page faults

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: bench_tool maxims|log|race|faults ...\n";
  return 2;
}

std::string Words(std::mt19937_64& random, std::size_t length) {
  static const char* const kWords[] = {"chi",   "va",   "piano", "sano",   "lontano", "meglio",
                                       "tardi", "che",  "mai",   "il",     "dire",    "fare",
                                       "mezzo", "mare", "amico", "tesoro", "oggi",    "domani"};
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += ' ';
    line += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  }
  return line;
}

int MakeMaxims(const std::string& path, long count, unsigned long seed) {
  std::mt19937_64 random(seed);
  std::ofstream out(path, std::ios::binary);
  out << "Maxims made for the benchmark.\r\n";
  for (long i = 1; i <= count; ++i) {
    out << "@" << i << "\r\n";
    const int lines = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) out << Words(random, 30 + random() % 45) << "\r\n";
  }
  return out.good() ? 0 : 1;
}

// With a single free index, that one is the middle index, so that a run reads
// as much of the maxims file to reach it as an average draw would.
int MakeLog(const std::string& path, long count, long used, unsigned long seed) {
  std::mt19937_64 random(seed);
  std::vector<long> indices(static_cast<std::size_t>(count));
  std::iota(indices.begin(), indices.end(), 1);
  std::shuffle(indices.begin(), indices.end(), random);
  if (used == count - 1) {
    std::iter_swap(std::find(indices.begin(), indices.end(), (count + 1) / 2), indices.end() - 1);
  }
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < used; ++i) out << indices[static_cast<std::size_t>(i)] << "\r\n";
  return out.good() ? 0 : 1;
}

struct Sample {
  double seconds;
  long peak_kib;
  double bytes_read;
  long page_faults;
};

// The bytes the process read, from its accounting, read while it is a zombie.
double BytesRead(pid_t child) {
  std::ifstream io("/proc/" + std::to_string(child) + "/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

Sample RunOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT);
  auto stop = std::chrono::steady_clock::now();
  const double bytes_read = BytesRead(child);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "bench_tool: " << command[0] << " failed\n";
    std::exit(1);
  }
  return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss, bytes_read,
          usage.ru_minflt + usage.ru_majflt};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Race(int runs, const std::string& setup, const std::vector<std::string>& a,
         const std::vector<std::string>& b) {
  std::vector<double> times_a, times_b, ratios, bytes_a;
  long peak_a = 0, peak_b = 0;
  for (int i = -1; i < runs; ++i) {  // run -1 is the warm-up
    if (!setup.empty() && std::system(setup.c_str()) != 0) return 1;
    Sample sa = RunOnce(a);
    Sample sb = RunOnce(b);
    if (i < 0) continue;
    times_a.push_back(sa.seconds);
    times_b.push_back(sb.seconds);
    ratios.push_back(sa.seconds / sb.seconds);
    bytes_a.push_back(sa.bytes_read);
    peak_a = std::max(peak_a, sa.peak_kib);
    peak_b = std::max(peak_b, sb.peak_kib);
  }
  std::printf("%.6f %.6f %ld %ld %.4f %.0f %.0f\n", Median(times_a), Median(times_b), peak_a,
              peak_b, Median(ratios), Median(bytes_a),
              *std::max_element(bytes_a.begin(), bytes_a.end()));
  return 0;
}

int Faults(int runs, const std::vector<std::string>& command) {
  std::vector<double> faults;
  for (int i = -1; i < runs; ++i) {
    const Sample sample = RunOnce(command);
    if (i >= 0) faults.push_back(static_cast<double>(sample.page_faults));
  }
  std::printf("%.0f\n", Median(faults));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "maxims") {
    return MakeMaxims(args[1], std::stol(args[2]), std::stoul(args[3]));
  }
  if (args.size() == 5 && args[0] == "log") {
    return MakeLog(args[1], std::stol(args[2]), std::stol(args[3]), std::stoul(args[4]));
  }
  if (args.size() >= 6 && args[0] == "race" && args[3] == "--") {
    auto split = std::find(args.begin() + 4, args.end(), "--");
    if (split == args.end()) return Usage();
    return Race(std::stoi(args[1]), args[2], {args.begin() + 4, split}, {split + 1, args.end()});
  }
  if (args.size() >= 4 && args[0] == "faults" && args[2] == "--") {
    return Faults(std::stoi(args[1]), {args.begin() + 3, args.end()});
  }
  return Usage();
}
