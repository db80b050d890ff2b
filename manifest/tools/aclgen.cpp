// Build-time generator: reads the permission manifests and the program's permission list,
// resolves the grants and writes them, with the manifests, as C++ tables.
//
//   vornik-aclgen <permissions folder> <permission list file> <output .cpp>

#include <cstdio>
#include <fstream>

#include "manifest/acl_source.h"

int main(int argc, char** argv) {
  using namespace vornik::manifest::acl;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <permissions folder> <permission list> <output.cpp>\n",
                 argv[0]);
    return 2;
  }
  auto manifests = loadManifests(argv[1]);
  if (!manifests) {
    std::fprintf(stderr, "vornik-aclgen: %s\n", manifests.error().c_str());
    return 1;
  }
  auto list = loadPermissionList(argv[2]);
  if (!list) {
    std::fprintf(stderr, "vornik-aclgen: %s\n", list.error().c_str());
    return 1;
  }
  auto grants = resolve(*manifests, {*list});
  if (!grants) {
    std::fprintf(stderr, "vornik-aclgen: %s: %s\n", argv[2], grants.error().c_str());
    return 1;
  }
  const std::string source = emitTables(*manifests, *grants);

  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "vornik-aclgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
