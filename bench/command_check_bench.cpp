// Micro-benchmark of one command check over the program's own grants: the time
// of CommandCheck::check for a granted call from window "main" on the application's own
// origin, as the router makes it for every page call. Prints the median over many batches.
//
//   command_check_bench [batches] [checks per batch]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "manifest/acl_tables.h"
#include "manifest/grant_check.h"

namespace {

using vornik::manifest::CheckInput;
using vornik::manifest::CommandCheck;
using vornik::manifest::kChannelFetchCommand;
using vornik::manifest::kServedOrigin;

// Keeps the optimiser from dropping the work.
volatile int gSink = 0;

double medianNsPerCheck(const CommandCheck& check, const CheckInput& input, int batches,
                        int perBatch) {
  std::vector<double> samples;
  samples.reserve(batches);
  for (int b = 0; b < batches; ++b) {
    int passed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perBatch; ++i) passed += check.check(input).ok() ? 1 : 0;
    const auto stop = std::chrono::steady_clock::now();
    gSink = gSink + passed;
    samples.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / perBatch);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int batches = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 201;
  const int perBatch = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 20000;
  if (batches <= 0 || perBatch <= 0) {
    std::fprintf(stderr, "usage: %s [batches > 0] [checks per batch > 0]\n", argv[0]);
    return 2;
  }
  auto made = vornik::manifest::GrantCheck::create(
      vornik::manifest::acl::grantsFrom(vornik::manifest::acl::generatedAcl()));
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  const CommandCheck& check = **made;

  struct Case {
    const char* label;
    CheckInput input;
  };
  const Case cases[] = {
      {"granted (plugin:sql|select, two records)",
       {"plugin:sql|select", "main", "main", kServedOrigin, true}},
      {"granted (plugin:fs|write_file)",
       {"plugin:fs|write_file", "main", "main", kServedOrigin, true}},
      {"refused (plugin:process|exit)",
       {"plugin:process|exit", "main", "main", kServedOrigin, true}},
      {"channel fetch", {kChannelFetchCommand, "main", "main", kServedOrigin, true}},
  };
  // Warm up caches and the branch predictor.
  for (const auto& c : cases) (void)medianNsPerCheck(check, c.input, 5, perBatch);

  std::printf("command check, %d batches of %d checks\n", batches, perBatch);
  double headline = 0;
  for (const auto& c : cases) {
    const double ns = medianNsPerCheck(check, c.input, batches, perBatch);
    if (headline == 0) headline = ns;
    std::printf("  %-45s median %.1f ns per check\n", c.label, ns);
  }
  std::printf("median ns per check: %.1f\n", headline);
  return 0;
}
